#include "board/emptreeview.h"

namespace tp::board {

EMPTREEVIEW::EMPTREEVIEW(QWidget* parent) : tp::window::TreeView(parent) {}

} // namespace tp::board
