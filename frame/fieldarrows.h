#pragma once
// The up and down arrows in a comments box of a dialog in field-navigation mode.
namespace tp::window {
class MultiLineEdit;
}

namespace tp {

// While the box's dialog is in field-navigation key mode, the up arrow on the box's first line
// and the down arrow on its last line go to the dialog, which moves to the previous or next
// field, as they do from the dialog's one-line edits; between the lines the text wraps onto they
// move the cursor as in any text box. Without the mode the box keeps its arrows.
void passEdgeArrowsToDialog(window::MultiLineEdit* box);

} // namespace tp
