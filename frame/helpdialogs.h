#pragma once
// The help of the main window: the online-help dialog "Tallyport Online Help" that shows the
// maker's web address and opens it in the browser, the About box, and the help pages that
// ship beside the program (TALLYPORT.html, shown by the help service at a topic).
//
// The web address is a setting: key "HELP URL" in section "SETUP" of the company ini file
// (tallyport.ini in the data folder). Only an address with the scheme http or https is
// taken; without one the built-in default address is used.
#include <QString>

#include <string>

#include "platform/window/dialog.h"

namespace tp {

// The help file name the help service resolves beside the program (to TALLYPORT.html).
inline constexpr const char* HelpFileName = "TALLYPORT.HLP";
inline constexpr const char* HelpIndexTopic = "HelpIndex";
inline constexpr const char* HelpContentsTopic = "Contents";
// The ini key of the web address, and the address used without a valid one.
inline constexpr const char* HelpUrlKey = "HELP URL";
inline constexpr const char* DefaultHelpUrl = "https://www.tallyport.example/help/";

// The web address of the maker's help site from the ini file at `iniPath`.
QString helpSiteAddress(const std::string& iniPath);

// Shows a topic of the help pages ("HelpIndex" the index, "Contents" the contents, or a
// window's help context); false when the help service has nothing to show.
bool showHelpTopic(const QString& topic);

// ---- the online-help dialog ----------------------------------------------------------------

class HELPONLINE_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit HELPONLINE_(QWidget* owner);
};

class HELPONLINE : public HELPONLINE_ {
    Q_OBJECT
public:
    // Shows the address read from the program's ini file (IniFilePath).
    explicit HELPONLINE(QWidget* owner);
    const QString& address() const { return address_; }

public slots:
    // Opens the address with the desktop's "open"; the dialog stays open, and a failure is not
    // reported.
    void BUTTON_GO();
    void BUTTON_CANCEL();

private:
    QString address_;
};

// ---- the About box ---------------------------------------------------------------------------

class HELPABOUT_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit HELPABOUT_(QWidget* owner);
};

class HELPABOUT : public HELPABOUT_ {
    Q_OBJECT
public:
    // Fills the version, program folder and data-folder texts (POSTINIT); F1 shows the help
    // pages at "Contents".
    explicit HELPABOUT(QWidget* owner);
    void POSTINIT();

public slots:
    void PUSHBUTTON1();
};

} // namespace tp
