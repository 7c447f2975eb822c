#include "platform/report/preview.h"

#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace tp::report {

ReportPreview::ReportPreview(QWidget* owner, QPrinter& printer, const QString& caption,
                             std::function<void(QPrinter*)> paint, std::function<void()> print)
    : QDialog(owner), print_(std::move(print)) {
    setObjectName("ReportPreview");
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    view_ = new QPrintPreviewWidget(&printer, this);
    view_->setObjectName("PREVIEW_PAGES");
    layout->addWidget(view_, 1);
    connect(view_, &QPrintPreviewWidget::paintRequested, this, [paint](QPrinter* p) { paint(p); });

    auto addButton = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addButton("PREVIEW_PRINT", tr("Print"), [this] {
        if (print_) print_();
        view_->updatePreview();
    });
    bar->addSeparator();
    addButton("PREVIEW_PREVIOUS", tr("Previous Page"), [this] { view_->setCurrentPage(view_->currentPage() - 1); });
    addButton("PREVIEW_NEXT", tr("Next Page"), [this] { view_->setCurrentPage(view_->currentPage() + 1); });
    addButton("PREVIEW_ZOOMIN", tr("Zoom In"), [this] { view_->zoomIn(); });
    addButton("PREVIEW_ZOOMOUT", tr("Zoom Out"), [this] { view_->zoomOut(); });
    addButton("PREVIEW_FIT", tr("Whole Page"), [this] { view_->fitInView(); });
    bar->addSeparator();
    addButton("PREVIEW_CLOSE", tr("Close"), [this] { reject(); });
    resize(800, 900);
}

} // namespace tp::report
