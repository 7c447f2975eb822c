#pragma once
// The set-up windows read their lists in slices of the program's steady clock, the first slice
// as they open. Tests of what a window does with its lists hold a slice long enough that the
// lists of a small local folder are whole once the window has opened, however loaded the
// machine; the tests of the slicing itself run with the slice as the program has it.
#include "platform/report/job.h"

namespace tp::test {

struct WholeListsAtOnce {
    WholeListsAtOnce() { report::setSliceMilliseconds(10 * 60 * 1000); }
    ~WholeListsAtOnce() { report::setSliceMilliseconds(-1); }
    WholeListsAtOnce(const WholeListsAtOnce&) = delete;
    WholeListsAtOnce& operator=(const WholeListsAtOnce&) = delete;
};

} // namespace tp::test
