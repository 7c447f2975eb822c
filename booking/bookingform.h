#pragma once
// The booking form: a new booking of one resource, or an existing booking read or changed.
// It works on the explorer's open booking table; a save appends a new row, or changes the row
// under a record lock. A booking in the "Deleted Items" folder opens read-only.
//
// The "reserved for" picker is read from the employee table a few rows at a time from the event
// loop (two thousand employees take seconds on a slow file server); Save waits until it is
// whole, so that the person it names is the one the booking was opened with or the user chose.
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/session.h"
#include "frame/timeboxes.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

class QLineEdit;

namespace tp {
class ListReader;
namespace data {
class BOOKINGSSERVER;
class EMPSERVER;
} // namespace data
namespace window {
class ComboBox;
}
} // namespace tp

namespace tp::booking {

class BOOKINGFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit BOOKINGFORM_(QWidget* owner);
};

class BOOKINGFORM : public BOOKINGFORM_ {
    Q_OBJECT
public:
    explicit BOOKINGFORM(QWidget* owner);
    ~BOOKINGFORM() override;

    static QString datesText();
    // The same day, the end time before the start time.
    static QString timesText();
    static QString noFreeIdText();
    static QString appendFailedText();
    // What a refused save names as not saved (the cause follows it).
    static QString notSavedWhat();
    static QString lockFailedText();
    static QString goneText();

    // Prepares a new booking of a resource (its id as stored and its name as shown).
    BOOKINGFORM& ADDBOOKING(data::BOOKINGSSERVER* server, const std::string& resId, const QString& resText);
    // Prepares the booking of that id; when it is gone the form says so and ends.
    BOOKINGFORM& EDITBOOKING(data::BOOKINGSSERVER* server, const std::string& bookingId);

    bool ADDMODE() const { return ADDMODE_; }
    bool readOnly() const { return readOnly_; }
    const std::string& BOOKINGRESID() const { return BOOKINGRESID_; }
    const std::string& THISUSER() const { return THISUSER_; }
    // Whether the "reserved for" picker is still being read.
    bool filling() const;
    TimeDisplay display() const { return display_; }

    TimeBoxes& startBoxes() { return *start_; }
    TimeBoxes& endBoxes() { return *end_; }
    Date startDate() const;
    Date endDate() const;
    void setStartDate(const Date& d);
    void setEndDate(const Date& d);

    void DURATIONTOENDBOOKING();

public slots:
    void BUTTON_SAVE();
    void BUTTON_CANCEL();

protected:
    void listBoxSelect(QWidget* list) override;
    void closing() override;

private:
    // The picker is whole: the employee wanted goes on view (unless the user chose another)
    // and the form may be saved.
    void employeesRead();
    // Fills the "Reserved For" picker anew, in steps.
    void readReservedFor();
    // Whether the employee chosen under "Reserved For" still carries, at that id, the name listed
    // (Same when nobody is chosen).
    PickedRow reservedForAsListed(data::EMPSERVER& employees, std::string* refusal);
    // The signed-in user as the picker's reading found their row: "Reserved By" of a new booking,
    // and, until something else is wanted, the one chosen for.
    void takeUser(const SignedInUser& me);
    void GATHER();
    // Shows in the edit the name of the employee of that id, as the picker lists it; while the
    // picker fills, as soon as that employee is read (empty when none has the id).
    void showName(const char* edit, const std::string& nameId);
    window::ComboBox* box(const char* name) const;

    std::string BOOKINGRESID_;
    bool ADDMODE_ = false;
    data::BOOKINGSSERVER* ODBBOOKINGSSERVER_ = nullptr;
    // The code page of the employee table's text, THISUSER_ among it.
    CodePage employeesCp_ = CodePage::CP437;
    std::string THISUSER_;
    TimeDisplay display_;
    std::unique_ptr<TimeBoxes> start_;
    std::unique_ptr<TimeBoxes> end_;
    // The edited row: its record number and id, and its stored "Reserved For" id (kept when
    // no employee has it).
    long recno_ = 0;
    std::string bookingId_;
    std::string storedForId_;
    bool readOnly_ = false;
    // Reads the picker; the id to show chosen in it once read, and whether the user has
    // chosen there already.
    std::unique_ptr<ListReader> employees_;
    QVariant wantedFor_;
    bool forChosen_ = false;
    // Whether the one wanted there is the user, once the reading has found them.
    bool userWanted_ = false;
    // The edits still waiting for the name of an employee, with the id.
    std::vector<std::pair<QLineEdit*, QString>> namesWanted_;
};

} // namespace tp::booking
