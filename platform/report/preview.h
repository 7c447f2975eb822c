#pragma once
// The engine's preview window: the pages as they will print, page by page or zoomed,
// with Print and Close. Modal; tests find its buttons by name.
#include <QDialog>

#include <functional>

class QPrinter;
class QPrintPreviewWidget;

namespace tp::report {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `paint` draws the pages on the printer it is given; `print` runs the print job.
    ReportPreview(QWidget* owner, QPrinter& printer, const QString& caption,
                  std::function<void(QPrinter*)> paint, std::function<void()> print);

    QPrintPreviewWidget* pages() const { return view_; }

private:
    QPrintPreviewWidget* view_;
    std::function<void()> print_;
};

} // namespace tp::report
