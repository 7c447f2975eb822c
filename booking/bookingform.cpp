/*
 * Edits one resource booking in a dialog. ADDBOOKING or EDITBOOKING binds it to the caller's
 * bookings table, and BUTTON_SAVE writes the controls back and ends the dialog with 1. While it is
 * open, a ListReader reads the employees for Reserved For row by row. Each row fills the picker,
 * fills names waiting from showName and may select the wanted employee, and Save stays disabled
 * until the read ends. The flags userWanted_ and forChosen_ decide whether the user, a stored id
 * or the user's own pick ends up selected, and the start time and duration lists derive the end.
 */
#include "booking/bookingform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "booking/bookingtimes.h"
#include "booking/common.h"
#include "data/conventions.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "frame/writefailure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/booking.h"
#include "resources/icons/icons.h"

namespace tp::booking {

using table::Value;

namespace {

// Goes through std::string because QString::fromStdString takes no string_view; the bytes are read
// as UTF-8.
QString q(std::string_view text) {
    return QString::fromStdString(std::string(text));
}

} // namespace

BOOKINGFORM_::BOOKINGFORM_(QWidget* owner) : window::DataDialog(owner, resources::BookingFormDialog()) {
    setWindowTitle(QStringLiteral("Resource Booking"));
    setIcons(RESOURCEICON().icon(), RESOURCEICON().icon());
    setFieldNavigation(true);
}

QString BOOKINGFORM::datesText() {
    return QStringLiteral("End Date must be after the Start Date. Please correct dates before saving.");
}
QString BOOKINGFORM::timesText() {
    return QStringLiteral("End Time must be after the Start Time. Please correct times before saving.");
}
QString BOOKINGFORM::noFreeIdText() {
    return QStringLiteral("No more booking numbers are free.");
}
QString BOOKINGFORM::notSavedWhat() {
    return QStringLiteral("The booking");
}

QString BOOKINGFORM::appendFailedText() {
    return QStringLiteral(
        "Unable to add a record.  The file may be locked right now.  Please try again later.");
}
QString BOOKINGFORM::lockFailedText() {
    return QStringLiteral(
        "Unable to lock record.  The record may be in use by another user.  Please try again later.");
}
QString BOOKINGFORM::goneText() {
    return QStringLiteral("This booking no longer exists.");
}

// The time display mode is read once here, so every list fill, time text and duration step of this
// dialog uses the same mode.
BOOKINGFORM::BOOKINGFORM(QWidget* owner) : BOOKINGFORM_(owner), display_(currentTimeDisplay()) {
    start_ = std::make_unique<TimeBoxes>(box("LBHOUR"), box("LBMIN"), box("LBAMPM"),
                                         control(QStringLiteral("TXTAMPM")));
    end_ = std::make_unique<TimeBoxes>(box("LBENDHOUR"), box("LBENDMIN"), box("LBENDAMPM"),
                                       control(QStringLiteral("TXTENDAMPM")));
    // The 24-hour lists carry "0 " after the blank entry, so that the midnight hour can be
    // chosen and shown.
    start_->fill(display_);
    end_->fill(display_);
    // Duration hours: a blank entry for no choice, then 1 to 8 as hourEntry writes them.
    window::ComboBox* hours = box("LBDURHOUR");
    hours->addEntry(QStringLiteral("  "), QStringLiteral("  "));
    for (int h = 1; h <= 8; ++h)
        hours->addEntry(q(hourEntry(h)), q(hourEntry(h)));
    window::ComboBox* minutes = box("LBDURMIN");
    for (const std::string& m : minuteEntries())
        minutes->addEntry(q(m), q(m));
    // No duration is chosen at first, so DURATIONTOENDBOOKING sees empty texts until the user
    // picks one.
    hours->clearSelection();
    minutes->clearSelection();

    for (const char* name : {"STARTDATE", "ENDDATE"}) {
        auto* picker = control<window::DatePicker>(QString::fromLatin1(name));
        picker->setAllowEmpty(false);
        picker->setValue(today());
    }

    // The user as the picker's reading finds their row.
    userWanted_ = true;
    // Kept as a member so that closing can stop a read still running.
    employees_ = std::make_unique<ListReader>();
    readReservedFor();
}

// Fills Reserved For anew, with a blank entry first, and Save stays disabled until employeesRead
// runs. Save calls it again when the picked employee no longer matches its row.
void BOOKINGFORM::readReservedFor() {
    window::ComboBox* reservedFor = box("CBRESERVEDFOR");
    reservedFor->clear();
    reservedFor->addEntry(QStringLiteral(" "), QStringLiteral(" "));
    control(QStringLiteral("BUTTON_SAVE"))->setEnabled(false);
    std::vector<ListSource> sources;
    // Shared with the row callback so that takeUser runs for the first row of this read only.
    auto checked = std::make_shared<bool>(false);
    sources.push_back(employeesByName(reservedFor, [this, reservedFor, checked](data::EMPSERVER& employees) {
        employeesCp_ = table::codePageOf(employees);
        if (!*checked) {
            // The user as their row is now, once, at the first row: whoever holds the id they
            // logged in with is neither "Reserved By" nor the one chosen for. Said nothing of
            // here: Save tells a user who cannot be told apart.
            *checked = true;
            takeUser(checkSignedInUser(&employees));
        }
        const std::string id = employees.NAME_ID();
        if (trim(id).empty()) return;
        const QString name = window::screenText(employees.NAME(), employeesCp_, Trim::Both);
        reservedFor->addEntry(name, q(id));
        // Edit fields that showName queued for this id get the name now; each is removed once
        // served.
        for (auto wanted = namesWanted_.begin(); wanted != namesWanted_.end();)
            if (wanted->second == q(id)) {
                wanted->first->setText(name);
                wanted = namesWanted_.erase(wanted);
            } else {
                ++wanted;
            }
        // The employee wanted is on view as soon as read.
        if (!forChosen_ && q(id) == wantedFor_) reservedFor->selectValue(wantedFor_);
    }));
    // employeesRead runs once the read ends, after every row has passed through the callback
    // above.
    employees_->read(std::move(sources), [this] { employeesRead(); });
}

BOOKINGFORM::~BOOKINGFORM() = default;

// The name is empty when no signed-in user was found. Only an add shows it as Reserved By, since
// an edit shows the stored booker; when ADDBOOKING ran before the first row, this fills it in.
void BOOKINGFORM::takeUser(const SignedInUser& me) {
    THISUSER_ = me ? me.name : std::string();
    if (ADDMODE_)
        control<QLineEdit>(QStringLiteral("MRESERVEDBY"))
            ->setText(window::screenText(THISUSER_, employeesCp_, Trim::None));
    // Only until someone is picked or a stored booking is shown: the wanted employee is then the
    // user's own id key, or nothing without a user.
    if (userWanted_ && !forChosen_) wantedFor_ = me ? q(data::employeeIdKey(me.nameId)) : QVariant();
}

bool BOOKINGFORM::filling() const {
    return employees_->reading();
}

// At the end of a read the wanted employee is selected unless the user picked one. An id that is
// not listed leaves no choice rather than a stale one, and Save is enabled.
void BOOKINGFORM::employeesRead() {
    // Names nobody has stay empty.
    namesWanted_.clear();
    window::ComboBox* reservedFor = box("CBRESERVEDFOR");
    if (!forChosen_ && !reservedFor->selectValue(wantedFor_)) reservedFor->clearSelection();
    control(QStringLiteral("BUTTON_SAVE"))->setEnabled(true);
}

// The reader is stopped first, so no more rows are read into a closing dialog.
void BOOKINGFORM::closing() {
    employees_->stop();
    BOOKINGFORM_::closing();
}

window::ComboBox* BOOKINGFORM::box(const char* name) const {
    return control<window::ComboBox>(QString::fromLatin1(name));
}

Date BOOKINGFORM::startDate() const {
    return control<window::DatePicker>(QStringLiteral("STARTDATE"))->value();
}
Date BOOKINGFORM::endDate() const {
    return control<window::DatePicker>(QStringLiteral("ENDDATE"))->value();
}
void BOOKINGFORM::setStartDate(const Date& d) {
    control<window::DatePicker>(QStringLiteral("STARTDATE"))->setValue(d);
}
void BOOKINGFORM::setEndDate(const Date& d) {
    control<window::DatePicker>(QStringLiteral("ENDDATE"))->setValue(d);
}

// Shows the name of nameId from the Reserved For list. During a read an unknown id is queued and
// filled when its row arrives. After the read it stays empty.
void BOOKINGFORM::showName(const char* edit, const std::string& nameId) {
    auto* shown = control<QLineEdit>(QString::fromLatin1(edit));
    shown->clear();
    if (trim(nameId).empty()) return;
    window::ComboBox* reservedFor = box("CBRESERVEDFOR");
    if (const int i = reservedFor->findData(q(nameId)); i >= 0)
        shown->setText(reservedFor->itemText(i));
    else if (filling())
        namesWanted_.emplace_back(shown, q(nameId));
}

// Prepares an add for resource resId: table, resource and its code page are kept, and the user is
// shown as Reserved By. Returns the form for chaining.
BOOKINGFORM& BOOKINGFORM::ADDBOOKING(data::BOOKINGSSERVER* server, const std::string& resId,
                                     const QString& resText) {
    ODBBOOKINGSSERVER_ = server;
    if (server) window::useTableCodePage(this, table::codePageOf(*server));
    BOOKINGRESID_ = resId;
    setWindowTitle(QStringLiteral("Resource Booking - ") + resText);
    ADDMODE_ = true;
    control<QLineEdit>(QStringLiteral("MRESERVEDBY"))
        ->setText(window::screenText(THISUSER_, employeesCp_, Trim::None));
    return *this;
}

// Prepares an edit: the booking is sought by B_ID, and a missing one gets a notice and ends the
// dialog with 0.
BOOKINGFORM& BOOKINGFORM::EDITBOOKING(data::BOOKINGSSERVER* server, const std::string& bookingId) {
    setWindowTitle(QStringLiteral("Edit Booking "));
    ODBBOOKINGSSERVER_ = server;
    bookingId_ = bookingId;
    if (server) {
        window::useTableCodePage(this, table::codePageOf(*server));
        server->SETORDER(std::string("B_ID"));
    }
    if (!server || !data::seekKeyedRow(*server, "B_ID", "B_ID", bookingId)) {
        // Removed meanwhile: a save from here would add an orphan that no resource lists.
        NOTICE(this, goneText());
        endDialog(0);
        return *this;
    }
    // Save returns to this record number and checks that it still holds this booking.
    recno_ = server->RECNO();
    GATHER();
    return *this;
}

void BOOKINGFORM::GATHER() {
    data::BOOKINGSSERVER& b = *ODBBOOKINGSSERVER_;
    setStartDate(b.STARTDATE());
    setEndDate(b.ENDDATE());
    const CodePage cp = table::codePageOf(b);
    control<QLineEdit>(QStringLiteral("MBOOKINGTITLE"))
        ->setText(window::screenText(b.B_TITLE(), cp, Trim::Both));
    control<window::MultiLineEdit>(QStringLiteral("MNOTES"))
        ->setText(window::screenText(data::joinNotes(b.B_NOTES1(), b.B_NOTES2()), cp, Trim::None));
    showName("MRESERVEDBY", b.BY_NAMEID());
    storedForId_ = b.FOR_NAMEID();
    // For a stored booking the wanted employee is the stored Reserved For id, no longer the user.
    userWanted_ = false;
    wantedFor_ = q(storedForId_);
    // Selected now if already listed, otherwise by employeesRead at the end of the read; an id
    // nobody has leaves no choice.
    if (!box("CBRESERVEDFOR")->selectValue(q(storedForId_))) box("CBRESERVEDFOR")->clearSelection();
    control<QLineEdit>(QStringLiteral("MUPDATEDDATE"))->setText(q(DTOC(b.UPDATED())));
    showName("MUPDATEDBY", b.UPDATED_BY());
    start_->showStored(b.STARTTIME());
    end_->showStored(b.ENDTIME());
    // A booking among the deleted items is only shown: Save is hidden and readOnly_ makes it do
    // nothing, and the update fields are labelled as deletion.
    if (b.RES_ID() == data::DeletedItemsId) {
        readOnly_ = true;
        control<QPushButton>(QStringLiteral("BUTTON_CANCEL"))->setText(QStringLiteral("Continue"));
        control<QLabel>(QStringLiteral("TXTUPDATEDDATE"))->setText(QStringLiteral("Deleted Date:"));
        control<QLabel>(QStringLiteral("TXTUPDATEDBY"))->setText(QStringLiteral("Deleted By:"));
        control(QStringLiteral("BUTTON_SAVE"))->hide();
    }
}

// A Reserved For pick stops later reads from replacing the choice. A pick in a start time or
// duration list recomputes the end; the end lists do not.
void BOOKINGFORM::listBoxSelect(QWidget* list) {
    if (list == box("CBRESERVEDFOR")) forChosen_ = true;
    for (const char* name : {"LBHOUR", "LBMIN", "LBAMPM", "LBDURHOUR", "LBDURMIN"})
        if (list == control(QString::fromLatin1(name))) {
            DURATIONTOENDBOOKING();
            return;
        }
}

void BOOKINGFORM::DURATIONTOENDBOOKING() {
    // An unselected list gives an empty text. When durationToEnd finds no end, the end date and
    // time stay as they were.
    const auto text = [](window::ComboBox* b) {
        return b->currentIndex() < 0 ? std::string() : b->currentText().toStdString();
    };
    const auto end =
        durationToEnd(startDate(), start_->texts(), text(box("LBDURHOUR")), text(box("LBDURMIN")), display_);
    if (!end) return;
    setEndDate(end->date);
    end_->show(end->boxes);
}

// With nothing chosen, or the blank entry, there is nothing to check and the result is Same.
// Otherwise seekPickedRow compares the row of that id with the shown name and may set *refusal.
PickedRow BOOKINGFORM::reservedForAsListed(data::EMPSERVER& employees, std::string* refusal) {
    window::ComboBox* reservedFor = box("CBRESERVEDFOR");
    const QVariant forId = reservedFor->value();
    if (!forId.isValid() || trim(forId.toString().toStdString()).empty()) return PickedRow::Same;
    return seekPickedRow(employees, forId.toString().toStdString(), reservedFor->currentText(), refusal);
}

// Every check runs before any lock: dates, times, the signed-in user and the picked employee. Then
// a new row, or the locked existing one, is filled and committed.
void BOOKINGFORM::BUTTON_SAVE() {
    // Not with the picker half read: its choice may not be the person wanted yet.
    if (readOnly_ || !ODBBOOKINGSSERVER_ || filling()) return;
    if (refuseWhatIsNotADate(this)) return;
    data::BOOKINGSSERVER& b = *ODBBOOKINGSSERVER_;
    const std::string startText = startTimeText(start_->texts(), display_);
    const std::string endText = endTimeText(end_->texts(), display_);
    // Example: on the same day, start 10:00 and end 09:00 gives timesText; a start on the 5th and
    // an end on the 4th gives datesText.
    if (endsBeforeStart(startDate(), startText, endDate(), endText)) {
        ERROR(this, startDate() == endDate() ? timesText() : datesText());
        return;
    }
    // Booked in the user's name only while the id is still the user's, and for the employee the
    // list showed only while that row still carries the name.
    std::string me;
    {
        // A table of its own for the two checks, closed at the end of this block on every path.
        data::EMPSERVER employees;
        me = signedInUserId(this, &employees);
        if (me.empty()) return;
        std::string refusal;
        if (const PickedRow picked = reservedForAsListed(employees, &refusal); picked != PickedRow::Same) {
            (void)employees.CLOSE(); // only read
            NOTICE(this, pickedRowText(picked, refusal));
            // The list is read again with no one wanted, so the user picks afresh instead of
            // keeping a stale choice or getting their own row.
            forChosen_ = false;
            userWanted_ = false;
            wantedFor_ = QVariant();
            readReservedFor();
            return;
        }
        (void)employees.CLOSE(); // only read
    }
    // A new booking takes a fresh B_ID under B_ID order, and the caller's order comes back on both
    // paths.
    if (ADDMODE_) {
        const int order = b.INDEXORD();
        b.SETORDER(std::string("B_ID"));
        // The id is chosen and the row appended under the table's id lock.
        data::NewIdError why = data::NewIdError::None;
        data::WriteFailure failure;
        // The wait feedback lasts only as long as the id is being taken.
        const std::string id = [&] {
            IdLockWaitFeedback waiting;
            return data::appendWithNewId(b, data::IdRule::Padded, "B_ID", &why, &failure);
        }();
        // With no id, a write failure is told with its cause; otherwise the id ran out or the
        // append was refused.
        if (id.empty()) {
            b.SETORDER(order);
            if (failure)
                tellNotSaved(this, notSavedWhat(), failure);
            else
                ERROR(this, why == data::NewIdError::NoFreeId ? noFreeIdText() : appendFailedText());
            return;
        }
        // Only an add sets the resource and the booker; an edit keeps the stored ones.
        b.RES_ID(BOOKINGRESID_);
        b.BY_NAMEID(me);
        b.SETORDER(order);
    } else {
        // Back to the row the form was opened on; it must still be a booking of a resource.
        const auto gone = [&] {
            return !b.GOTO(recno_) || b.RECNO() != recno_ || b.EOF_() || b.DELETED() ||
                   b.B_ID() != bookingId_ || b.RES_ID() == data::DeletedItemsId;
        };
        if (gone()) {
            NOTICE(this, goneText());
            endDialog(0);
            return;
        }
        if (!b.RLOCK()) {
            ERROR(this, textWithCause(lockFailedText(), data::lockRefusalOf(b)));
            return;
        }
        // Checked again under the lock, since the row may have changed between the first check and
        // the lock; the first check avoids locking a row that is already gone.
        if (gone()) {
            (void)b.UNLOCK(); // nothing was changed under the lock
            NOTICE(this, goneText());
            endDialog(0);
            return;
        }
    }
    b.STARTDATE(startDate());
    b.STARTTIME(startText);
    b.ENDDATE(endDate());
    b.ENDTIME(endText);
    const CodePage cp = table::codePageOf(b);
    b.B_TITLE(window::tableText(control<QLineEdit>(QStringLiteral("MBOOKINGTITLE"))->text(), cp, Trim::Both));
    // A picked entry, the blank one included, writes its value; with no selection an add writes a
    // single blank.
    const QVariant forId = box("CBRESERVEDFOR")->value();
    // Nothing chosen: an edit keeps the stored id, which no employee carries now.
    b.FOR_NAMEID(forId.isValid() ? forId.toString().toStdString()
                                 : (ADDMODE_ ? std::string(" ") : storedForId_));
    b.UPDATED(today());
    b.UPDATED_BY(me);
    // Line breaks as CR LF, as other programs on the folder show them.
    const auto notes = data::splitNotes(window::tableText(
        control<window::MultiLineEdit>(QStringLiteral("MNOTES"))->storedText(), cp, Trim::None));
    b.B_NOTES1(notes.first);
    b.B_NOTES2(notes.second);
    const data::WriteFailure failure = data::commitOf(b);
    if (failure) {
        // A new booking's row goes again (where that is refused too it stays without a
        // resource, which no list shows); an edited one shows what is on file again.
        if (ADDMODE_) [[maybe_unused]]
            const data::WriteFailure left = data::deleteOf(b);
        else
            b.GOTO(recno_);
    }
    (void)b.UNLOCK(); // the commits above wrote the row or said why not
    if (failure) {
        // The dialog stays with what the user typed, for another try.
        tellNotSaved(this, notSavedWhat(), failure);
        return;
    }
    // Only a committed save closes with 1; every other exit either returns or ends with 0.
    endDialog(1);
}

void BOOKINGFORM::BUTTON_CANCEL() {
    // Writes nothing; on a deleted booking this is the Continue button.
    endDialog(0);
}

} // namespace tp::booking
