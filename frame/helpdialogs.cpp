#include "frame/helpdialogs.h"

#include <QLabel>
#include <QUrl>

#include "frame/helpers.h"
#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "platform/window/services.h"
#include "resources/dialogs/exittallyport.h"

namespace tp {

QString helpSiteAddress(const std::string& iniPath) {
    const QString configured =
        QString::fromStdString(INIFILE(iniPath).GETSTRING(IniSection, HelpUrlKey)).trimmed();
    // The address goes to the desktop's "open": only a web address is taken, never a file,
    // a program or another scheme's handler.
    const QUrl url(configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!configured.isEmpty() && url.isValid() && (scheme == "http" || scheme == "https") &&
        !url.host().isEmpty())
        return configured;
    return QString::fromLatin1(DefaultHelpUrl);
}

bool showHelpTopic(const QString& topic) {
    return window::help().show(QString::fromLatin1(HelpFileName), topic);
}

// ---- the online-help dialog ----------------------------------------------------------------

// Both help dialogs open at the point of the owner's client area that their resources give.
HELPONLINE_::HELPONLINE_(QWidget* owner) : DialogWindow(owner, resources::HelpOnlineDialog()) {}

HELPONLINE::HELPONLINE(QWidget* owner)
    : HELPONLINE_(owner), address_(helpSiteAddress(programOptions().IniFilePath)) {
    control<QLabel>(QStringLiteral("ODCFIXEDTEXT3"))->setText(address_);
}

void HELPONLINE::BUTTON_GO() {
    window::desktop().open(address_);
}

void HELPONLINE::BUTTON_CANCEL() {
    endDialog(0);
}

// ---- the About box ---------------------------------------------------------------------------

HELPABOUT_::HELPABOUT_(QWidget* owner) : DialogWindow(owner, resources::HelpAboutDialog()) {}

HELPABOUT::HELPABOUT(QWidget* owner) : HELPABOUT_(owner) {
    setHelpFile(QString::fromLatin1(HelpFileName));
    POSTINIT();
}

void HELPABOUT::POSTINIT() {
    const ProgramOptions& o = programOptions();
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    control<QLabel>(QStringLiteral("ODCTXTVERSION"))
        ->setText(QStringLiteral("Version: ") + text(o.ProgramVersion));
    control<QLabel>(QStringLiteral("ODCTXTEXEPATH"))->setText(QStringLiteral("Exe Path: ") + text(EXEPATH()));
    // One line per path: the line break is the only one the label needs.
    control<QLabel>(QStringLiteral("ODCTXTWORKDIR"))
        ->setText(QStringLiteral("Working Dir: ") + text(o.DataPath) + QStringLiteral(" \nPath: ") +
                  text(o.IniFilePath));
}

void HELPABOUT::PUSHBUTTON1() {
    endDialog(1);
}

} // namespace tp
