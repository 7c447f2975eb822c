// The lists read from one key range of a tag stay whole when the tag holds a wrong entry: an
// entry whose row now says otherwise (a change another workstation made meanwhile, or one a
// killed writer left half done), a second entry for one row, an entry that is missing. The
// status and department groups are read as the board's views and the HTML reports read them.
// And a list whose read the file server refuses is never given as whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/departmentmembers.h"
#include "data/employeestatus.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/window/services.h"
#include "tests/support/casename.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using tp::table::Value;
using tp::test::DataFolder;

namespace {

// Six employees: In (stored "A " or blank), Out ("B "), in departments "1" and "10".
struct Employee {
    const char* name;
    const char* id;
    const char* status;
    const char* dept;
};
constexpr Employee kStaff[] = {
    {"Adams, Ann", "1001", "A ", "1"}, {"Baker, Bo", "1002", "B ", "1"}, {"Clark, Cy", "1003", "  ", "10"},
    {"Dunn, Di", "1004", "A ", "1"},   {"Evans, Ed", "1005", "B ", "1"}, {"Ford, Flo", "1006", "A ", "10"},
};

// One wrong entry put into a tag of the employee index as another program could leave it.
struct Entry {
    std::string tag;
    long recno;       // the row it points at
    long keyOfRecno;  // the row whose right key it carries (its own: the entry removed)
    std::string lead; // the key's first bytes in place of that row's (empty: as they are)
};

struct WalkCase {
    const char* what;
    std::vector<Entry> added;
    std::vector<Entry> removed;
    // The walk, giving the names it stood on, in its order.
    std::function<std::vector<std::string>(data::EMPSERVER&)> walk;
    std::vector<std::string> expected;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.what;
}

// The names of a group's employees as the list reader gives them (in the tags' order), sorted.
std::vector<std::string> group(data::EMPSERVER& emp, const data::EmployeeRanges& ranges) {
    std::vector<std::string> names;
    ListReader reader;
    bool whole = false;
    reader.read(employeesIn(
                    ranges, [&emp] { return static_cast<table::DBSERVER*>(&emp); },
                    [&names](data::EMPSERVER& e) { names.push_back(trimRight(e.NAME())); }),
                [&whole] { whole = true; });
    EXPECT_TRUE(test::waitUntil([&whole] { return whole; }, 10000));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> statusView(data::EMPSERVER& emp, const char* code) {
    return group(emp, data::statusRanges(code));
}

std::vector<std::string> departmentView(data::EMPSERVER& emp, const char* dept) {
    return group(emp, data::departmentRanges(dept));
}

std::vector<std::string> employeeById(data::EMPSERVER& emp, const char* id) {
    if (!data::seekEmployeeId(emp, id)) return {};
    return {trimRight(emp.NAME())};
}

// The row the single lookup by key stands on.
std::vector<std::string> oneRow(data::EMPSERVER& emp, const char* tag, const char* field, const char* value) {
    if (!data::seekKeyedRow(emp, tag, field, value)) return {};
    return {trimRight(emp.NAME())};
}

auto inView = [](data::EMPSERVER& e) { return statusView(e, "A "); };
auto outView = [](data::EMPSERVER& e) { return statusView(e, "B "); };
auto dept1 = [](data::EMPSERVER& e) { return departmentView(e, "1"); };

class Walks : public ::testing::TestWithParam<WalkCase> {
protected:
    static void SetUpTestSuite() { test::guiApp(); }
    void SetUp() override {
        folder_.use();
        for (const Employee& e : kStaff)
            folder_.addRow("EMPSERVER", {{"NAME", std::string(e.name)},
                                         {"NAME_ID", std::string(e.id)},
                                         {"STATUS", std::string(e.status)},
                                         {"DEPT", std::string(e.dept)}});
    }

    // The key row `recno` has in `tag`, with `lead` in place of its first bytes.
    std::string keyOf(const std::string& tag, long recno, const std::string& lead) {
        table::Table t;
        EXPECT_TRUE(t.open(folder_.tableFile("EMPSERVER"), {table::ShareMode::Shared, true}));
        const std::optional<std::string> key = t.expectedKey(t.orderPos(tag), recno);
        EXPECT_TRUE(key.has_value());
        std::string bytes = key.value_or(std::string());
        return lead + bytes.substr(std::min(lead.size(), bytes.size()));
    }

    void plant(const std::vector<Entry>& added, const std::vector<Entry>& removed) {
        std::vector<std::pair<Entry, std::string>> keys;
        for (const Entry& e : removed)
            keys.emplace_back(e, keyOf(e.tag, e.keyOfRecno, e.lead));
        std::vector<std::pair<Entry, std::string>> adds;
        for (const Entry& e : added)
            adds.emplace_back(e, keyOf(e.tag, e.keyOfRecno, e.lead));
        table::Cdx cdx;
        cdx.open(folder_.indexFile("EMPSERVER"), true);
        for (const auto& [e, key] : keys)
            ASSERT_TRUE(
                cdx.removeKey(static_cast<size_t>(cdx.findTag(e.tag)), key, static_cast<uint32_t>(e.recno)));
        for (const auto& [e, key] : adds)
            ASSERT_TRUE(
                cdx.insertKey(static_cast<size_t>(cdx.findTag(e.tag)), key, static_cast<uint32_t>(e.recno)));
        cdx.close();
    }

    DataFolder folder_;
};

TEST_P(Walks, ListEveryRowTheirKeysReachOnceWhateverOneEntrySays) {
    const WalkCase& c = GetParam();
    plant(c.added, c.removed);
    data::EMPSERVER emp;
    ASSERT_TRUE(emp.isOpen());
    EXPECT_EQ(c.walk(emp), c.expected);
}

// Row numbers: 1 Adams, 2 Baker, 3 Clark, 4 Dunn, 5 Evans, 6 Ford.
INSTANTIATE_TEST_SUITE_P(
    WrongEntries, Walks,
    ::testing::Values(
        WalkCase{"sound", {}, {}, inView, {"Adams, Ann", "Clark, Cy", "Dunn, Di", "Ford, Flo"}},
        // Baker signed out, the writer killed before the In entry went: "A Baker" still points
        // at an Out row, first but one in the range.
        WalkCase{"stale In entry",
                 {{"STATUS", 2, 2, "A "}},
                 {{"STATUS", 2, 2, ""}},
                 inView,
                 {"Adams, Ann", "Clark, Cy", "Dunn, Di", "Ford, Flo"}},
        // The Out entry of that row is missing: only that row is lost, not the ones after it.
        WalkCase{"stale In entry, Out view",
                 {{"STATUS", 2, 2, "A "}},
                 {{"STATUS", 2, 2, ""}},
                 outView,
                 {"Evans, Ed"}},
        // Both entries there: the row is Out and listed there only.
        WalkCase{"duplicate under another code",
                 {{"STATUS", 2, 2, "A "}},
                 {},
                 inView,
                 {"Adams, Ann", "Clark, Cy", "Dunn, Di", "Ford, Flo"}},
        WalkCase{"duplicate under another code, Out view",
                 {{"STATUS", 2, 2, "A "}},
                 {},
                 outView,
                 {"Baker, Bo", "Evans, Ed"}},
        // A second entry of Ford's row under In, first in the range (Adams' key): listed once.
        WalkCase{"duplicate in the range",
                 {{"STATUS", 6, 1, ""}},
                 {},
                 inView,
                 {"Adams, Ann", "Clark, Cy", "Dunn, Di", "Ford, Flo"}},
        // Clark (blank status) also under "A ": In takes both ranges, and Clark once.
        WalkCase{"blank status also under In",
                 {{"STATUS", 3, 3, "A "}},
                 {},
                 inView,
                 {"Adams, Ann", "Clark, Cy", "Dunn, Di", "Ford, Flo"}},
        WalkCase{
            "missing entry", {}, {{"STATUS", 4, 4, ""}}, inView, {"Adams, Ann", "Clark, Cy", "Ford, Flo"}},
        // Ford (department 10) left with an entry under department 1, first in its range.
        WalkCase{"stale department entry",
                 {{"DEPT", 6, 1, ""}},
                 {},
                 dept1,
                 {"Adams, Ann", "Baker, Bo", "Dunn, Di", "Evans, Ed"}},
        // An entry with Dunn's id pointing at Adams' row, before Dunn's own.
        WalkCase{"stale id entry",
                 {{"NAME_ID", 1, 4, ""}},
                 {},
                 [](data::EMPSERVER& e) { return employeeById(e, "1004"); },
                 {"Dunn, Di"}},
        // The only entry under an id nobody holds points at Adams' row: nobody is found.
        WalkCase{"stale entry of an id nobody holds",
                 {{"NAME_ID", 1, 1, "1009"}},
                 {},
                 [](data::EMPSERVER& e) { return employeeById(e, "1009"); },
                 {}},
        // The first row of department 1 by the single lookup: past Ford's stale entry, which
        // sorts first there.
        WalkCase{"stale department entry, one row",
                 {{"DEPT", 6, 1, "1   AA"}},
                 {},
                 [](data::EMPSERVER& e) { return oneRow(e, "DEPT", "DEPT", "1"); },
                 {"Adams, Ann"}},
        // A key wider than its field names no row, though its first bytes begin one.
        WalkCase{"value wider than the field",
                 {},
                 {},
                 [](data::EMPSERVER& e) { return oneRow(e, "NAME_ID", "NAME_ID", "10011"); },
                 {}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return tp::test::caseName(info.param.what); });

} // namespace

namespace {

// The lists read a table at a time and a row a step, with the file server refusing each read of
// the reading in turn and every one after it: a reading is whole and right, or it fails, says so
// once (naming the table and why) and gives what it read as no whole list. Twelve employees, two
// in each of the six groups of the status and department tags; the first watches the others.
struct RefusedList {
    const char* what;
    // The reading's sources, whose rows go to `names`; the tables are the test's, opened before
    // the fault.
    std::function<std::vector<ListSource>(data::EMPSERVER&, data::MYFOLDER&, std::vector<std::string>&)>
        sources;
};

void PrintTo(const RefusedList& c, std::ostream* os) {
    *os << c.what;
}

std::function<void(data::EMPSERVER&)> into(std::vector<std::string>& names) {
    return [&names](data::EMPSERVER& e) { names.push_back(trimRight(e.NAME())); };
}

class RefusedLists : public ::testing::TestWithParam<RefusedList> {
protected:
    static void SetUpTestSuite() { test::guiApp(); }
    void SetUp() override {
        folder_.use();
        for (int i = 0; i < 12; ++i) {
            const std::string id = std::to_string(1001 + i);
            folder_.addRow("EMPSERVER", {{"NAME", "Name " + std::to_string(10 + i)},
                                         {"NAME_ID", id},
                                         {"STATUS", std::string(i % 2 ? "B " : "A ")},
                                         {"DEPT", std::to_string(i % 3)}});
            if (i > 0) folder_.addRow("MYFOLDER", {{"NAME_ID", std::string("1001")}, {"OTHER_ID", id}});
        }
    }
    void TearDown() override { table::File::failReadsAfter(0); }

    DataFolder folder_;
};

TEST_P(RefusedLists, AReadRefusedAnywhereFailsTheReadingAndSaysSoNeverACutListAsWhole) {
    const RefusedList& c = GetParam();
    test::ScriptedMessageBoxes boxes;
    std::vector<std::string> whole;
    int failures = 0;
    for (long n = 0;; ++n) {
        ASSERT_LT(n, 2000);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        data::EMPSERVER emp;
        data::MYFOLDER watched;
        ASSERT_TRUE(emp.isOpen() && watched.isOpen());
        std::vector<std::string> names;
        boxes.clear();
        ListReader reader;
        int told = 0;
        table::File::failReadsAfter(n);
        reader.read(c.sources(emp, watched, names), [&told] { ++told; });
        EXPECT_TRUE(test::waitUntil([&told] { return told > 0; }, 10000));
        table::File::failReadsAfter(0);
        EXPECT_EQ(told, 1);
        if (n == 0) {
            // No fault: the list as it is.
            ASSERT_FALSE(reader.failed());
            ASSERT_FALSE(names.empty());
            whole = names;
            continue;
        }
        if (!reader.failed()) {
            // The reading made fewer reads than n: whole, and so is every reading after it.
            EXPECT_EQ(names, whole);
            EXPECT_EQ(boxes.count(), 0u);
            break;
        }
        ++failures;
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        const std::string text = boxes.last().text.toStdString();
        EXPECT_NE(text.find("could not be read whole"), std::string::npos) << text;
        EXPECT_NE(text.find("Input/output error"), std::string::npos) << text;
        EXPECT_LE(names.size(), whole.size());
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedLists,
    ::testing::Values(
        // The board's list of everyone: the employee table in file order, a skip at a time.
        RefusedList{"every employee in file order",
                    [](data::EMPSERVER& emp, data::MYFOLDER&, std::vector<std::string>& names) {
                        ListSource s;
                        s.use = [&emp]() -> table::DBSERVER* {
                            emp.SETORDER(0);
                            return &emp;
                        };
                        s.row = [&names, &emp](table::DBSERVER&) { names.push_back(trimRight(emp.NAME())); };
                        return std::vector<ListSource>{s};
                    }},
        RefusedList{"every employee by name",
                    [](data::EMPSERVER& emp, data::MYFOLDER&, std::vector<std::string>& names) {
                        ListSource s;
                        s.use = [&emp]() -> table::DBSERVER* { return &emp; };
                        s.order = "NAME";
                        s.row = [&names, &emp](table::DBSERVER&) { names.push_back(trimRight(emp.NAME())); };
                        return std::vector<ListSource>{s};
                    }},
        RefusedList{"the employees In, from the status tag's ranges",
                    [](data::EMPSERVER& emp, data::MYFOLDER&, std::vector<std::string>& names) {
                        return employeesIn(
                            data::statusRanges("A "), [&emp] { return static_cast<table::DBSERVER*>(&emp); },
                            into(names));
                    }},
        RefusedList{"a department, from the department tag's ranges",
                    [](data::EMPSERVER& emp, data::MYFOLDER&, std::vector<std::string>& names) {
                        return employeesIn(
                            data::departmentRanges("1"),
                            [&emp] { return static_cast<table::DBSERVER*>(&emp); }, into(names));
                    }},
        // A range of the watch list, and each watched employee looked up by id.
        RefusedList{"a watch list",
                    [](data::EMPSERVER& emp, data::MYFOLDER& watched, std::vector<std::string>& names) {
                        return std::vector<ListSource>{
                            employeesWatchedBy([] { return std::string("1001"); },
                                               [&watched] { return static_cast<table::DBSERVER*>(&watched); },
                                               [&emp] { return &emp; }, into(names))};
                    }}),
    [](const ::testing::TestParamInfo<RefusedList>& info) { return tp::test::caseName(info.param.what); });

} // namespace

// An employee picked from a list is checked again before anything is done to them: a read the
// file server refuses on the way is never taken for "gone" or "someone else" (the box would send
// the user to pick again from a list that holds them), and its box gives the driver's words.
TEST(PickedRowUnderRefusedReads, ARefusedReadIsUnreadableNeverGone) {
    DataFolder folder;
    folder.use();
    for (int i = 0; i < 12; ++i)
        folder.addRow("EMPSERVER",
                      {{"NAME", "Name " + std::to_string(10 + i)}, {"NAME_ID", std::to_string(1001 + i)}});
    data::EMPSERVER emp;
    ASSERT_TRUE(emp.isOpen());
    int unreadable = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 200);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        std::string refusal;
        table::File::failReadsAfter(n, 1);
        const PickedRow picked = seekPickedRow(emp, "1008", QStringLiteral("Name 17"), &refusal);
        const bool fired = !table::File::readFaultPending();
        table::File::failReadsAfter(0);
        if (!fired) {
            // Fewer reads than n: the check as it is without a fault.
            EXPECT_EQ(picked, PickedRow::Same);
            EXPECT_EQ(trimRight(emp.NAME_ID()), "1008");
            break;
        }
        ASSERT_TRUE(picked == PickedRow::Same || picked == PickedRow::Unreadable) << static_cast<int>(picked);
        if (picked != PickedRow::Unreadable) continue;
        ++unreadable;
        EXPECT_NE(refusal.find("Input/output error"), std::string::npos) << refusal;
        const QString text = pickedRowText(picked, refusal);
        EXPECT_TRUE(text.contains(QStringLiteral("could not be read"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(refusal))) << text.toStdString();
    }
    EXPECT_GT(unreadable, 0);
    // Without a fault, one that is not there is still gone.
    EXPECT_EQ(seekPickedRow(emp, "1099", QStringLiteral("Nobody")), PickedRow::Gone);
}
