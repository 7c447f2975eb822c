#include "platform/window/splitwindow.h"

#include "platform/window/listview.h"
#include "platform/window/treeview.h"

#include <QList>
#include <QSplitter>

namespace tp::window {

SplitWindow::SplitWindow(QWidget* owner, int panes) : ShellWindow(owner), splitter_(new QSplitter(this)) {
    splitter_->setChildrenCollapsible(false);
    for (int i = 0; i < panes; ++i)
        splitter_->addWidget(new QWidget(splitter_));
    setCentralWidget(splitter_);
}

int SplitWindow::paneCount() const {
    return splitter_->count();
}

void SplitWindow::setPaneClient(int pane, QWidget* client) {
    if (pane < 0 || pane >= paneCount() || !client) return;
    QWidget* old = splitter_->widget(pane);
    if (old == client) return;
    // A dialog becomes a plain child widget inside its pane.
    client->setWindowFlags(Qt::Widget);
    splitter_->replaceWidget(pane, client);
    client->show();
    delete old;
}

QWidget* SplitWindow::paneClient(int pane) const {
    return splitter_->widget(pane);
}

std::vector<int> SplitWindow::paneSizes() const {
    const QList<int> sizes = splitter_->sizes();
    return std::vector<int>(sizes.begin(), sizes.end());
}

void SplitWindow::setPaneSizes(const std::vector<int>& sizes) {
    splitter_->setSizes(QList<int>(sizes.begin(), sizes.end()));
}

ExplorerWindow::ExplorerWindow(QWidget* owner, TreeView* tree, ListView* list)
    : SplitWindow(owner, 2), tree_(tree ? tree : new TreeView()), list_(list ? list : new ListView()) {
    setPaneClient(0, tree_);
    setPaneClient(1, list_);
    splitter()->setStretchFactor(1, 1);
}

} // namespace tp::window
