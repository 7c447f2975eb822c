/*
 * Runs the status code set-up window. Its list holds the built-in In and Out entries, then every
 * stored code of ODBSTATCODE that has both a description and an id, in S_ID order. SCATTER shows
 * the selected code in the controls. Add appends a row with a new id at once and then edits it;
 * Cancel or closing deletes that row again. Save writes the row through GATHER under a row lock,
 * comparing with the values SCATTER kept in edited_, so an edit writes only the fields it changed.
 * After a save or delete the list is read again, and the selection is restored in a callback once
 * the reading ends. editing_, ISADDING and filling() decide which toolbar buttons answer.
 */
#include "admin/statuscodessetup.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "admin/setuphelpers.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/rebar.h"
#include "frame/statuscodes.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/adminsetup.h"
#include "resources/icons/icons.h"

namespace tp::admin {

using admin::CmdAdd;
using admin::CmdDelete;
using admin::CmdEdit;

namespace {

// The icon numbers the arrows can reach. iconArrow keeps ICONINDEX between 1 and 28 while it
// steps.
constexpr int LowestIcon = 1;
constexpr int HighestIcon = 28;
// The arrows' bar rests in the middle, so that both arrows always answer.
constexpr int ArrowRest = 5;

// The list values of the two built-in entries. Stored codes carry their S_ID padded to two
// characters, and findCode, SCATTER and BUTTON_SAVE test for these two values before touching the
// table.
const QString InValue = QStringLiteral("A");
const QString OutValue = QStringLiteral("B");

} // namespace

// ---- the layout half ---------------------------------------------------------------------------

STATUSCODES_::STATUSCODES_(QWidget* owner) : window::DataDialog(owner, resources::StatusCodesDialog()) {
    // The arrows sit in the "Displayed Icon" box and move with it.
    auto* box = control<QGroupBox>(QStringLiteral("GBICON"));
    arrows_ = new QScrollBar(Qt::Vertical, box);
    arrows_->setObjectName(QStringLiteral("VERTSCROLLICON"));
    // The range only gives room for both step actions. iconArrow puts the slider back at ArrowRest
    // after each action, so its value never means anything.
    arrows_->setRange(1, 10);
    arrows_->setValue(ArrowRest);
    arrows_->setGeometry(units().toPixels(resources::StatusIconArrowsRect));
    // The arrows answer only while editing: EDITS_ENABLE turns them on and EDITS_DISABLE turns
    // them off.
    arrows_->setEnabled(false);
}

// ---- the window --------------------------------------------------------------------------------

QString STATUSCODESSETUP::descriptionMissingText() {
    return QStringLiteral("Please enter a status description before saving this record.");
}
QString STATUSCODESSETUP::minutesMissingText() {
    return QStringLiteral("Please choose the minutes of the Expected Return Time before saving this record.");
}
QString STATUSCODESSETUP::hourMissingText() {
    return QStringLiteral("Please choose the hour of the Expected Return Time before saving this record.");
}
QString STATUSCODESSETUP::appendFailedText() {
    return QStringLiteral("There was an error attempting to add a new record.  Try again later.");
}
// When the driver gave a reason, it follows the message after a blank line.
QString STATUSCODESSETUP::tableMissingText(const std::string& why) {
    return QStringLiteral(
               "The status code table Statcode.dbf is missing or could not be opened, so no status "
               "code can be added.") +
           (why.empty() ? QString() : QStringLiteral("\r\n \r\n") + QString::fromStdString(why));
}
QString STATUSCODESSETUP::notFoundText() {
    return QStringLiteral("Error: Status Code not found!");
}
QString STATUSCODESSETUP::inWarningText() {
    return QStringLiteral(
        "WARNING!  Tallyport uses Status Code #1 for 'IN'.  Be careful changing this Status Description.");
}
QString STATUSCODESSETUP::outWarningText() {
    return QStringLiteral(
        "WARNING!  Tallyport uses Status Code #2 for 'OUT'.  Be careful changing this Status Description.");
}
QString STATUSCODESSETUP::deletedElsewhereText() {
    return QStringLiteral("This status code has been deleted at another workstation.");
}
QString STATUSCODESSETUP::changedElsewhereText() {
    return QStringLiteral(
        "This status code has been changed at another workstation since it was shown here.  "
        "Nothing was saved: the window now shows the code as stored.  Make your changes again "
        "and save.");
}
QString STATUSCODESSETUP::noFreeIdText() {
    return QStringLiteral("No more status code numbers are free.");
}
QString STATUSCODESSETUP::builtInNotStoredText() {
    return QStringLiteral(
        "In and Out are built into Tallyport and are not stored in the status code table, so their "
        "description, return time and icon cannot be changed here.  Nothing was saved.");
}

STATUSCODESSETUP::STATUSCODESSETUP(QWidget* owner)
    : STATUSCODES_(owner), list_(std::make_unique<ListReader>()) {
    setIcons(DETECTIVEICON().icon(), DETECTIVEICON().icon());
    // A refused window returns here with no toolbar, no lists and no list contents. refused_ also
    // keeps closing from calling POPULATESTATUSCODES.
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    CREATEREBAR();
    // The combo box entries must exist before SCATTER selects among them.
    fillLists();
    connect(VERTSCROLLICON(), &QScrollBar::actionTriggered, this, [this](int action) { iconArrow(action); });
    BUILDLISTBOX();
    // Row 0 is always the built-in In, so the first SCATTER shows In without reading the table.
    // Stored codes join the list as the reader fills it.
    control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"))->setCurrentRow(0);
    EDITS_DISABLE();
    SCATTER();
}

STATUSCODESSETUP::~STATUSCODESSETUP() = default;

void STATUSCODESSETUP::CREATEREBAR() {
    rebar_ = admin::createSetupRebar(this, QStringLiteral("Status"), QStringLiteral("Status Code"));
    attachToolBar(rebar_);
}

void STATUSCODESSETUP::fillLists() {
    auto* hours = control<window::ComboBox>(QStringLiteral("CBHR"));
    // The blank first entry is index 0, which the calculated rule selects to clear the hour. Its
    // value trims to empty, so returnRuleComplete counts it as no hour chosen.
    hours->addEntry(QStringLiteral("  "), QStringLiteral("  "));
    for (int h = 1; h <= 12; ++h) {
        // Single digits get a trailing space, so 3 becomes "3 ". That is the same two-character
        // form SCATTER looks up with padRight(S_HOUR, 2).
        const QString t = h < 10 ? QString::number(h) + QLatin1Char(' ') : QString::number(h);
        hours->addEntry(t, t);
    }
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMIN"));
    minutes->addEntry(QStringLiteral("  "), QStringLiteral("  "));
    for (int m = 0; m < 60; m += 5) {
        // Twelve entries, one for every five minutes, each with two digits: 0 gives "00" and 55
        // gives "55".
        const QString t = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        minutes->addEntry(t, t);
    }
    auto* ampm = control<window::ComboBox>(QStringLiteral("CBAMPM"));
    ampm->addEntry(QStringLiteral("AM"), QStringLiteral("AM"));
    ampm->addEntry(QStringLiteral("PM"), QStringLiteral("PM"));
    auto* calc = control<window::ComboBox>(QStringLiteral("CBCALCTIME"));
    // The values are minutes. formValues writes them to S_TIME only under the calculated rule, and
    // the blank entry is 0.
    const std::pair<const char*, int> calcEntries[] = {
        {" ", 0},         {"15 Minutes", 15}, {"30 Minutes", 30}, {"45 Minutes", 45}, {"1 Hour", 60},
        {"2 Hours", 120}, {"3 Hours", 180},   {"4 Hours", 240},   {"8 Hours", 480}};
    for (const auto& [text, value] : calcEntries)
        calc->addEntry(QString::fromLatin1(text), value);
    auto* days = control<window::ComboBox>(QStringLiteral("CBRETURNDATE"));
    // The values are day offsets written to S_DATE. For example, Next Week stores 7.
    const std::pair<const char*, int> dayEntries[] = {
        {"Today", 0}, {"Next Day", 1}, {"Next Week", 7}, {"Two Weeks", 14}};
    for (const auto& [text, value] : dayEntries)
        days->addEntry(QString::fromLatin1(text), value);
}

// Rebuilds the list from nothing, so callers lose the selection and must restore it in `then`.
void STATUSCODESSETUP::BUILDLISTBOX(std::function<void()> then) {
    auto* list = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"));
    list->clear();
    list->addItem(QStringLiteral("In"), InValue);
    list->addItem(QStringLiteral("Out"), OutValue);
    ListSource source;
    // Made at the first reading, and opened again at a later one while its opening was refused
    // (another program held it alone).
    source.use = [this] { return openedTableFor(this, ODBSTATCODE); };
    source.order = "S_ID";
    source.list = list;
    // Rows with a blank description or a blank id are left out of the list. Each listed row's
    // value is its S_ID padded to two characters, which findCode turns back into its seek key.
    source.row = [list](table::DBSERVER& table) {
        auto& codes = static_cast<data::STATCODE&>(table);
        if (trim(codes.S_DESC()).empty() || trim(codes.S_ID()).empty()) return;
        list->addItem(window::screenText(codes.S_DESC(), table::codePageOf(codes), Trim::Right),
                      QString::fromStdString(padRight(codes.S_ID(), 2)));
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(source));
    // When the reading ends, the toolbar is brought up to date and then `then` runs. Callers that
    // must select a stored code do it in `then`, because such codes are listed only once the
    // reading has filled the list.
    list_->read(std::move(sources), [this, then = std::move(then)] {
        updateActions();
        if (then) then();
    });
    // Also called right away, so the toolbar reflects the reading that has just begun.
    updateActions();
}

bool STATUSCODESSETUP::filling() const {
    return list_->reading();
}

bool STATUSCODESSETUP::wholeForStep() {
    // The toolbar handlers check this before they act. The BUILDLISTBOX passed in is how a list
    // cut short is read again.
    return tp::wholeForStep(*list_, [this] { BUILDLISTBOX(); });
}

void STATUSCODESSETUP::updateActions() {
    // rebar_ is null in a window the security check refused, so there is nothing to enable.
    if (!rebar_) return;
    // A list a refused read cut short (or whose table could not be opened) is read again before
    // any of them acts (wholeForStep): a code not listed could be added again.
    for (unsigned id : {CmdAdd, CmdEdit, CmdDelete})
        if (!editing_ && !filling())
            rebar_->ENABLEITEM(id);
        else
            rebar_->DISABLEITEM(id);
}

// Returns 0 when there is nothing to show or edit: the table is closed, the id is empty, or it
// names In or Out. The key is exactly two characters, padded or cut, so "7" is sought as "7 ". On
// a hit the table stays on that row, which SCATTER, EDITS_ENABLE, BUTTON_SAVE and BUTTON_DELETE
// then read.
long STATUSCODESSETUP::findCode(const QString& id) {
    if (!ODBSTATCODE || !ODBSTATCODE->isOpen() || id.isEmpty() || id == InValue || id == OutValue) return 0;
    data::STATCODE& codes = *ODBSTATCODE;
    const std::string key =
        padRight(window::tableText(id, table::codePageOf(codes), Trim::None), 2).substr(0, 2);
    if (!data::seekKeyedRow(codes, "S_ID", "S_ID", key)) return 0;
    return codes.RECNO();
}

void STATUSCODESSETUP::releaseRule() {
    auto* specific = control<QRadioButton>(QStringLiteral("RBSPECIFIC"));
    auto* group = control<window::RadioGroup>(QStringLiteral("RBGRETURNRULE"))->group();
    // A checked button in an exclusive group cannot be unchecked, so exclusivity is lifted while
    // both rule buttons are cleared and then restored.
    group->setExclusive(false);
    specific->setChecked(false);
    control<QRadioButton>(QStringLiteral("RBCALCULATED"))->setChecked(false);
    group->setExclusive(true);
}

void STATUSCODESSETUP::showIcon() {
    control<QPushButton>(QStringLiteral("BUTTON_ICON"))->setIcon(FORMICON(ICONINDEX)->icon());
}

void STATUSCODESSETUP::SCATTER() {
    const QVariant value = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"))->value();
    // With no selection the controls keep what they show.
    if (!value.isValid()) return;
    const QString id = value.toString();
    auto* hours = control<window::ComboBox>(QStringLiteral("CBHR"));
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMIN"));
    auto* ampm = control<window::ComboBox>(QStringLiteral("CBAMPM"));
    auto* calc = control<window::ComboBox>(QStringLiteral("CBCALCTIME"));
    auto* edit = control<QLineEdit>(QStringLiteral("MSTATUS"));
    // The kept values are forgotten first. Then In, Out or a code not found leave nothing behind
    // for a later GATHER to compare with.
    edited_.forget();
    // In and Out have no row. The description is the list text, neither rule is checked, every
    // time box is blank, and the icon is the fixed In or Out icon.
    if (id == InValue || id == OutValue) {
        edit->setText(id == InValue ? QStringLiteral("In") : QStringLiteral("Out"));
        releaseRule();
        for (window::ComboBox* c : {hours, minutes, ampm, calc})
            c->clearSelection();
        control<QPushButton>(QStringLiteral("BUTTON_ICON"))
            ->setIcon(id == InValue ? INICON().icon() : OUTICON().icon());
        return;
    }
    const long recno = findCode(id);
    // findCode also returns 0 when the table is closed, so that case gets the same message.
    if (recno == 0) {
        ERROR(this, notFoundText());
        return;
    }
    data::STATCODE& codes = *ODBSTATCODE;
    edit->setText(window::screenText(codes.S_DESC(), table::codePageOf(codes), Trim::Both));
    // S_TYPE "1" means a specific time of day; any other value is shown as a calculated return.
    if (trim(codes.S_TYPE()) == "1") {
        control<QRadioButton>(QStringLiteral("RBSPECIFIC"))->setChecked(true);
        // Hour and minutes are looked up padded to two characters, the form of the list texts. A
        // stored value that is not in the list leaves the box blank.
        if (!hours->selectText(QString::fromStdString(padRight(codes.S_HOUR(), 2)))) hours->clearSelection();
        if (!minutes->selectText(QString::fromStdString(padRight(codes.S_MIN(), 2))))
            minutes->clearSelection();
        if (!ampm->selectText(QString::fromStdString(trim(codes.S_AMPM())))) ampm->clearSelection();
        calc->clearSelection();
    } else {
        control<QRadioButton>(QStringLiteral("RBCALCULATED"))->setChecked(true);
        // Index 0 is the blank entry that fillLists put first.
        hours->setCurrentIndex(0);
        minutes->setCurrentIndex(0);
        ampm->clearSelection();
        if (!calc->selectValue(static_cast<int>(codes.S_TIME()))) calc->clearSelection();
    }
    auto* days = control<window::ComboBox>(QStringLiteral("CBRETURNDATE"));
    if (!days->selectValue(static_cast<int>(codes.S_DATE()))) days->clearSelection();
    // The stored icon number drives the preview, and formValues writes it back unchanged unless
    // the arrows move it.
    ICONINDEX = static_cast<int>(codes.S_ICON());
    showIcon();
    // The values on file now, taken in the same form formValues gives, are kept for GATHER. GATHER
    // uses them to tell which fields were changed here and whether the row changed in the
    // meantime.
    edited_.read(codes, formValues());
}

void STATUSCODESSETUP::showRule(bool specific) {
    control<QRadioButton>(specific ? QStringLiteral("RBSPECIFIC") : QStringLiteral("RBCALCULATED"))
        ->setChecked(true);
    // Only the controls of the chosen rule are enabled: hour, minutes and AM/PM for a specific
    // time, the period box for a calculated one.
    for (const char* name : {"CBHR", "CBMIN", "CBAMPM"})
        control(QString::fromLatin1(name))->setEnabled(specific);
    control(QStringLiteral("CBCALCTIME"))->setEnabled(!specific);
}

void STATUSCODESSETUP::EDITS_ENABLE() {
    bool specific = true;
    // editRecno_ stays 0 for an add, for In and Out, and for a code that cannot be found.
    // BUTTON_SAVE then looks again or says nothing is stored.
    editRecno_ = 0;
    if (!ISADDING) {
        const QVariant value = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"))->value();
        editRecno_ = value.isValid() ? findCode(value.toString()) : 0;
        if (editRecno_ > 0) {
            specific = trim(ODBSTATCODE->S_TYPE()) == "1";
            // rowId_ is the id the row must still carry when GATHER locks it.
            rowId_ = ODBSTATCODE->S_ID();
        }
    }
    // editing_ is set before updateActions, so the toolbar turns off for the whole edit.
    editing_ = true;
    updateActions();
    control(QStringLiteral("BUTTON_SAVE"))->show();
    control(QStringLiteral("BUTTON_CANCEL"))->show();
    control(QStringLiteral("LISTBOXSTATUS"))->setEnabled(false);
    showRule(specific);
    for (const char* name :
         {"CBRETURNDATE", "MSTATUS", "RBSPECIFIC", "RBCALCULATED", "BUTTON_SAVE", "BUTTON_CANCEL"})
        control(QString::fromLatin1(name))->setEnabled(true);
    VERTSCROLLICON()->setEnabled(true);
}

void STATUSCODESSETUP::EDITS_DISABLE() {
    editing_ = false;
    updateActions();
    control(QStringLiteral("BUTTON_SAVE"))->hide();
    control(QStringLiteral("BUTTON_CANCEL"))->hide();
    control(QStringLiteral("LISTBOXSTATUS"))->setEnabled(true);
    for (const char* name : {"CBHR", "CBMIN", "CBAMPM", "CBCALCTIME", "CBRETURNDATE", "MSTATUS", "RBSPECIFIC",
                             "RBCALCULATED", "BUTTON_SAVE", "BUTTON_CANCEL"})
        control(QString::fromLatin1(name))->setEnabled(false);
    VERTSCROLLICON()->setEnabled(false);
}

bool STATUSCODESSETUP::menuCommand(const window::MenuCommand& command) {
    return admin::runSetupCommand(
        command.id, [this] { BUTTON_ADD(); }, [this] { BUTTON_EDIT(); }, [this] { BUTTON_DELETE(); });
}

void STATUSCODESSETUP::buttonClick(QAbstractButton* button) {
    // Clicks on the rule buttons change nothing outside an edit.
    if (!editing_) return;
    if (button == control(QStringLiteral("RBSPECIFIC"))) {
        showRule(true);
        // Switching to a specific time clears the period, and the other branch blanks hour,
        // minutes and AM/PM. Either way the disabled half of the rule shows nothing.
        control<window::ComboBox>(QStringLiteral("CBCALCTIME"))->clearSelection();
    } else if (button == control(QStringLiteral("RBCALCULATED"))) {
        control<window::ComboBox>(QStringLiteral("CBHR"))->setCurrentIndex(0);
        control<window::ComboBox>(QStringLiteral("CBMIN"))->setCurrentIndex(0);
        control<window::ComboBox>(QStringLiteral("CBAMPM"))->clearSelection();
        showRule(false);
    }
}

void STATUSCODESSETUP::listBoxSelect(QWidget* list) {
    if (list == control(QStringLiteral("LISTBOXSTATUS"))) SCATTER();
}

// The arrows step the icon number; the bar's own position means nothing and is put back.
void STATUSCODESSETUP::iconArrow(int action) {
    if (editing_) {
        // The upper arrow (SingleStepSub) raises the icon number and the lower arrow lowers it. At
        // 28 the upper arrow does nothing, and at 1 the lower one does nothing.
        if (action == QAbstractSlider::SliderSingleStepSub && ICONINDEX < HighestIcon)
            ++ICONINDEX;
        else if (action == QAbstractSlider::SliderSingleStepAdd && ICONINDEX > LowestIcon)
            --ICONINDEX;
        // A stored number above 28 comes down to 28 at any arrow press during an edit.
        if (ICONINDEX > HighestIcon) ICONINDEX = HighestIcon;
        showIcon();
    }
    VERTSCROLLICON()->setSliderPosition(ArrowRest);
}

void STATUSCODESSETUP::BUTTON_ADD() {
    // No add while the list is still being read.
    if (filling()) return;
    // A table that could not be opened is opened again first; one another program still holds
    // alone says so, one that is not there (or cannot be opened) says that.
    if (ODBSTATCODE && !openedTableFor(this, ODBSTATCODE)->isOpen() &&
        data::writeFailureOf(*ODBSTATCODE).cause == data::WriteCause::HeldAlone) {
        (void)tableAtHand(this, *ODBSTATCODE); // says so
        return;
    }
    // Covers a table object that was never made, and one the reopen above still could not open for
    // another cause.
    if (!ODBSTATCODE || !ODBSTATCODE->isOpen()) {
        ERROR(this, tableMissingText(ODBSTATCODE ? ODBSTATCODE->table().errorText() : std::string()));
        return;
    }
    if (!wholeForStep()) return;
    if (!YESORNO(this, QStringLiteral("Add Status Description"),
                 QStringLiteral("Ok to Add new Status Code/Description?")))
        return;
    data::NewIdError why = data::NewIdError::None;
    data::WriteFailure failure;
    // One call takes a new id and appends the row, with feedback shown while it waits for the id
    // lock. An empty id means no row was added.
    const std::string id = [&] {
        IdLockWaitFeedback waiting;
        return data::appendWithNewId(*ODBSTATCODE, data::IdRule::StatusCode, "S_ID", &why, &failure);
    }();
    // A write failure says why the table refused. Otherwise the message is either that no ids are
    // free or a general failure.
    if (id.empty()) {
        if (failure)
            tellNotSaved(this, QStringLiteral("The new status code"), failure);
        else
            NOTICE(this, why == data::NewIdError::NoFreeId ? noFreeIdText() : appendFailedText());
        return;
    }
    // The row is already on file holding only its id. Save fills it; Cancel or closing deletes it
    // through dropAddedRow.
    addedRecno_ = ODBSTATCODE->RECNO();
    rowId_ = id;
    (void)ODBSTATCODE->UNLOCK(); // the new row was committed with its id above
    // ISADDING is set before EDITS_ENABLE, so the edit skips the list lookup and starts with the
    // specific-time rule.
    ISADDING = true;
    EDITS_ENABLE();
    // The preview shows the icon the new code will be saved with, not the one last shown.
    showIcon();
    auto* edit = control<QLineEdit>(QStringLiteral("MSTATUS"));
    edit->clear();
    edit->setFocus();
}

void STATUSCODESSETUP::BUTTON_EDIT() {
    if (!wholeForStep()) return;
    auto* list = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"));
    // With nothing selected, the edit falls back to the first row, In.
    if (list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
    const int position = list->currentRow();
    // Positions 0 and 1 are always In and Out, because BUILDLISTBOX adds them first. The edit
    // still goes ahead after the warning, and the save then says nothing is stored.
    if (position == 0) NOTICE(this, inWarningText());
    if (position == 1) NOTICE(this, outWarningText());
    EDITS_ENABLE();
    control(QStringLiteral("MSTATUS"))->setFocus();
}

bool STATUSCODESSETUP::returnRuleComplete() {
    if (!control<QRadioButton>(QStringLiteral("RBSPECIFIC"))->isChecked()) return true;
    // A time of day needs its hour and its minutes: half of one would be signed out as a
    // time with no minutes ("03: AM") or as no time at all. A blank AM/PM means AM.
    auto chosen = [this](const char* name) {
        const QVariant v = control<window::ComboBox>(QString::fromLatin1(name))->value();
        return v.isValid() && !v.toString().trimmed().isEmpty();
    };
    const bool hour = chosen("CBHR");
    const bool minute = chosen("CBMIN");
    // Both chosen, or both blank, passes. For example, hour "3 " with blank minutes asks for the
    // minutes and puts the focus in that box.
    if (hour == minute) return true;
    ERROR(this, hour ? minutesMissingText() : hourMissingText());
    control(QString::fromLatin1(hour ? "CBMIN" : "CBHR"))->setFocus();
    return false;
}

data::FormValues STATUSCODESSETUP::formValues() {
    const bool specific = control<QRadioButton>(QStringLiteral("RBSPECIFIC"))->isChecked();
    // Without a table object, text is converted with CP437.
    const CodePage cp = ODBSTATCODE ? table::codePageOf(*ODBSTATCODE) : CodePage::CP437;
    auto text = [this, cp](const char* name) {
        const QVariant v = control<window::ComboBox>(QString::fromLatin1(name))->value();
        return v.isValid() ? window::tableText(v.toString(), cp, Trim::None) : std::string();
    };
    auto number = [this](const char* name) {
        const QVariant v = control<window::ComboBox>(QString::fromLatin1(name))->value();
        return v.isValid() ? v.toInt() : 0;
    };
    // Only the chosen rule's half is filled. A specific time writes hour, minutes and AM/PM with
    // an S_TIME of 0; a calculated one writes blank times and the chosen minutes. S_TYPE is "1" or
    // "2", and S_DATE and S_ICON are written under either rule.
    return {
        {"S_DESC", window::tableText(control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), cp, Trim::Both)},
        {"S_TYPE", specific ? "1" : "2"},
        {"S_HOUR", specific ? text("CBHR") : std::string()},
        {"S_MIN", specific ? text("CBMIN") : std::string()},
        {"S_AMPM", specific ? text("CBAMPM") : std::string()},
        {"S_TIME", std::to_string(specific ? 0 : number("CBCALCTIME"))},
        {"S_DATE", std::to_string(number("CBRETURNDATE"))},
        {"S_ICON", std::to_string(ICONINDEX)},
    };
}

STATUSCODESSETUP::Gathered STATUSCODESSETUP::GATHER(long recno) {
    data::STATCODE& codes = *ODBSTATCODE;
    // Another workstation may have deleted the code while it was being edited.
    switch (data::lockRowWithId(codes, recno, "S_ID", rowId_)) {
    case data::RowLock::Held:
        break;
    case data::RowLock::Refused:
        notSaved_ = data::lockRefusalOf(codes);
        // notSaved_ carries the refusal, so BUTTON_SAVE can say who holds the row.
        return Gathered::Busy;
    case data::RowLock::Gone:
        return Gathered::Gone;
    }
    const data::FormValues form = formValues();
    // A new code is written whole; an edited one only where it was changed here.
    data::EditedRow::Changes changes;
    // Every field counts as changed for a new row, which so far holds only its id.
    if (ISADDING) {
        for (const auto& [field, value] : form)
            changes.fields.push_back(field);
    } else {
        changes = edited_.changes(codes, form);
    }
    if (changes.conflict) {
        (void)codes.UNLOCK(); // nothing was changed under the lock
        return Gathered::ChangedElsewhere;
    }
    for (const auto& [field, value] : form) {
        if (!changes.has(field)) continue;
        // The description is padded to the field's width. The three numeric fields are converted
        // with stod, so "480" is stored as 480, and the rest go in as text.
        if (field == "S_DESC")
            codes.S_DESC(padRight(value, resources::StatusDescWidth));
        else if (field == "S_TIME" || field == "S_DATE" || field == "S_ICON")
            codes.FIELDPUT(field, std::stod(value));
        else
            codes.FIELDPUT(field, value);
    }
    // A failure that tests true means the row was not written.
    notSaved_ = data::commitOf(codes);
    // The row shows what is on file again, not the values that did not land.
    if (notSaved_) codes.GOTO(recno);
    (void)codes.UNLOCK(); // the commit above wrote the row or said why not
    return notSaved_ ? Gathered::NotSaved : Gathered::Written;
}

void STATUSCODESSETUP::BUTTON_SAVE() {
    if (filling() || !ODBSTATCODE) return;
    auto* edit = control<QLineEdit>(QStringLiteral("MSTATUS"));
    // A blank description is refused before any row is locked.
    if (edit->text().trimmed().isEmpty()) {
        ERROR(this, descriptionMissingText());
        return;
    }
    auto* list = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"));
    // An edit that began without a row is either a built-in entry or a code that was missing when
    // the edit began.
    if (!ISADDING && editRecno_ <= 0) {
        const QVariant value = list->value();
        const QString id = value.isValid() ? value.toString() : QString();
        // "In" and "Out" are never stored: a save of them writes nothing, and says so rather than
        // look as if it had.
        if (id.isEmpty() || id == InValue || id == OutValue) {
            NOTICE(this, builtInNotStoredText());
            EDITS_DISABLE();
            SCATTER();
            return;
        }
        // A stored code that could not be found when the edit began is looked for again: one
        // that is gone is said to be below, and a table that refused the look says why.
        editRecno_ = findCode(id);
        if (editRecno_ > 0) {
            rowId_ = ODBSTATCODE->S_ID();
        } else if (const data::WriteFailure refused = data::writeFailureOf(*ODBSTATCODE)) {
            tellNotSaved(this, QStringLiteral("The status code ") + edit->text().trimmed(), refused);
            return;
        }
    }
    // For an add, the row BUTTON_ADD appended; for an edit, the row found when the edit began or
    // just now.
    const long recno = ISADDING ? addedRecno_ : editRecno_;
    if (!returnRuleComplete()) return;
    // The position is taken before the rebuild clears the list, so it can be restored afterwards;
    // -1 becomes 0.
    const int position = std::max(0, list->currentRow());
    control(QStringLiteral("BUTTON_SAVE"))->setFocus();
    // A recno still at 0 (the code was gone when looked up again) is treated as deleted elsewhere.
    const Gathered written = recno > 0 ? GATHER(recno) : Gathered::Gone;
    // The edit stays open, so the user can save again once the row is free.
    if (written == Gathered::Busy) {
        ERROR(this, admin::lockToUpdateText(notSaved_));
        return;
    }
    if (written == Gathered::NotSaved) {
        // The controls keep what the user typed, for another try.
        tellNotSaved(this, QStringLiteral("The status code ") + edit->text().trimmed(), notSaved_);
        return;
    }
    if (written == Gathered::ChangedElsewhere) {
        // The code as stored goes on view first (as soon as the list holds it): the box speaks
        // of what the window shows.
        const QVariant code = list->value();
        EDITS_DISABLE();
        BUILDLISTBOX([this, list, code, position] {
            // The same code is selected again, or else the same position cut to the new count.
            if (!list->selectValue(code)) list->setCurrentRow(std::min(position, list->count() - 1));
            SCATTER();
        });
        ERROR(this, changedElsewhereText());
        return;
    }
    // An add whose row was deleted elsewhere ends here too. ISADDING is cleared, so no later
    // dropAddedRow looks for that row.
    if (written == Gathered::Gone) {
        ERROR(this, deletedElsewhereText());
        ISADDING = false;
        addedRecno_ = 0;
        EDITS_DISABLE();
        BUILDLISTBOX([this, list] {
            // Row 0 is In, which is always listed.
            list->setCurrentRow(0);
            SCATTER();
        });
        return;
    }
    QVariant added;
    // The id is taken in the list's two-character form, so selectValue can find the new code after
    // the rebuild.
    if (ISADDING) added = QString::fromStdString(padRight(ODBSTATCODE->S_ID(), 2));
    ISADDING = false;
    addedRecno_ = 0;
    EDITS_DISABLE();
    BUILDLISTBOX([this, list, added, position, recno] {
        // After an add the new code is selected (the controls show it); after an edit the same
        // place.
        if (!added.isValid() || !list->selectValue(added))
            list->setCurrentRow(std::min(position, list->count() - 1));
        // The code as stored now (with what other workstations changed in its other parts),
        // which is also what the next save compares with.
        if (recno > 0) SCATTER();
    });
}

void STATUSCODESSETUP::dropAddedRow() {
    // Does nothing unless an add is open, so both Cancel and closing can call it.
    if (!ISADDING || !ODBSTATCODE) return;
    data::STATCODE& codes = *ODBSTATCODE;
    codes.GOTO(addedRecno_);
    // Without the row lock nothing is deleted. The add still ends below.
    if (codes.RLOCK()) {
        // A new code that cannot be taken back stays as the add left it, and says why: the
        // administrator deletes it once the table takes changes again.
        const data::WriteFailure failure = data::deleteOf(codes);
        (void)codes.UNLOCK(); // the delete committed itself or said why not
        if (failure) tellNotSaved(this, QStringLiteral("The removal of the new status code"), failure);
    }
    ISADDING = false;
    addedRecno_ = 0;
}

void STATUSCODESSETUP::BUTTON_CANCEL() {
    if (ISADDING) {
        dropAddedRow();
        // The new code was never put in the list, so the selection goes back to In.
        control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"))->setCurrentRow(0);
    }
    EDITS_DISABLE();
    // SCATTER puts the stored values back over whatever was typed.
    SCATTER();
}

void STATUSCODESSETUP::BUTTON_DELETE() {
    if (!wholeForStep() || !ODBSTATCODE) return;
    auto* list = control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"));
    const QVariant value = list->value();
    const long recno = value.isValid() ? findCode(value.toString()) : 0;
    // In, Out and codes that cannot be found give 0, and nothing happens.
    if (recno == 0) return;
    data::STATCODE& codes = *ODBSTATCODE;
    const CodePage cp = table::codePageOf(codes);
    // The description as the row that goes holds it (findCode stands on it).
    const QString desc = window::screenText(codes.S_DESC(), cp, Trim::Right);
    if (!YESORNO(this, QStringLiteral("Delete Status"),
                 QStringLiteral("Ok to Delete '") + desc + QStringLiteral("'?")))
        return;
    // Deleted elsewhere already: the rebuilt list shows it gone.
    data::WriteFailure notDeleted;
    // The row is deleted only while it still carries the listed id.
    if (data::deleteRowWithId(codes, recno, "S_ID", window::tableText(value.toString(), cp, Trim::None), {},
                              nullptr, {}, {}, &notDeleted) == data::RowLock::Refused) {
        ERROR(this, admin::lockToUpdateText(data::lockRefusalOf(codes)));
        return;
    }
    if (notDeleted) {
        tellNotSaved(this, QStringLiteral("The deletion of '") + desc + QStringLiteral("'"), notDeleted);
        return;
    }
    BUILDLISTBOX();
    // No row is selected afterwards, and SCATTER leaves the controls unchanged when the list has
    // no value.
    list->setCurrentRow(-1);
}

void STATUSCODESSETUP::closing() {
    // Reading stops before the table is closed and released below.
    list_->stop();
    // Closing drops an unsaved Add as Cancel does: no blank code is left behind.
    if (ODBSTATCODE) dropAddedRow();
    // The shared status codes are filled again only by a window that passed the security check.
    if (!refused_) POPULATESTATUSCODES();
    if (ODBSTATCODE) (void)ODBSTATCODE->CLOSE(); // each change committed itself
    ODBSTATCODE.reset();
}

} // namespace tp::admin
