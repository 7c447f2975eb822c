/*
 * Builds the explorer tree pane by passing its parent to TreeView.
 */
#include "frame/emptreeview.h"

namespace tp {

EMPTREEVIEW::EMPTREEVIEW(QWidget* parent) : tp::window::TreeView(parent) {}

} // namespace tp
