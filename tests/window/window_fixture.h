#pragma once
// The fixture the window library's tests share: a GUI application on the offscreen platform.
#include "tests/support/guiapp.h"

class WindowLibrary : public tp::test::GuiTest {};
