#pragma once
// The tree pane of the explorer windows (the status board, the resource explorer): a tree view
// whose items are reached by name, with nothing of any one window's content. The window that
// holds it gives it its image list and context menu and fills it.
#include "platform/window/treeview.h"

namespace tp {

class EMPTREEVIEW : public tp::window::TreeView {
    Q_OBJECT
public:
    explicit EMPTREEVIEW(QWidget* parent = nullptr);
};

} // namespace tp
