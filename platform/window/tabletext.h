#pragma once
// Table text at the window edge: the run time's screenText and tableText with the screen
// side as QString, and the code page that a window's edits hold to.
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "platform/runtime/codepage.h"
#include "platform/window/controls.h"

namespace tp::window {

inline QString screenText(std::string_view stored, CodePage cp, Trim trim) {
    return QString::fromStdString(tp::screenText(stored, cp, trim));
}

inline std::string tableText(const QString& screen, CodePage cp, Trim trim) {
    return tp::tableText(screen.toStdString(), cp, trim);
}

// Makes the edits of `window` that take table text take only what code page `cp` holds:
// that of the table the window stores its text in.
inline void useTableCodePage(QWidget* window, CodePage cp) {
    for (Edit* e : window->findChildren<Edit*>())
        if (e->tableText()) e->setTableText(true, cp);
    for (MultiLineEdit* e : window->findChildren<MultiLineEdit*>())
        if (e->tableText()) e->setTableText(true, cp);
}

} // namespace tp::window
