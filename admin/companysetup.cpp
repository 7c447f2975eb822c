#include "admin/companysetup.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include "admin/setuphelpers.h"
#include "frame/featureflags.h"
#include "frame/helpers.h"
#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "platform/runtime/text.h"
#include "resources/dialogs/adminoptions.h"
#include "resources/icons/icons.h"

namespace tp::admin {

QString COMPANYSETUP::appliedText() {
    return QStringLiteral("Most changes will be reflected after you Exit and restart Tallyport.");
}

QString COMPANYSETUP::writeFailedText(const QString& file) {
    return QStringLiteral("Unable to save the company set-up in the file ") + file +
           QStringLiteral(".  The changes are in effect until you exit Tallyport, but they were not saved.");
}

QString COMPANYSETUP::nameTooLongText() {
    return QStringLiteral("The company name is too long.  Please shorten it to at most %1 characters.")
        .arg(CompanyNameLimit);
}

COMPANYSETUP::COMPANYSETUP(QWidget* owner) : window::DataDialog(owner, resources::CompanySetupDialog()) {
    setIcons(DETECTIVEICON().icon(), DETECTIVEICON().icon());
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    POSTINIT();
}

bool COMPANYSETUP::box(const char* name) const {
    return control<QCheckBox>(QString::fromLatin1(name))->isChecked();
}
void COMPANYSETUP::box(const char* name, bool on) {
    control<QCheckBox>(QString::fromLatin1(name))->setChecked(on);
}

QString COMPANYSETUP::SLECOMPANYNAME() const {
    return control<QLineEdit>(QStringLiteral("SLECOMPANYNAME"))->text();
}
void COMPANYSETUP::SLECOMPANYNAME(const QString& text) {
    control<QLineEdit>(QStringLiteral("SLECOMPANYNAME"))->setText(text);
}
bool COMPANYSETUP::CBFUTURECALENDAR() const {
    return box("CBFUTURECALENDAR");
}
void COMPANYSETUP::CBFUTURECALENDAR(bool on) {
    box("CBFUTURECALENDAR", on);
}
bool COMPANYSETUP::CBRESOURCES() const {
    return box("CBRESOURCES");
}
void COMPANYSETUP::CBRESOURCES(bool on) {
    box("CBRESOURCES", on);
}
bool COMPANYSETUP::CBHISTORY() const {
    return box("CBHISTORY");
}
void COMPANYSETUP::CBHISTORY(bool on) {
    box("CBHISTORY", on);
}
bool COMPANYSETUP::CBAUTOCLOSE() const {
    return box("CBAUTOCLOSE");
}
void COMPANYSETUP::CBAUTOCLOSE(bool on) {
    box("CBAUTOCLOSE", on);
}

void COMPANYSETUP::POSTINIT() {
    const std::string& path = programOptions().IniFilePath;
    INIFILE ini(path);
    // A missing file reads as empty values, which start-up takes as its defaults.
    auto value = [&](const char* key) { return ini.GETSTRING(IniSection, key); };
    // The ini file holds the name as UTF-8, as start-up, the caption and the reports read it.
    SLECOMPANYNAME(QString::fromStdString(trim(value("COMPANY NAME"))));
    CBFUTURECALENDAR(iniFlagOn("CALENDAR", value("CALENDAR")));
    CBRESOURCES(iniFlagOn("RESOURCES", value("RESOURCES")));
    CBHISTORY(iniFlagOn("HISTORY LOG", value("HISTORY LOG")));
    // The reminder is the exit question, which "AUTOCLOSE" switches off.
    CBAUTOCLOSE(!iniFlagOn("AUTOCLOSE", value("AUTOCLOSE")));
}

void COMPANYSETUP::BUTTON_APPLY() {
    const std::string company = trim(SLECOMPANYNAME().toStdString());
    // A longer value would come back cut at the next start.
    if (company.size() > CompanyNameLimit) {
        ERROR(this, nameTooLongText());
        control(QStringLiteral("SLECOMPANYNAME"))->setFocus();
        return;
    }
    ProgramOptions& o = programOptions();
    INIFILE ini(o.IniFilePath);
    o.CompanyName = company;
    o.CalendarEnabled = CBFUTURECALENDAR();
    o.HistoryLogEnabled = CBHISTORY();
    o.AutoClose = !CBAUTOCLOSE();
    o.ResourcesEnabled = CBRESOURCES();

    auto yesNo = [](bool on) { return std::string(on ? "YES" : "NO"); };
    const std::string section(IniSection);
    bool written = ini.SETSTRING(section, std::string("COMPANY NAME"), company);
    written = ini.SETSTRING(section, std::string("RESOURCES"), yesNo(CBRESOURCES())) && written;
    written = ini.SETSTRING(section, std::string("CALENDAR"), yesNo(CBFUTURECALENDAR())) && written;
    written = ini.SETSTRING(section, std::string("HISTORY LOG"), yesNo(CBHISTORY())) && written;
    written = ini.SETSTRING(section, std::string("AUTOCLOSE"), yesNo(!CBAUTOCLOSE())) && written;
    if (!written) {
        ERROR(this, writeFailedText(QString::fromStdString(o.IniFilePath)));
        endDialog(0);
        return;
    }
    NOTICE(this, appliedText());
    endDialog(1);
}

void COMPANYSETUP::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::admin
