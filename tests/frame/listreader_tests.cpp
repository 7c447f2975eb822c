// The list reader on a window's own table, which the window may move between two steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/listreader.h"
#include "platform/report/job.h"
#include "platform/runtime/text.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"

using namespace tp;
using namespace tp::test;

namespace {

class ListReaderTest : public GuiTest {
protected:
    void SetUp() override {
        folder.use();
        // One step a slice: the window gets its turn between any two steps.
        report::setSliceMilliseconds(0);
    }
    void TearDown() override { report::setSliceMilliseconds(-1); }

    DataFolder folder;
};

} // namespace

// A range is read in the source's order even when the window has put its table in another
// order after the opening step (a seek by id, say): the range of department 1 is that
// department's employees, not the ids that begin with "1".
TEST_F(ListReaderTest, ARangeIsReadInTheSourcesOrderWhateverOrderTheWindowLeftItsTableIn) {
    folder.addRows("EMPSERVER", {{{"NAME_ID", "1001"}, {"NAME", "Ann"}, {"DEPT", "2"}},
                                 {{"NAME_ID", "2002"}, {"NAME", "Bob"}, {"DEPT", "1"}},
                                 {{"NAME_ID", "3003"}, {"NAME", "Cal"}, {"DEPT", "1"}}});
    data::EMPSERVER employees;
    ASSERT_TRUE(employees.isOpen());
    std::vector<std::string> read;
    ListSource source;
    source.use = [&]() -> table::DBSERVER* { return &employees; };
    source.order = "DEPT";
    source.range = [](table::DBSERVER&) { return table::KeyRange(table::Value(std::string("1   "))); };
    source.row = [&](table::DBSERVER&) { read.push_back(trim(employees.NAME_ID())); };
    std::vector<ListSource> sources;
    sources.push_back(std::move(source));
    ListReader reader;
    bool whole = false;
    reader.read(std::move(sources), [&] { whole = true; });
    ASSERT_TRUE(reader.reading()); // the opening step is over, the range not yet read
    employees.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(waitUntil([&] { return whole; }, 10000));
    EXPECT_EQ(read, (std::vector<std::string>{"2002", "3003"}));
}
