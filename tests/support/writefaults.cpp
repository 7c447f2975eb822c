#include "tests/support/writefaults.h"

#include <gtest/gtest.h>

#include "platform/table/cdx.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

namespace tp::test {

const char* faultName(WriteFault fault) {
    switch (fault) {
    case WriteFault::IndexNamed:
        return "index named for the re-index";
    case WriteFault::WritesFail:
        return "every write failing";
    case WriteFault::DiskFills:
        return "a disk that fills";
    case WriteFault::LockHeld:
        return "the index lock held past its wait";
    }
    return "";
}

std::string caseName(const FaultOnSave& c) {
    return std::string(faultName(c.fault)) + (c.adding ? ", new" : ", edit");
}

data::WriteCause causeOf(WriteFault fault) {
    switch (fault) {
    case WriteFault::IndexNamed:
        return data::WriteCause::NeedsReindex;
    case WriteFault::WritesFail:
    case WriteFault::DiskFills:
        return data::WriteCause::DiskFull;
    case WriteFault::LockHeld:
        return data::WriteCause::InUse;
    }
    return data::WriteCause::Other;
}

::testing::AssertionResult namesHeldLock(const QString& text, const std::string& tablePath) {
    const QString file = QString::fromStdString(tablePath.substr(tablePath.find_last_of('/') + 1));
    if (!text.contains(file))
        return ::testing::AssertionFailure()
               << "does not name " << file.toStdString() << ": " << text.toStdString();
    if (!text.contains(QStringLiteral("another workstation or program"), Qt::CaseInsensitive))
        return ::testing::AssertionFailure()
               << "does not say another workstation or program holds it: " << text.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult namesHeldLock(const QString& text, const QString& words,
                                         const std::string& tablePath) {
    if (!text.startsWith(words))
        return ::testing::AssertionFailure()
               << "does not begin with " << words.toStdString() << ": " << text.toStdString();
    return namesHeldLock(text, tablePath);
}

struct WriteFaultOn::Held {
    table::Table other;
};

WriteFaultOn::WriteFaultOn(WriteFault fault, const std::string& table) : fault_(fault) {
    switch (fault) {
    case WriteFault::IndexNamed: {
        // Named as another workstation names it: the mark, and the index's change counter moved,
        // so that openings that have the index open already look for the mark at their next lock.
        table::Table other;
        EXPECT_TRUE(other.open(table, {table::ShareMode::Shared, false}));
        EXPECT_NE(other.index(), nullptr);
        if (other.index()) other.index()->markForReindex("named by the test");
        EXPECT_TRUE(other.close()) << other.errorText();
        break;
    }
    case WriteFault::WritesFail:
        table::File::failWritesAfter(1);
        break;
    case WriteFault::DiskFills:
        table::File::fillDiskAfter(1);
        break;
    case WriteFault::LockHeld:
        held_ = std::make_unique<Held>();
        EXPECT_TRUE(held_->other.open(table, {table::ShareMode::Shared, false}));
        EXPECT_NE(held_->other.index(), nullptr);
        if (held_->other.index()) held_->other.index()->lockWrite();
        table::File::setLockWaitMs(200);
        break;
    }
}

void WriteFaultOn::end() {
    if (!on_) return;
    on_ = false;
    switch (fault_) {
    case WriteFault::IndexNamed:
        break; // the mark stays: only changes are refused, reading goes on
    case WriteFault::WritesFail:
        table::File::failWritesAfter(0);
        break;
    case WriteFault::DiskFills:
        table::File::fillDiskAfter(0);
        break;
    case WriteFault::LockHeld:
        if (held_->other.index()) held_->other.index()->unlockWrite();
        EXPECT_TRUE(held_->other.close()) << held_->other.errorText();
        table::File::setLockWaitMs(0);
        break;
    }
}

WriteFaultOn::~WriteFaultOn() {
    end();
}

} // namespace tp::test
