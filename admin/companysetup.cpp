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
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "resources/dialogs/adminoptions.h"
#include "resources/icons/icons.h"

namespace tp::admin {

namespace {

// The keys this window keeps, in the order "Apply" writes them.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> k{"COMPANY NAME", "RESOURCES", "CALENDAR", "HISTORY LOG",
                                            "AUTOCLOSE"};
    return k;
}

// Sets the program-wide option of one key from the value that stands in the file for it.
void setOption(const std::string& key, const std::string& value) {
    ProgramOptions& o = programOptions();
    if (key == "COMPANY NAME")
        o.CompanyName = trim(value);
    else if (key == "CALENDAR")
        o.CalendarEnabled = iniFlagOn(key, value);
    else if (key == "HISTORY LOG")
        o.HistoryLogEnabled = iniFlagOn(key, value);
    else if (key == "AUTOCLOSE")
        o.AutoClose = iniFlagOn(key, value);
    else if (key == "RESOURCES")
        o.ResourcesEnabled = iniFlagOn(key, value);
}

} // namespace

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

QString COMPANYSETUP::changedElsewhereText() {
    return QStringLiteral(
        "The company set-up has been changed at another workstation since it was shown here.  "
        "Nothing was saved: the window now shows the set-up as stored.  Make your changes again "
        "and apply.");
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

std::vector<std::string> COMPANYSETUP::formValues() const {
    auto yesNo = [](bool on) { return std::string(on ? "YES" : "NO"); };
    // The reminder is the exit question, which "AUTOCLOSE" switches off.
    return {trim(SLECOMPANYNAME().toStdString()), yesNo(CBRESOURCES()), yesNo(CBFUTURECALENDAR()),
            yesNo(CBHISTORY()), yesNo(!CBAUTOCLOSE())};
}

void COMPANYSETUP::POSTINIT() {
    INIFILE ini(programOptions().IniFilePath);
    // A missing file reads as empty values, which start-up takes as its defaults.
    read_.clear();
    for (const std::string& key : keys())
        read_.push_back(ini.GETSTRING(IniSection, key));
    const auto value = [&](const char* key) {
        for (size_t i = 0; i < keys().size(); ++i)
            if (keys()[i] == key) return read_[i];
        return std::string();
    };
    // The ini file holds the name as UTF-8, as start-up, the caption and the reports read it.
    SLECOMPANYNAME(QString::fromStdString(value("COMPANY NAME")));
    CBFUTURECALENDAR(iniFlagOn("CALENDAR", value("CALENDAR")));
    CBRESOURCES(iniFlagOn("RESOURCES", value("RESOURCES")));
    CBHISTORY(iniFlagOn("HISTORY LOG", value("HISTORY LOG")));
    CBAUTOCLOSE(!iniFlagOn("AUTOCLOSE", value("AUTOCLOSE")));
    shown_ = formValues();
}

void COMPANYSETUP::BUTTON_APPLY() {
    const std::vector<std::string> form = formValues();
    const auto changedHere = [&](size_t i) { return form[i] != shown_[i]; };
    // A longer value would come back cut at the next start; a name as stored stays as it is.
    if (changedHere(0) &&
        QString::fromStdString(form[0]).toUcs4().size() > static_cast<qsizetype>(CompanyNameLimit)) {
        ERROR(this, nameTooLongText());
        control(QStringLiteral("SLECOMPANYNAME"))->setFocus();
        return;
    }
    const std::vector<std::string>& k = keys();
    // The value that stands in the file for each key once "Apply" is through.
    std::vector<std::string> standing = form;
    const std::string& path = programOptions().IniFilePath;
    // Decided on the keys as they stand under the file's lock, so that no other workstation's
    // write falls between the look and the write.
    const INIFILE::Update update = INIFILE(path).updateKeys(
        IniSection, k,
        [&](const std::vector<std::optional<std::string>>& stored) -> std::optional<INIFILE::KeyValues> {
            INIFILE::KeyValues writes;
            for (size_t i = 0; i < k.size(); ++i) {
                // A key the file lacks (the file itself gone, or the key taken out) is no
                // other workstation's choice: it gets what the window shows for it, so that
                // the set-up on view is the one stored, not defaults in place of all but one
                // key. A blank switch is written by nobody and reads as missing too; a blank
                // name may be someone's.
                const bool missing = !stored[i] || (i > 0 && stored[i]->empty());
                const bool elsewhere = !missing && *stored[i] != read_[i];
                if (changedHere(i) && elsewhere && *stored[i] != form[i]) return std::nullopt;
                if (changedHere(i) || missing)
                    writes.emplace_back(k[i], form[i]);
                else
                    standing[i] = *stored[i];
            }
            return writes;
        });
    switch (update) {
    case INIFILE::Update::Declined:
        // The set-up as stored goes on view first: the box speaks of what the window shows.
        POSTINIT();
        ERROR(this, changedElsewhereText());
        return;
    case INIFILE::Update::Failed:
        // What was changed here holds for this session.
        for (size_t i = 0; i < k.size(); ++i)
            if (changedHere(i)) setOption(k[i], form[i]);
        ERROR(this, writeFailedText(QString::fromStdString(path)) + QStringLiteral("\r\n \r\n") +
                        settingsWriteCauseText(path, sys::lastProfileFailure()));
        endDialog(0);
        return;
    case INIFILE::Update::Written:
        break;
    }
    for (size_t i = 0; i < k.size(); ++i)
        setOption(k[i], standing[i]);
    NOTICE(this, appliedText());
    endDialog(1);
}

void COMPANYSETUP::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::admin
