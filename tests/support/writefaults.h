#pragma once
// The ways a table write fails in an office, made on a table of the test's data folder while
// the object lives: its index named for the re-index, every write refused as on a full disk, a
// disk that fills at the next new block, another program holding the index's write lock past
// the (shortened) wait. Each gives the cause a window must name.
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/writefailure.h"

namespace tp::test {

enum class WriteFault { IndexNamed, WritesFail, DiskFills, LockHeld };

const char* faultName(WriteFault fault);

// A save under a fault: of a new row, or of a change to a stored one.
struct FaultOnSave {
    WriteFault fault;
    bool adding;
};
// The case's name for a trace: the fault, then "new" or "edit".
std::string caseName(const FaultOnSave& c);
// The cause the program tells for the fault.
data::WriteCause causeOf(WriteFault fault);

// Whether a box's text gives a lock held elsewhere as its cause: the table's file name (the
// last part of `tablePath`) and that another workstation or program holds it. Nobody can tell
// which workstation holds a lock on a file server, so none is named.
::testing::AssertionResult namesHeldLock(const QString& text, const std::string& tablePath);
// The same, after the window's own words for the refusal, which the text begins with.
::testing::AssertionResult namesHeldLock(const QString& text, const QString& words,
                                         const std::string& tablePath);

class WriteFaultOn {
public:
    // `table`: the table file's path.
    WriteFaultOn(WriteFault fault, const std::string& table);
    ~WriteFaultOn();
    WriteFaultOn(const WriteFaultOn&) = delete;
    WriteFaultOn& operator=(const WriteFaultOn&) = delete;
    // Ends the fault early (the checks that read the tables afterwards).
    void end();

private:
    struct Held;
    WriteFault fault_;
    std::unique_ptr<Held> held_;
    bool on_ = true;
};

} // namespace tp::test
