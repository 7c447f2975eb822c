#include "frame/preferences.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "data/conventions.h"
#include "data/ids.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/startup.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/system/registry.h"
#include "platform/table/dbserver.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/usersettings.h"

namespace tp {

namespace {

constexpr size_t PasswordWidth = resources::UserSettingsPasswordWidth;

QString editText(const window::TabPage& page, const char* name) {
    return page.control<QLineEdit>(QString::fromLatin1(name))->text();
}
void setEditText(const window::TabPage& page, const char* name, const QString& text) {
    page.control<QLineEdit>(QString::fromLatin1(name))->setText(text);
}

using table::PositionKeeper;

} // namespace

// ---- the pages ---------------------------------------------------------------------------------

TABCONTROL1_GENERAL::TABCONTROL1_GENERAL(QTabWidget* tabs)
    : TabPage(tabs, resources::UserSettingsGeneralPage()) {
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMINUTES"));
    for (int i = 0; i <= 9; ++i)
        minutes->addEntry(QString::number(i), QString::number(i));
    // The minutes are stored in a field of one character.
    if (minutes->lineEdit()) minutes->lineEdit()->setMaxLength(1);
}

QString TABCONTROL1_GENERAL::CBMINUTES() const {
    return control<window::ComboBox>(QStringLiteral("CBMINUTES"))->currentText();
}

void TABCONTROL1_GENERAL::CBMINUTES(const QString& value) {
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMINUTES"));
    if (!minutes->selectText(value)) minutes->setEditText(value);
}

QString TABCONTROL1_GENERAL::MYCBMINUTES() const {
    return control<window::ComboBox>(QStringLiteral("CBMINUTES"))->currentText();
}

void TABCONTROL1_GENERAL::MYCBMINUTES(const QString& text) {
    control<window::ComboBox>(QStringLiteral("CBMINUTES"))->setEditText(text);
}

bool TABCONTROL1_GENERAL::RBAMPM() const {
    return control<QRadioButton>(QStringLiteral("RBAMPM"))->isChecked();
}

bool TABCONTROL1_GENERAL::RBMILITARY() const {
    return control<QRadioButton>(QStringLiteral("RBMILITARY"))->isChecked();
}

void TABCONTROL1_GENERAL::showTimeFormat(const std::string& registryValue) {
    const bool military = registryValue.find("24HOUR") != std::string::npos;
    control<QRadioButton>(military ? QStringLiteral("RBMILITARY") : QStringLiteral("RBAMPM"))
        ->setChecked(true);
}

TABCONTROL1_STARTUP::TABCONTROL1_STARTUP(QTabWidget* tabs)
    : TabPage(tabs, resources::UserSettingsStartupPage()) {}

QString TABCONTROL1_STARTUP::RBG_STARTUP() const {
    return control<window::RadioGroup>(QStringLiteral("RBG_STARTUP"))->value();
}

void TABCONTROL1_STARTUP::RBG_STARTUP(const QString& value) {
    auto* group = control<window::RadioGroup>(QStringLiteral("RBG_STARTUP"));
    if (group->setValue(value)) return;
    // No button has it: none stays pressed.
    group->group()->setExclusive(false);
    for (QRadioButton* b : group->buttons())
        b->setChecked(false);
    group->group()->setExclusive(true);
}

TABCONTROL1_PASSWORD::TABCONTROL1_PASSWORD(QTabWidget* tabs)
    : TabPage(tabs, resources::UserSettingsPasswordPage()) {}

QString TABCONTROL1_PASSWORD::MOLD() const {
    return editText(*this, "MOLD");
}
void TABCONTROL1_PASSWORD::MOLD(const QString& text) {
    setEditText(*this, "MOLD", text);
}
QString TABCONTROL1_PASSWORD::MNEW1() const {
    return editText(*this, "MNEW1");
}
void TABCONTROL1_PASSWORD::MNEW1(const QString& text) {
    setEditText(*this, "MNEW1", text);
}
QString TABCONTROL1_PASSWORD::MNEW2() const {
    return editText(*this, "MNEW2");
}
void TABCONTROL1_PASSWORD::MNEW2(const QString& text) {
    setEditText(*this, "MNEW2", text);
}

TABCONTROL1_ALERTS::TABCONTROL1_ALERTS(QTabWidget* tabs)
    : TabPage(tabs, resources::UserSettingsAlertsPage()) {}

QString TABCONTROL1_ALERTS::MNTFY_EMAIL() const {
    return editText(*this, "MNTFY_EMAIL");
}
void TABCONTROL1_ALERTS::MNTFY_EMAIL(const QString& text) {
    setEditText(*this, "MNTFY_EMAIL", text);
}
QString TABCONTROL1_ALERTS::MNTFY_PAGER() const {
    return editText(*this, "MNTFY_PAGER");
}
void TABCONTROL1_ALERTS::MNTFY_PAGER(const QString& text) {
    setEditText(*this, "MNTFY_PAGER", text);
}
QString TABCONTROL1_ALERTS::MNTFY_CELL() const {
    return editText(*this, "MNTFY_CELL");
}
void TABCONTROL1_ALERTS::MNTFY_CELL(const QString& text) {
    setEditText(*this, "MNTFY_CELL", text);
}

TABCONTROL1_SMTP::TABCONTROL1_SMTP(QTabWidget* tabs) : TabPage(tabs, resources::UserSettingsSmtpPage()) {}

QString TABCONTROL1_SMTP::MSMTP_SVR() const {
    return editText(*this, "MSMTP_SVR");
}
void TABCONTROL1_SMTP::MSMTP_SVR(const QString& text) {
    setEditText(*this, "MSMTP_SVR", text);
}
QString TABCONTROL1_SMTP::MSMTP_ACCT() const {
    return editText(*this, "MSMTP_ACCT");
}
void TABCONTROL1_SMTP::MSMTP_ACCT(const QString& text) {
    setEditText(*this, "MSMTP_ACCT", text);
}

// ---- the layout half ---------------------------------------------------------------------------

USERSETTINGS_::USERSETTINGS_(QWidget* owner) : DataDialog(owner, resources::UserSettingsDialog()) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TABCONTROL1"));
    // Narrow tabs, so that all five captions fit across the control without scrolling.
    tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    tabs_->setGeometry(
        units().toPixels(QRect(resources::UserSettingsTabX, resources::UserSettingsTabY,
                               resources::UserSettingsTabWidth, resources::UserSettingsTabHeight)));
    general_ = new TABCONTROL1_GENERAL(tabs_);
    tabs_->addTab(general_, general_->resource().caption);
    startup_ = new TABCONTROL1_STARTUP(tabs_);
    tabs_->addTab(startup_, startup_->resource().caption);
    password_ = new TABCONTROL1_PASSWORD(tabs_);
    tabs_->addTab(password_, password_->resource().caption);
    alerts_ = new TABCONTROL1_ALERTS(tabs_);
    tabs_->addTab(alerts_, alerts_->resource().caption);
    smtp_ = new TABCONTROL1_SMTP(tabs_);
    tabs_->addTab(smtp_, smtp_->resource().caption);
    // The tab control comes first in the tab order, before OK and Cancel.
    QWidget::setTabOrder(tabs_, control(QStringLiteral("BUTTON_OK")));
    tabs_->setCurrentIndex(General);
}

// ---- the dialog --------------------------------------------------------------------------------

QString USERSETTINGS::oldPasswordMismatchText() {
    return QStringLiteral(
        "Unable to change password because the old password entered doesn't match your password.");
}
QString USERSETTINGS::confirmationMismatchText() {
    return QStringLiteral("The confirmation password didn't match the new password entered.  Please enter "
                          "the passwords again.");
}
QString USERSETTINGS::passwordTooLongText() {
    return QStringLiteral("Please limit your password to 12 characters.");
}
QString USERSETTINGS::passwordMissingText() {
    return QStringLiteral("To save the changes to the employee, you must assign a password for the user.");
}
QString USERSETTINGS::passwordInUseText() {
    return QStringLiteral("That password is already in use by another user!  Try another password.");
}
QString USERSETTINGS::passwordChangedText() {
    return QStringLiteral("Your Tallyport password has been changed sucessfully.");
}
QString USERSETTINGS::rowLockedText(const data::WriteFailure& refused) {
    return lockToUpdateText(refused);
}
QString USERSETTINGS::changedElsewhereText() {
    return QStringLiteral(
        "Your alert, mail or message-check settings have been changed at another workstation since "
        "they were shown here.  Nothing was saved: the pages now show them as stored.  Make your "
        "changes again and press OK.");
}

QString USERSETTINGS::readLateText() {
    return QStringLiteral(
        "Your settings could not be read when this window opened; they are shown now as stored.  "
        "Nothing was saved: check them and press OK again.");
}

USERSETTINGS::USERSETTINGS(QWidget* owner) : USERSETTINGS_(owner) {
    CLASS_HKCU registry;
    general()->showTimeFormat(registry.GETSTRING(UserKey, "TIME_FORMAT"));
    std::string start = trim(registry.GETSTRING(UserKey, "STARTUP"));
    if (start.empty()) start = "1";
    startup()->RBG_STARTUP(QString::fromStdString(start));
    TABCONTROL1()->setCurrentIndex(General);

    try {
        employees_ = std::make_unique<data::EMPSERVER>();
    } catch (...) {
        employees_.reset();
    }
    // The interval in force now, which may differ from the stored one.
    general()->MYCBMINUTES(QString::number(loginSession().MessageCheckMinutes));
    window::useTableCodePage(this, codePage());
    if (seekUser()) showAddresses();
    // The pages stay empty rather than show someone else's settings.
    if (userUnknown()) tellOwnRow(owner, own_, ownRefusal_);
    // Empty too when another program held the table alone past the wait: said, and OK reads
    // them then.
    else if (employees_)
        (void)tableAtHand(owner, *employees_);
}

void USERSETTINGS::showAddresses(bool storedInterval) {
    auto shown = [this](const std::string& stored) {
        return window::screenText(stored, codePage(), Trim::Right);
    };
    if (storedInterval)
        general()->MYCBMINUTES(QString::number(data::messageCheckMinutes(employees_->OPTION1())));
    alerts()->MNTFY_EMAIL(shown(employees_->NTFY_EMAIL()));
    alerts()->MNTFY_PAGER(shown(employees_->NTFY_PAGER()));
    alerts()->MNTFY_CELL(shown(employees_->NTFY_CELL()));
    smtp()->MSMTP_SVR(shown(employees_->SMTP_SVR()));
    smtp()->MSMTP_ACCT(shown(employees_->SMTP_ACCT()));
    data::FormValues values = addressValues();
    values.push_back(intervalValue());
    edited_.read(*employees_, std::move(values));
}

data::FormValues::value_type USERSETTINGS::intervalValue() const {
    // The minutes are stored in a field of one character.
    return {"OPTION1", window::tableText(general()->CBMINUTES(), codePage(), Trim::None).substr(0, 1)};
}

data::FormValues USERSETTINGS::addressValues() const {
    auto stored = [this](const QString& text) { return window::tableText(text, codePage(), Trim::Both); };
    return {{"NTFY_EMAIL", stored(alerts()->MNTFY_EMAIL())},
            {"NTFY_PAGER", stored(alerts()->MNTFY_PAGER())},
            {"NTFY_CELL", stored(alerts()->MNTFY_CELL())},
            {"SMTP_SVR", stored(smtp()->MSMTP_SVR())},
            {"SMTP_ACCT", stored(smtp()->MSMTP_ACCT())}};
}

USERSETTINGS::~USERSETTINGS() = default;

CodePage USERSETTINGS::codePage() const {
    return employees_ ? table::codePageOf(*employees_) : CodePage::CP437;
}

bool USERSETTINGS::seekUser() {
    if (!employees_) return false;
    // The user's own row by the id and name logged in with: the id alone may name someone else
    // now, whose settings and password would be shown and changed.
    own_ = seekOwnRow(*employees_, &ownRefusal_);
    return own_ == OwnRow::Same || own_ == OwnRow::FoundAgain;
}

bool USERSETTINGS::passwordAccepted(const std::string& newPassword) {
    const std::string typedOld =
        upper(window::tableText(password()->MOLD(), codePage(), Trim::None).substr(0, PasswordWidth));
    if (padRight(typedOld, PasswordWidth) != padRight(employees_->PASSWORD(), PasswordWidth)) {
        NOTICE(owner(), oldPasswordMismatchText());
        return false;
    }
    if (password()->MNEW1() != password()->MNEW2()) {
        NOTICE(this, confirmationMismatchText());
        return false;
    }
    if (password()->MNEW1().trimmed().size() > static_cast<qsizetype>(PasswordWidth)) {
        NOTICE(this, passwordTooLongText());
        return false;
    }
    if (newPassword.empty()) {
        ERROR(this, passwordMissingText());
        return false;
    }
    // Another employee's row holding the same password; the user's own row does not count. One
    // that could not be read may be such a row: the password is not taken on trust.
    table::KeyedRow holder = table::KeyedRow::None;
    data::WriteFailure unread;
    {
        PositionKeeper keep(*employees_);
        const long own = employees_->RECNO();
        const std::string key = padRight(newPassword, PasswordWidth);
        if (employees_->SETORDER(std::string("PASSWORD")))
            holder = table::seekRowUnderKey(*employees_, table::Value(key), [&] {
                return employees_->RECNO() != own && padRight(employees_->PASSWORD(), PasswordWidth) == key;
            });
        if (holder == table::KeyedRow::Unreadable) unread = data::writeFailureOf(*employees_);
    }
    if (holder == table::KeyedRow::Found) {
        ERROR(this, passwordInUseText());
        return false;
    }
    if (holder == table::KeyedRow::Unreadable) {
        tellNotSaved(this, QStringLiteral("Your new password"), unread);
        return false;
    }
    return true;
}

void USERSETTINGS::BUTTON_OK() {
    // Text typed into an edit is its text at once; nothing is waiting to be taken over.
    const int tab = TABCONTROL1()->currentIndex();
    LoginSession& session = loginSession();

    // The table could not be opened when the dialog opened: opened again now, and what it holds
    // shown before anything is written over it (nothing typed here was measured against it).
    if (employees_ && !employees_->isOpen()) {
        if (!openedOrTold(this, *employees_)) return;
        window::useTableCodePage(this, codePage());
        if (seekUser()) showAddresses(true);
        if (userUnknown()) {
            tellOwnRow(this, own_, ownRefusal_);
            return;
        }
        NOTICE(this, readLateText());
        return;
    }

    std::unique_ptr<PositionKeeper> keep;
    if (employees_) keep = std::make_unique<PositionKeeper>(*employees_);
    bool found = seekUser();
    if (userUnknown()) {
        tellOwnRow(this, own_, ownRefusal_);
        return;
    }

    std::string newPassword;
    if (tab == Password && found) {
        newPassword = window::tableText(password()->MNEW1(), codePage(), Trim::Both);
        if (!passwordAccepted(newPassword)) return;
    }

    const data::FormValues addresses = addressValues();
    // The interval is the General page's: written only from it, and only when changed here.
    data::FormValues written = addresses;
    if (tab == General) written.push_back(intervalValue());
    if (found) {
        // One lock covers every write of this OK: a row held by another workstation stores
        // nothing, says so and leaves the dialog open for another try. A row deleted meanwhile
        // is not written: then, as for a user without a row, only the registry values are.
        // The row seekUser found: the id and name it holds now are the user's.
        const std::string nameId = employees_->NAME_ID();
        const std::string name = trim(employees_->NAME());
        switch (data::lockRowWithId(*employees_, employees_->RECNO(), "NAME_ID", nameId, "NAME", name)) {
        case data::RowLock::Refused:
            NOTICE(this, rowLockedText(data::lockRefusalOf(*employees_)));
            return;
        case data::RowLock::Gone:
            found = false;
            break;
        case data::RowLock::Held:
            break;
        }
    }
    if (found) {
        const data::EditedRow::Changes changes = edited_.changes(*employees_, written);
        if (changes.conflict) {
            (void)employees_->UNLOCK(); // nothing was changed under the lock
            // The settings as stored go on view first: the box speaks of what the pages show.
            showAddresses(true);
            NOTICE(this, changedElsewhereText());
            return;
        }
        if (tab == Password) employees_->PASSWORD(newPassword);
        for (const auto& [field, value] : written)
            if (changes.has(field)) employees_->FIELDPUT(field, table::Value(value));
        const data::WriteFailure failure = data::commitOf(*employees_);
        (void)employees_->UNLOCK(); // the commit wrote the row or says why not
        if (failure) {
            // Nothing of this OK is kept: the dialog stays with what the user typed, for another try.
            tellNotSaved(this, QStringLiteral("Your settings"), failure);
            return;
        }

        if (changes.has("OPTION1"))
            session.MessageCheckMinutes = data::messageCheckMinutes(employees_->OPTION1());
        if (tab == Password) {
            // Known from now on by the new password, as a new login would know them.
            followOwnRow(*employees_, true);
            NOTICE(owner(), passwordChangedText());
        }
        session.SmtpServer = trim(employees_->SMTP_SVR());
        session.SmtpAccount = trim(employees_->SMTP_ACCT());
        session.EmployeeCodePage = codePage();
    }

    CLASS_HKCU registry;
    bool kept = true;
    if (tab == General) {
        const std::string format = general()->RBAMPM() ? "AMPM" : "24HOUR";
        kept = registry.WRITESTRING(UserKey, "TIME_FORMAT", format) == sys::regerr::Success;
        programOptions().TimeFormat = format;
    }
    keep.reset();
    if (employees_) (void)employees_->CLOSE(); // its change was committed and looked at above
    // A stored value of no button leaves every button up: it is then kept as it is.
    const QString start = startup()->RBG_STARTUP();
    if (!start.isEmpty())
        kept = registry.WRITESTRING(UserKey, "STARTUP", start.toStdString()) == sys::regerr::Success && kept;
    if (!kept) {
        // What was chosen here holds for this session; the box says it is not kept, and why.
        const std::string path = sys::registryStorePath(sys::RegistryRoot::CurrentUser);
        ERROR(this, notKeptText(path, sys::registryWriteFailure(sys::RegistryRoot::CurrentUser)));
    }
    endDialog(1);
}

QString USERSETTINGS::notKeptText(const std::string& path, const sys::ProfileFailure& failure) {
    return QStringLiteral("Your time format and start-up view hold until the program ends, but could not be "
                          "kept for the next start in the file ") +
           QString::fromStdString(path) + QStringLiteral(".\r\n \r\n") +
           settingsWriteCauseText(path, failure);
}

void USERSETTINGS::BUTTON_CANCEL() {
    endDialog(0);
}

void USERSETTINGS::closing() {
    if (employees_) (void)employees_->CLOSE(); // an OK commits its own change
}

} // namespace tp
