#pragma once
// Split windows: panes side by side, each holding any widget (often a DialogWindow's content
// built from a resource); the explorer window is a split window with a tree pane beside a
// list pane.
#include "platform/window/dialog.h"
#include "platform/window/frame.h"

#include <vector>

class QSplitter;

namespace tp::window {

class ListView;
class TreeView;

class SplitWindow : public ShellWindow {
    Q_OBJECT
public:
    explicit SplitWindow(QWidget* owner = nullptr, int panes = 2);

    int paneCount() const;
    // Puts a widget into a pane (the window takes it over); the pane's previous client goes.
    void setPaneClient(int pane, QWidget* client);
    QWidget* paneClient(int pane) const;
    // Pane widths in pixels, left to right.
    std::vector<int> paneSizes() const;
    void setPaneSizes(const std::vector<int>& sizes);
    QSplitter* splitter() const { return splitter_; }

private:
    QSplitter* splitter_;
};

class ExplorerWindow : public SplitWindow {
    Q_OBJECT
public:
    // The tree and list panes may be subclasses given by the caller; the window takes them over.
    explicit ExplorerWindow(QWidget* owner = nullptr, TreeView* tree = nullptr, ListView* list = nullptr);

    TreeView* treeView() const { return tree_; }
    ListView* listView() const { return list_; }

private:
    TreeView* tree_;
    ListView* list_;
};

} // namespace tp::window
