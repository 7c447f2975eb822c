// The booking form on a built data folder: a new booking's fields, notes split and joined
// again, the end that may not come before the start, the read-only "Deleted Items" booking,
// refused locks, and a booking removed or moved by another workstation while the form is open.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "booking/bookingform.h"
#include "data/conventions.h"
#include "frame/writefailure.h"
#include "platform/window/controls.h"
#include "tests/booking/bookingfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/signedin.h"
#include "tests/support/slowfiles.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::booking;
using tp::test::BookingTest;
using tp::test::Today;

namespace {

// The form reads its "reserved for" picker from the event loop: true once it is whole.
bool pickerRead(const BOOKINGFORM& f, int timeoutMs = 5000) {
    return tp::test::waitUntil([&] { return !f.filling(); }, timeoutMs);
}

class BookingFormTest : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        folder.addRows("EMPSERVER", {{{"NAME_ID", std::string("1001")}, {"NAME", std::string("Ann Able")}},
                                     {{"NAME_ID", std::string("1002")}, {"NAME", std::string("Bob Baker")}}});
        EXPECT_TRUE(tp::test::logInFromRow("1001", ""));
        loginSession().SecurityLevel = "1";
    }
    static void choose(BOOKINGFORM& f, const char* box, const char* text) {
        auto* b = f.control<window::ComboBox>(QString::fromLatin1(box));
        ASSERT_TRUE(b->selectText(QString::fromLatin1(text))) << box << " has no " << text;
        emit b->activated(b->currentIndex());
    }
    static void type(BOOKINGFORM& f, const char* name, const QString& text) {
        tp::test::typeText(f, QString::fromLatin1(name), text);
    }
    // The one booking row, or the row of an id.
    static bool seek(data::BOOKINGSSERVER& b, const char* id) {
        b.SETORDER(std::string("B_ID"));
        return b.SEEK(table::Value(std::string(id)));
    }
};

TEST_F(BookingFormTest, ANewBookingIsWrittenWithItsNotesSplitAndComesBackWhole) {
    data::BOOKINGSSERVER server;
    // Character 254 of the notes is a blank: the split keeps it.
    const QString notes =
        QString(253, QLatin1Char('a')) + QStringLiteral(" ") + QString(346, QLatin1Char('b'));
    {
        BOOKINGFORM f(nullptr);
        ASSERT_TRUE(pickerRead(f));
        f.ADDBOOKING(&server, "    4", QStringLiteral("Room 1"));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Resource Booking - Room 1"));
        EXPECT_EQ(f.control<QLineEdit>(QStringLiteral("MRESERVEDBY"))->text(), QStringLiteral("Ann Able"));
        EXPECT_EQ(f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"))->currentText(),
                  QStringLiteral("Ann Able"));
        type(f, "MBOOKINGTITLE", QStringLiteral("  Board meeting  "));
        type(f, "MNOTES", notes);
        choose(f, "LBHOUR", "9 ");
        choose(f, "LBMIN", "30");
        choose(f, "LBAMPM", "AM");
        choose(f, "LBDURHOUR", "2 ");
        choose(f, "LBDURMIN", "45");
        EXPECT_EQ(f.endBoxes().texts(), (tp::TimeBoxTexts{"12", "15", "PM"}));
        choose(f, "CBRESERVEDFOR", "Bob Baker");
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
        EXPECT_EQ(boxes.count(), 0u);
    }
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(server.RES_ID(), "    4");
    EXPECT_EQ(server.BY_NAMEID(), "1001");
    EXPECT_EQ(server.UPDATED_BY(), "1001");
    EXPECT_EQ(server.UPDATED(), Today);
    EXPECT_EQ(server.FOR_NAMEID(), "1002");
    EXPECT_EQ(server.STARTDATE(), Today);
    EXPECT_EQ(server.STARTTIME(), "09:30");
    EXPECT_EQ(server.ENDTIME(), "12:15");
    EXPECT_EQ(trimRight(server.B_TITLE()), "Board meeting");
    EXPECT_EQ(server.B_NOTES1(), std::string(253, 'a') + " ");
    EXPECT_EQ(server.B_NOTES2(), std::string(254, 'b'));
    EXPECT_TRUE(server.RLOCK()) << "the new row is unlocked";
    EXPECT_TRUE(server.UNLOCK());

    BOOKINGFORM again(nullptr);

    ASSERT_TRUE(pickerRead(again));
    again.EDITBOOKING(&server, "    1");
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Edit Booking "));
    EXPECT_EQ(again.control<window::MultiLineEdit>(QStringLiteral("MNOTES"))->text(), notes.left(508));
    EXPECT_EQ(again.startBoxes().texts(), (tp::TimeBoxTexts{"9 ", "30", "AM"}));
    EXPECT_EQ(again.control<QLineEdit>(QStringLiteral("MUPDATEDBY"))->text(), QStringLiteral("Ann Able"));
}

// Another program renumbers employees while the form is open. Reserved for Bob whose id now
// names Cal: nothing is saved, the form says so and reads the picker again, and Bob chosen again
// is booked at his new id. Booked by the user whose id now names Bob and who was renamed too:
// nothing is saved, in nobody's name.
TEST_F(BookingFormTest, ABookingIsSavedOnlyForAndByTheEmployeesAsListed) {
    const long cal =
        folder.addRow("EMPSERVER", {{"NAME_ID", std::string("1003")}, {"NAME", std::string("Cal Cole")}});
    const auto setId = [](long recno, const char* id) {
        tp::test::changeElsewhere<data::EMPSERVER>(recno,
                                                   [id](data::EMPSERVER& e) { e.NAME_ID(std::string(id)); });
    };
    data::BOOKINGSSERVER server;
    {
        BOOKINGFORM f(nullptr);
        ASSERT_TRUE(pickerRead(f));
        f.ADDBOOKING(&server, "    4", QStringLiteral("Room 1"));
        choose(f, "CBRESERVEDFOR", "Bob Baker");
        setId(2, "1102"); // Bob, the fixture's second row
        setId(cal, "1002");
        f.BUTTON_SAVE();
        EXPECT_FALSE(f.isClosed());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, pickedRowText(PickedRow::SomeoneElse));
        EXPECT_EQ(server.LASTREC(), 0) << "a booking was added";
        ASSERT_TRUE(pickerRead(f));
        choose(f, "CBRESERVEDFOR", "Bob Baker");
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
        EXPECT_EQ(boxes.count(), 1u);
    }
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(server.FOR_NAMEID(), "1102");
    EXPECT_EQ(server.BY_NAMEID(), "1001");

    // The user: Ann's id goes to Bob, and Ann is renamed.
    BOOKINGFORM f(nullptr);
    ASSERT_TRUE(pickerRead(f));
    f.ADDBOOKING(&server, "    4", QStringLiteral("Room 1"));
    tp::test::changeElsewhere<data::EMPSERVER>(1, [](data::EMPSERVER& e) {
        e.NAME_ID(std::string("1101"));
        e.NAME(std::string("Ann Bell"));
    });
    setId(2, "1001");
    boxes.clear();
    f.BUTTON_SAVE();
    EXPECT_FALSE(f.isClosed());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, ownRowLostText());
    EXPECT_EQ(server.LASTREC(), 1) << "a booking was added in someone else's name";
}

TEST_F(BookingFormTest, AnEndBeforeTheStartIsRefusedAndTheFormStaysOpen) {
    data::BOOKINGSSERVER server;
    BOOKINGFORM f(nullptr);
    ASSERT_TRUE(pickerRead(f));
    f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
    choose(f, "LBHOUR", "2 ");
    choose(f, "LBMIN", "00");
    choose(f, "LBAMPM", "PM");
    choose(f, "LBENDHOUR", "1 ");
    choose(f, "LBENDMIN", "55");
    choose(f, "LBENDAMPM", "PM");
    f.BUTTON_SAVE();
    // One day: the times are at fault, not the dates.
    EXPECT_EQ(boxes.last().text, BOOKINGFORM::timesText());
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("End Time must be after the Start Time. Please correct times before saving."));
    EXPECT_FALSE(f.isClosed());
    f.setStartDate(Today + 1);
    choose(f, "LBENDHOUR", "3 ");
    f.BUTTON_SAVE();
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, BOOKINGFORM::datesText());
    EXPECT_FALSE(f.isClosed());
    f.setStartDate(Today);
    f.BUTTON_SAVE();
    EXPECT_TRUE(f.isClosed());
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(server.STARTTIME(), "14:00");
    EXPECT_EQ(server.ENDTIME(), "15:55");
}

TEST_F(BookingFormTest, PastTheLastIdANewBookingIsRefusedAsSuch) {
    folder.addRow("BOOKINGSSERVER", booking("99999", "    1", Today, "09:00", Today, "10:00", "Last"));
    data::BOOKINGSSERVER server;
    BOOKINGFORM f(nullptr);
    ASSERT_TRUE(pickerRead(f));
    f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
    f.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("No more booking numbers are free."));
    EXPECT_FALSE(f.isClosed());
    EXPECT_EQ(live<data::BOOKINGSSERVER>("B_ID", "B_TITLE").size(), 1u);
}

TEST_F(BookingFormTest, TwentyFourHourModeOffersTheMidnightHour) {
    programOptions().TimeFormat = "24HOUR";
    folder.addRow("BOOKINGSSERVER",
                  booking("    1", "    1", Today, "00:15", Today, "00:45", "Night", "9999"));
    data::BOOKINGSSERVER server;
    BOOKINGFORM f(nullptr);
    ASSERT_TRUE(pickerRead(f));
    f.EDITBOOKING(&server, "    1");
    EXPECT_FALSE(f.control(QStringLiteral("LBAMPM"))->isVisibleTo(&f));
    EXPECT_EQ(f.startBoxes().texts().hour, "0 ");
    EXPECT_EQ(f.endBoxes().texts(), (tp::TimeBoxTexts{"0 ", "45", ""}));
    EXPECT_EQ(f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"))->currentIndex(), -1);
    f.BUTTON_SAVE();
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(server.STARTTIME(), "00:15");
    EXPECT_EQ(server.ENDTIME(), "00:45");
    EXPECT_EQ(server.FOR_NAMEID(), "9999") << "an id no employee has is kept";
}

TEST_F(BookingFormTest, ADeletedItemsBookingOpensReadOnly) {
    folder.addRow("BOOKINGSSERVER", booking("    1", "99999", Today, "09:00", Today, "10:00", "Room 1: Old"));
    data::BOOKINGSSERVER server;
    BOOKINGFORM f(nullptr);
    ASSERT_TRUE(pickerRead(f));
    f.EDITBOOKING(&server, "    1");
    EXPECT_TRUE(f.readOnly());
    EXPECT_FALSE(f.control(QStringLiteral("BUTTON_SAVE"))->isVisibleTo(&f));
    EXPECT_EQ(f.control<QPushButton>(QStringLiteral("BUTTON_CANCEL"))->text(), QStringLiteral("Continue"));
    EXPECT_EQ(f.control<QLabel>(QStringLiteral("TXTUPDATEDDATE"))->text(), QStringLiteral("Deleted Date:"));
    EXPECT_EQ(f.control<QLabel>(QStringLiteral("TXTUPDATEDBY"))->text(), QStringLiteral("Deleted By:"));
    type(f, "MBOOKINGTITLE", QStringLiteral("changed"));
    f.BUTTON_SAVE();
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(trimRight(server.B_TITLE()), "Room 1: Old");
}

TEST_F(BookingFormTest, ALockedRowKeepsTheFormOpenAndAGoneRowWritesNothing) {
    folder.addRows("BOOKINGSSERVER", {booking("    1", "    1", Today, "09:00", Today, "10:00", "First"),
                                      booking("    2", "    1", Today, "11:00", Today, "12:00", "Second")});
    data::BOOKINGSSERVER server;
    data::BOOKINGSSERVER other;
    {
        BOOKINGFORM f(nullptr);
        ASSERT_TRUE(pickerRead(f));
        f.EDITBOOKING(&server, "    1");
        ASSERT_TRUE(seek(other, "    1"));
        ASSERT_TRUE(other.RLOCK());
        type(f, "MBOOKINGTITLE", QStringLiteral("Changed"));
        f.BUTTON_SAVE();
        EXPECT_TRUE(
            tp::test::namesHeldLock(boxes.last().text, BOOKINGFORM::lockFailedText(), other.table().path()));
        EXPECT_FALSE(f.isClosed());
        EXPECT_TRUE(other.UNLOCK());
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
    }
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(trimRight(server.B_TITLE()), "Changed");

    // Moved to "Deleted Items" and deleted by another workstation while the forms are open.
    BOOKINGFORM moved(nullptr);
    ASSERT_TRUE(pickerRead(moved));
    moved.EDITBOOKING(&server, "    1");
    BOOKINGFORM deleted(nullptr);
    ASSERT_TRUE(pickerRead(deleted));
    data::BOOKINGSSERVER server2;
    deleted.EDITBOOKING(&server2, "    2");
    ASSERT_TRUE(seek(other, "    1"));
    ASSERT_TRUE(other.RLOCK());
    other.RES_ID(std::string("99999"));
    other.B_TITLE(std::string("Room 1: Changed"));
    EXPECT_TRUE(other.COMMIT());
    EXPECT_TRUE(other.UNLOCK());
    ASSERT_TRUE(seek(other, "    2"));
    ASSERT_TRUE(other.RLOCK());
    EXPECT_TRUE(other.DELETE());
    EXPECT_TRUE(other.COMMIT());
    EXPECT_TRUE(other.UNLOCK());
    for (BOOKINGFORM* f : {&moved, &deleted}) {
        boxes.clear();
        type(*f, "MBOOKINGTITLE", QStringLiteral("Overwritten"));
        f->BUTTON_SAVE();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, QStringLiteral("This booking no longer exists."));
        EXPECT_TRUE(f->isClosed());
    }
    EXPECT_EQ(live<data::BOOKINGSSERVER>("RES_ID", "B_TITLE"),
              std::vector<std::string>{"99999|Room 1: Changed"});

    // Gone before the form opens: said at once, and nothing can be saved.
    boxes.clear();
    BOOKINGFORM gone(nullptr);
    ASSERT_TRUE(pickerRead(gone));
    gone.EDITBOOKING(&server, "    2");
    EXPECT_EQ(boxes.last().text, BOOKINGFORM::goneText());
    EXPECT_TRUE(gone.isClosed());
    EXPECT_FALSE(gone.ADDMODE());
}

// A new booking and an edit that the table refuses (every write failing, as on a full disk;
// another program holding the index past the wait, which stops a new booking's keys): nothing
// new on file, the edited booking as it was, one box naming the cause, and the form stays open
// with what was typed; Save then goes through once the table takes changes again.
TEST_F(BookingFormTest, ASaveTheTableRefusesKeepsTheFormOpenAndNamesTheCause) {
    using tp::test::WriteFault;
    folder.addRows("BOOKINGSSERVER", {booking("    1", "    1", Today, "09:00", Today, "10:00", "First")});
    const struct {
        WriteFault fault;
        bool adding;
    } cases[] = {
        {WriteFault::WritesFail, true}, {WriteFault::WritesFail, false}, {WriteFault::LockHeld, true}};
    int titled = 0; // the bookings saved under the title so far
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(tp::test::faultName(c.fault)) + (c.adding ? ", new" : ", edit"));
        data::BOOKINGSSERVER server;
        const std::string path = server.table().path();
        const std::vector<std::string> before = live<data::BOOKINGSSERVER>("RES_ID", "B_TITLE");
        BOOKINGFORM f(nullptr);
        ASSERT_TRUE(pickerRead(f));
        if (c.adding)
            f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
        else
            f.EDITBOOKING(&server, "    1");
        const QString title = QStringLiteral("Saved %1").arg(++titled);
        type(f, "MBOOKINGTITLE", title);
        boxes.clear();
        {
            tp::test::WriteFaultOn on(c.fault, path);
            f.BUTTON_SAVE();
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  notSavedText(BOOKINGFORM::notSavedWhat(), {tp::test::causeOf(c.fault), path, {}}));
        EXPECT_FALSE(f.isClosed());
        EXPECT_EQ(f.control<QLineEdit>(QStringLiteral("MBOOKINGTITLE"))->text(), title);
        EXPECT_EQ(live<data::BOOKINGSSERVER>("RES_ID", "B_TITLE"), before);
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
        const std::vector<std::string> after = live<data::BOOKINGSSERVER>("RES_ID", "B_TITLE");
        EXPECT_EQ(after.size(), before.size() + (c.adding ? 1 : 0));
        EXPECT_NE(std::find(after.begin(), after.end(), "    1|" + title.toStdString()), after.end());
    }
}

// On a slow file server the form opens at once and reads its "reserved for" picker in steps,
// never holding the event loop for long. Save waits for the whole picker (a save asked for
// before writes nothing), and the person the booking is for, or the user on a new one, is the
// one chosen once it is whole, wherever the name sorts.
TEST_F(BookingFormTest, OnASlowFileServerThePickerIsReadInStepsAndSaveWaitsForIt) {
    constexpr int kMany = 300;
    std::vector<tp::test::Row> many;
    std::vector<QString> names{" ", "Ann Able", "Bob Baker"};
    for (int i = 0; i < kMany; ++i) {
        const int n = (i * 7) % kMany;
        many.push_back({{"NAME_ID", std::to_string(2000 + n)},
                        {"NAME", QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')).toStdString()}});
    }
    for (int n = 0; n < kMany; ++n)
        names.push_back(QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')));
    folder.addRows("EMPSERVER", many);
    folder.addRow("BOOKINGSSERVER",
                  booking("    1", "    1", Today, "09:00", Today, "10:00", "Late name", "2299"));
    const auto entries = [](BOOKINGFORM& f) {
        auto* picker = f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"));
        std::vector<QString> out;
        for (int i = 0; i < picker->count(); ++i)
            out.push_back(picker->itemText(i));
        return out;
    };
    data::BOOKINGSSERVER server;
    {
        tp::test::SlowFileServer slow(20);
        BOOKINGFORM f(nullptr);
        f.EDITBOOKING(&server, "    1");
        auto* picker = f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"));
        ASSERT_TRUE(f.filling());
        EXPECT_EQ(picker->cursor().shape(), Qt::BusyCursor);
        EXPECT_FALSE(f.control(QStringLiteral("BUTTON_SAVE"))->isEnabled());
        type(f, "MBOOKINGTITLE", QStringLiteral("Changed"));
        f.BUTTON_SAVE();
        EXPECT_FALSE(f.isClosed());
        ASSERT_TRUE(seek(server, "    1"));
        EXPECT_EQ(trimRight(server.B_TITLE()), "Late name");

        ASSERT_TRUE(pickerRead(f, 60000));
        EXPECT_EQ(entries(f), names);
        EXPECT_EQ(picker->currentText(), QStringLiteral("Zed 299"));
        EXPECT_NE(picker->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(f.control(QStringLiteral("BUTTON_SAVE"))->isEnabled());
        EXPECT_LE(slow.longestStopMs(), 500) << "over " << slow.calls() << " calls";
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
    }
    ASSERT_TRUE(seek(server, "    1"));
    EXPECT_EQ(trimRight(server.B_TITLE()), "Changed");
    EXPECT_EQ(server.FOR_NAMEID(), "2299");

    // A new booking by a user whose name is read late: by and for the user.
    EXPECT_TRUE(tp::test::logInFromRow("2150", ""));
    {
        tp::test::SlowFileServer slow(20);
        BOOKINGFORM f(nullptr);
        f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
        ASSERT_TRUE(f.filling());
        ASSERT_TRUE(pickerRead(f, 60000));
        EXPECT_EQ(f.control<QLineEdit>(QStringLiteral("MRESERVEDBY"))->text(), QStringLiteral("Zed 150"));
        EXPECT_EQ(f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"))->currentText(),
                  QStringLiteral("Zed 150"));
        EXPECT_LE(slow.longestStopMs(), 500) << "over " << slow.calls() << " calls";
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
    }
    ASSERT_TRUE(seek(server, "    2"));
    EXPECT_EQ(server.BY_NAMEID(), "2150");
    EXPECT_EQ(server.FOR_NAMEID(), "2150");

    // Someone the user chooses while the picker fills stays chosen when the user's own name
    // comes.
    {
        tp::test::SlowFileServer slow(20);
        BOOKINGFORM f(nullptr);
        f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
        auto* picker = f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"));
        ASSERT_TRUE(tp::test::waitUntil([&] { return picker->count() > 3 || !f.filling(); }, 60000));
        ASSERT_TRUE(f.filling());
        choose(f, "CBRESERVEDFOR", "Bob Baker");
        ASSERT_TRUE(pickerRead(f, 60000));
        EXPECT_EQ(picker->currentText(), QStringLiteral("Bob Baker"));
        f.BUTTON_SAVE();
        EXPECT_TRUE(f.isClosed());
    }
    ASSERT_TRUE(seek(server, "    3"));
    EXPECT_EQ(server.BY_NAMEID(), "2150");
    EXPECT_EQ(server.FOR_NAMEID(), "1002");
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
