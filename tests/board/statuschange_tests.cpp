#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "board/statuschange.h"
#include "data/tables.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/file.h"
#include "resources/icons/icons.h"
#include "tests/board/signinfixture.h"
#include "tests/support/writefaults.h"

using namespace tp;
using tp::board::StatusChange;
using tp::board::StatusChangeInput;
using tp::board::StatusChangeOutcome;

namespace {

class StatusChangeTest : public tp::test::SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        table_ = std::make_unique<data::EMPSERVER>(); // once the data folder is in use
    }
    // Ann's row in an employee table of the test's own, in name order.
    long annsRow() {
        employees().SETORDER(std::string("NAME_ID"));
        employees().SEEK(table::Value("1001"));
        const long recno = employees().RECNO();
        employees().SETORDER(std::string("NAME"));
        employees().GOTOP();
        return recno;
    }
    StatusChangeInput input(long recno) {
        StatusChangeInput in;
        in.recordNumber = recno;
        in.status = "C ";
        in.returnTime = "15:30";
        in.returnDate = Date::fromYmd(2026, 3, 14);
        in.comments = "lunch";
        in.author = "1002";
        return in;
    }
    data::EMPSERVER& employees() { return *table_; }
    std::unique_ptr<data::EMPSERVER> table_;
};

TEST_F(StatusChangeTest, TheBoardsVariantWritesTheRowBeforeTheHistoryAndKeepsTheCallersPosition) {
    const long recno = annsRow();
    StatusChangeInput in = input(recno);
    in.historyUnderRowLock = false;
    EXPECT_EQ(StatusChange(nullptr, employees(), in), StatusChangeOutcome::Written);
    // The caller's table goes back to its order; its row is the changed one.
    EXPECT_EQ(employees().INDEXORD(), employees().table().orderPos("NAME"));
    EXPECT_EQ(employees().RECNO(), recno);
    EXPECT_EQ(employees().STATUS_(), "C ");
    EXPECT_EQ(stored("1001").status, "C ");
    EXPECT_EQ(stored("1001").changedBy, "1002");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().front().changedBy, "1002");
    EXPECT_TRUE(employees().table().lockedRecords().empty());
    EXPECT_EQ(boxes.count(), 0u);
}

// No row, or a row that another workstation deleted after the caller read it (the board's
// quick and batch changes too): nothing is written, and the caller says what it means.
TEST_F(StatusChangeTest, NoRowOrARowDeletedElsewhereWritesNothing) {
    EXPECT_EQ(StatusChange(nullptr, employees(), input(99)), StatusChangeOutcome::NoRow);
    EXPECT_EQ(StatusChange(nullptr, employees(), input(0)), StatusChangeOutcome::NoRow);
    const long recno = annsRow();
    employees().GOTO(recno);
    tp::test::changeElsewhere<data::EMPSERVER>(recno, [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
    EXPECT_EQ(StatusChange(nullptr, employees(), input(recno)), StatusChangeOutcome::RowGone);
    employees().GOTO(recno);
    EXPECT_EQ(employees().STATUS_(), "A ");
    EXPECT_TRUE(employees().table().lockedRecords().empty());
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(boxes.count(), 0u);
}

// The caller's row given another id, or another name, by a second opening after the caller
// read it: the lock finds it is not the employee shown, and nothing is written.
TEST_F(StatusChangeTest, ARowThatIsNoLongerTheEmployeeShownWritesNothing) {
    const struct {
        const char* what;
        std::function<void(data::EMPSERVER&)> change;
    } cases[] = {
        {"renumbered", [](data::EMPSERVER& e) { e.NAME_ID(std::string("1101")); }},
        {"renamed", [](data::EMPSERVER& e) { e.NAME(std::string("Olaf Olsen")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long recno = annsRow();
        employees().GOTO(recno);
        StatusChangeInput in = input(recno);
        in.nameId = trim(employees().NAME_ID());
        in.name = trim(employees().NAME());
        const std::string before = employees().STATUS_();
        tp::test::changeElsewhere<data::EMPSERVER>(recno, c.change);
        EXPECT_EQ(StatusChange(nullptr, employees(), in), StatusChangeOutcome::RowGone);
        employees().GOTO(recno);
        EXPECT_EQ(employees().STATUS_(), before);
        EXPECT_TRUE(employees().table().lockedRecords().empty());
        EXPECT_TRUE(history().empty());
        tp::test::changeElsewhere<data::EMPSERVER>(recno, [](data::EMPSERVER& e) {
            e.NAME_ID(std::string("1001"));
            e.NAME(std::string("Ann Able"));
        });
    }
    // Unchanged, the same call writes.
    const long recno = annsRow();
    StatusChangeInput in = input(recno);
    in.nameId = "1001";
    in.name = "Ann Able";
    EXPECT_EQ(StatusChange(nullptr, employees(), in), StatusChangeOutcome::Written);
    EXPECT_EQ(stored("1001").status, "C ");
}

// The file server refuses every flush, once the rows' writes went through: the change is in the
// files. It is written, not "not saved" (the user would sign in or out again, and the log would
// get two rows): the history row follows it, and one box, shown once no lock is held, says that
// the disk did not confirm the change and that it is not to be made again. In both variants.
TEST_F(StatusChangeTest, ARefusedFlushLeavesTheChangeWrittenWithItsHistoryRow) {
    installOpenErrorHandler();                // the program's notices
    table::tableSettings().hardCommit = true; // as in an office: a commit flushes
    struct Restore {
        ~Restore() {
            table::File::refuseFlushes(0, 0);
            table::tableSettings().hardCommit = false;
            removeOpenErrorHandler();
        }
    } restore;
    for (const bool historyUnderRowLock : {true, false}) {
        SCOPED_TRACE(historyUnderRowLock ? "the sign in/out dialog's" : "the board's");
        boxes.clear();
        const size_t logged = history().size();
        const long recno = annsRow();
        StatusChangeInput in = input(recno);
        in.nameId = "1001";
        in.name = "Ann Able";
        in.status = historyUnderRowLock ? "C " : "D ";
        in.historyUnderRowLock = historyUnderRowLock;
        data::WriteFailure failure;
        table::File::refuseFlushes(1, 1000000);
        const StatusChangeOutcome outcome = StatusChange(&mainWindow, employees(), in, &failure);
        const long refused = table::File::flushesRefused();
        table::File::refuseFlushes(0, 0);
        EXPECT_GT(refused, 0);
        EXPECT_EQ(outcome, StatusChangeOutcome::Written);
        EXPECT_FALSE(failure) << failure.detail;
        EXPECT_EQ(stored("1001").status, in.status);
        EXPECT_EQ(history().size(), logged + 1);
        EXPECT_TRUE(employees().table().lockedRecords().empty());
        EXPECT_EQ(boxes.count(), 0u) << "a box while the change ran";
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        EXPECT_EQ(boxes.last().text,
                  unflushedText(data::fileFailure(employees().table().path(), EIO, std::strerror(EIO))));
    }
}

TEST_F(StatusChangeTest, TheIconOfAStatusComesFromTheStatusList) {
    EXPECT_TRUE(tp::test::sameIcon(board::statusIcon("A ")->icon(), INICON().icon()));
    EXPECT_TRUE(tp::test::sameIcon(board::statusIcon("C ")->icon(), LUNCHICON().icon()));
    // A code that is not a status (or only begins like one) is unknown.
    EXPECT_TRUE(tp::test::sameIcon(board::statusIcon("Z ")->icon(), UNKNOWNICON().icon()));
    EXPECT_TRUE(tp::test::sameIcon(board::statusIcon("C")->icon(), UNKNOWNICON().icon()));
}

} // namespace

// A change the table refuses: nothing is reported as written, the status on file and the history
// log stay as they were, nothing stays locked, and one box names the cause; in both variants (the
// sign in/out dialog's, with the history row under the employee row's lock, and the board's).
// Where only the history table refuses, the employee row stands and the box says that, and why.
// A named employee index refuses the change too: the status is a key of its STATUS tag.
struct StatusFaultCase {
    tp::test::WriteFault fault;
    const char* table; // the table the fault is made on
    StatusChangeOutcome outcome;
};

class StatusChangeFaultTest : public StatusChangeTest,
                              public ::testing::WithParamInterface<std::tuple<StatusFaultCase, bool>> {};

TEST_P(StatusChangeFaultTest, ARefusedWriteIsNotReportedAsDoneAndNamesItsCause) {
    const auto [c, historyUnderRowLock] = GetParam();
    SCOPED_TRACE(std::string(tp::test::faultName(c.fault)) + " on " + c.table);
    const long recno = annsRow();
    StatusChangeInput in = input(recno);
    in.nameId = "1001";
    in.name = "Ann Able";
    in.historyUnderRowLock = historyUnderRowLock;
    const tp::test::StoredStatus before = stored("1001");
    const std::string path = std::string(c.table) == "Emp" ? employees().table().path() : [] {
        data::HISTORY h;
        return h.table().path();
    }();
    data::WriteFailure failure;
    StatusChangeOutcome outcome;
    {
        tp::test::WriteFaultOn on(c.fault, path);
        outcome = StatusChange(&mainWindow, employees(), in, &failure);
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_TRUE(employees().table().lockedRecords().empty());
    EXPECT_TRUE(history().size() == (outcome == StatusChangeOutcome::Written ? 1u : 0u));
    employees().GOTO(recno);
    switch (outcome) {
    case StatusChangeOutcome::NotSaved: {
        EXPECT_FALSE(board::wasWritten(outcome));
        EXPECT_EQ(failure.cause, tp::test::causeOf(c.fault));
        const tp::test::StoredStatus after = stored("1001");
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.comments, before.comments);
        EXPECT_EQ(after.changedBy, before.changedBy);
        // The caller's row shows what is on file, not what did not land.
        EXPECT_EQ(employees().STATUS_(), before.status);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        EXPECT_EQ(boxes.last().text, notSavedText(board::statusNotSavedWhat(QStringLiteral("Ann Able")),
                                                  {tp::test::causeOf(c.fault), path, {}}));
        break;
    }
    case StatusChangeOutcome::WrittenWithoutHistory:
        EXPECT_EQ(stored("1001").status, "C ");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(failure.cause, tp::test::causeOf(c.fault));
        EXPECT_EQ(boxes.last().text, board::historyFailedText({tp::test::causeOf(c.fault), path, {}}));
        break;
    default:
        EXPECT_EQ(stored("1001").status, "C ");
        EXPECT_EQ(boxes.count(), 0u);
        break;
    }
}

using tp::test::WriteFault;
INSTANTIATE_TEST_SUITE_P(
    Faults, StatusChangeFaultTest,
    ::testing::Combine(
        ::testing::Values(
            StatusFaultCase{WriteFault::WritesFail, "Emp", StatusChangeOutcome::NotSaved},
            StatusFaultCase{WriteFault::LockHeld, "Emp", StatusChangeOutcome::NotSaved},
            StatusFaultCase{WriteFault::IndexNamed, "Emp", StatusChangeOutcome::NotSaved},
            StatusFaultCase{WriteFault::IndexNamed, "history", StatusChangeOutcome::WrittenWithoutHistory},
            StatusFaultCase{WriteFault::LockHeld, "history", StatusChangeOutcome::WrittenWithoutHistory}),
        ::testing::Bool()));

// The history table held alone by another program (the night job's re-index): for a moment, it
// is waited for (no employee row lock held meanwhile) and the row written; past the wait, the
// status stands and the box says that its history row is missing, without inviting a second
// change, which would change the status again.
TEST_F(StatusChangeTest, AHistoryTableHeldAloneIsWaitedForOrItsMissingRowIsNamed) {
    const std::string path = [] {
        data::HISTORY h;
        return h.table().path();
    }();
    for (const bool past : {false, true}) {
        SCOPED_TRACE(past ? "held past the wait" : "held for a moment");
        boxes.clear();
        const size_t logged = history().size();
        table::Table other;
        ASSERT_TRUE(other.open(path, {table::ShareMode::Exclusive, false}));
        int ticks = 0;
        bool rowLockedInWait = false;
        const table::WaitHook previous = table::setWaitHook([&](table::WaitStep step) {
            if (step != table::WaitStep::Tick) return;
            rowLockedInWait = rowLockedInWait || !employees().table().lockedRecords().empty();
            if (!past && ++ticks == 3) (void)other.close();
        });
        table::File::setLockWaitMs(past ? 60 : 10000);
        StatusChangeInput in = input(annsRow());
        in.status = past ? "B " : "C ";
        const StatusChangeOutcome outcome = StatusChange(nullptr, employees(), in);
        table::File::setLockWaitMs(0);
        table::setWaitHook(previous);
        (void)other.close();
        EXPECT_FALSE(rowLockedInWait);
        EXPECT_EQ(stored("1001").status, in.status);
        if (!past) {
            EXPECT_EQ(outcome, StatusChangeOutcome::Written);
            EXPECT_EQ(history().size(), logged + 1);
            EXPECT_EQ(boxes.count(), 0u);
            continue;
        }
        EXPECT_EQ(outcome, StatusChangeOutcome::WrittenWithoutHistory);
        EXPECT_EQ(history().size(), logged);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, board::historyFailedText({data::WriteCause::HeldAlone, path, {}}));
        EXPECT_TRUE(boxes.last().text.contains(heldAloneReason(path))) << boxes.last().text.toStdString();
        EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("try again")))
            << boxes.last().text.toStdString();
    }
}
