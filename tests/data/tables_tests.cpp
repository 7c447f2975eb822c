/*
 * Checks that the table server classes built from the office table layouts declare exactly their
 * layouts' fields, open their files in a prepared data folder, and read, write, order, seek, lock
 * and close the way the layouts and the table library promise. Most cases use the BuiltFolder
 * fixture, which puts a DataFolder in use before each case. Each case then seeds rows through the
 * folder, constructs servers (which open their files on construction) and compares what they
 * report with the layout or with the raw file bytes. WaitRecorder swaps in a wait hook for the
 * library's lock waits and, on destruction, restores the previous hook and zeroes both wait
 * timeouts, so settings made inside one block do not reach the next. Settings changed through
 * tableSettings() or setOpenErrorHandler are program-wide, and the cases put back the ones that
 * would change later openings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

#include "data/conventions.h"
#include "data/factory.h"
#include "data/tables.h"
#include "data/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"
#include "tests/support/datafolder.h"
#include "tests/support/walk.h"

using namespace tp;
using namespace tp::data;
using tp::table::Status;
using tp::table::Value;
using tp::test::DataFolder;

// Every class declares exactly the fields of its layout, in file order, and its
// FIELDSPEC objects carry the layout's label, type, width, decimals and picture.
TEST(TableClasses, DeclarationsFollowTheLayouts) {
    // Every layout in officeTables() is checked, and makeServer builds its class by name. No
    // folder is in use in this plain TEST, yet the declarations alone must still answer FIELDDESC
    // and INDEXLIST.
    for (const auto& t : officeTables()) {
        SCOPED_TRACE(std::string(t.className));
        auto server = makeServer(t.className);
        ASSERT_NE(server, nullptr);
        EXPECT_FALSE(server->isOpen()); // no data folder in use: the open fails quietly
        // Rows are compared by position with t.fields, so both the order and the count of the
        // declared fields must match the layout.
        auto rows = server->FIELDDESC();
        ASSERT_EQ(rows.size(), t.fields.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& f = t.fields[i];
            EXPECT_EQ(rows[i].symbol, f.symbol);
            EXPECT_EQ(rows[i].fieldName, f.name);
            ASSERT_TRUE(rows[i].fieldSpec);
            // The label name is the accessor symbol while fieldName is the name in the file; the
            // two can differ, as the status field shows later (symbol _STATUS, file name STATUS).
            EXPECT_EQ(rows[i].fieldSpec->label().name, f.symbol);
            EXPECT_EQ(rows[i].fieldSpec->label().caption, f.caption);
            EXPECT_EQ(rows[i].fieldSpec->label().description, "");
            // The help context comes from the layout's fieldHelpContext; for EMPSERVER's NAME it
            // is "EmpServer_NAME", as the next case shows.
            EXPECT_EQ(rows[i].fieldSpec->label().helpContext, t.fieldHelpContext(f));
            EXPECT_EQ(rows[i].fieldSpec->type(), f.type);
            EXPECT_EQ(rows[i].fieldSpec->length(), f.width);
            EXPECT_EQ(rows[i].fieldSpec->decimals(), f.decimals);
            EXPECT_EQ(rows[i].fieldSpec->picture(), f.picture);
            // The generated specifications set no minimum length, range, validation or required
            // flag.
            EXPECT_FALSE(rows[i].fieldSpec->minLength || rows[i].fieldSpec->range ||
                         rows[i].fieldSpec->validation || rows[i].fieldSpec->required);
        }
        // Each class names exactly one index file with an empty folder. The tag count is compared,
        // but only the first tag's name and key are.
        auto index = server->INDEXLIST();
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0].indexName, t.indexName);
        EXPECT_EQ(index[0].folder, "");
        ASSERT_EQ(index[0].tags.size(), t.indexListTags.size());
        EXPECT_EQ(index[0].tags[0].tag, t.indexListTags[0].name);
        EXPECT_EQ(index[0].tags[0].key, t.indexListTags[0].key);
    }
}

// Both reads give 25 rows. No address from the first read may reappear in the second, so each
// FIELDDESC call constructs its own FIELDSPEC objects.
TEST(TableClasses, FieldDescGivesFreshObjectsOnEveryRead) {
    EMPSERVER emp;
    auto first = emp.FIELDDESC();
    auto second = emp.FIELDDESC();
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(second.size(), 25u);
    std::set<const tp::table::FIELDSPEC*> seen;
    for (const auto& r : first)
        seen.insert(r.fieldSpec.get());
    for (const auto& r : second)
        EXPECT_EQ(seen.count(r.fieldSpec.get()), 0u);
    // Index 5 is the sixth field, the status field that FIELDPOS reports as 6. The specs are
    // instances of the per-field classes, so the dynamic_cast succeeds.
    EXPECT_NE(dynamic_cast<EMPSERVER_STATUS_*>(first[5].fieldSpec.get()), nullptr);
    EXPECT_NE(dynamic_cast<DEPT_DEPT_NAME*>(DEPTSERVER().FIELDDESC()[1].fieldSpec.get()), nullptr);
}

TEST(TableClasses, FieldSpecificationClassesForEdits) {
    EMPSERVER_NAME name;
    EXPECT_EQ(name.label().helpContext, "EmpServer_NAME");
    EXPECT_EQ(name.length(), 25);
    DEPT_DEPT_ID id;
    // DEPT_ID's fit upper-cases and cuts to the field's width of four: "ab12x" becomes "AB12".
    EXPECT_EQ(id.fit("ab12x"), "AB12");
    DEPT_DEPT_NAME dn;
    // DEPT_NAME's fit capitalises only the first letter and leaves the rest as typed.
    EXPECT_EQ(dn.fit("sales dept"), "Sales dept");
    MESSAGESERVER_CALL_DATE callDate;
    EXPECT_EQ(callDate.type(), 'D');
    EXPECT_EQ(callDate.label().caption, "Call Date");
    HISTORY_STATUS_ hs;
    EXPECT_EQ(hs.label().helpContext, "History_STATUS_");
}

// Google Test builds a new fixture for every case, so each case gets its own DataFolder. SetUp
// calls use() before the case body, so every server constructed in the body opens its files there.
class BuiltFolder : public ::testing::Test {
protected:
    void SetUp() override { folder.use(); }
    DataFolder folder;
};

// The field that leads the first tag's key of a table.
std::string firstKeyField(const TableLayout& t) {
    std::string key(t.tags[0].key);
    // A key is a '+'-joined expression. find returns npos when there is no '+', and substr(0,
    // npos) keeps the whole key, so "A+B" gives "A" and "A" stays "A".
    return key.substr(0, key.find('+'));
}

// The file each class opens has the layout's fields, types, widths and decimals.
TEST_F(BuiltFolder, EveryClassOpensItsTableInTheCurrentLayout) {
    // Record lengths of the files, in the re-index's order of the tables.
    const int recordLengths[] = {789, 35, 886, 11, 90, 135, 137, 11, 9, 85, 627, 57, 625};
    // The record-length list is indexed by a layout's position in officeTables() (the pointer
    // difference below), so the two must stay the same size and in the same order.
    ASSERT_EQ(officeTables().size(), std::size(recordLengths));
    for (const auto& t : officeTables()) {
        SCOPED_TRACE(std::string(t.className));
        auto server = makeServer(t.className);
        ASSERT_TRUE(server->isOpen());
        // The fixed length is checked, and then at the later line the layout's own recordLength(),
        // so the layout's arithmetic is pinned to known numbers.
        EXPECT_EQ(server->table().header().recordLength, recordLengths[&t - officeTables().data()]);
        EXPECT_TRUE(server->isShared());
        EXPECT_EQ(server->STATUS(), Status::Ok);
        EXPECT_EQ(server->HYPERLABEL_().name, t.className);
        EXPECT_EQ(server->HYPERLABEL_().caption, t.caption);
        EXPECT_EQ(server->HYPERLABEL_().helpContext, t.helpContext);
        EXPECT_EQ(server->table().header().recordLength, t.recordLength());
        ASSERT_EQ(server->FCOUNT(), static_cast<int>(t.fields.size()));
        // Field positions are 1-based; position pos maps to t.fields[pos - 1].
        for (int pos = 1; pos <= server->FCOUNT(); ++pos) {
            const auto* info = server->table().fieldInfo(pos);
            const auto& f = t.fields[static_cast<size_t>(pos - 1)];
            EXPECT_EQ(info->name, f.name);
            EXPECT_EQ(info->type, f.type);
            EXPECT_EQ(info->width, f.width);
            EXPECT_EQ(info->decimals, f.decimals);
            ASSERT_NE(server->dataField(pos), nullptr);
            EXPECT_EQ(server->dataField(pos)->name, f.symbol);
            // FIELDPOS given the accessor symbol must land on the same position as the file field.
            EXPECT_EQ(server->FIELDPOS(std::string(f.symbol)), pos);
        }
        EXPECT_TRUE(server->EOF_()); // empty table
        // After CLOSE the server still answers: EOF_ stays true and a whole-table lock is refused.
        EXPECT_TRUE(server->CLOSE());
        EXPECT_FALSE(server->isOpen());
        EXPECT_TRUE(server->EOF_());
        EXPECT_FALSE(server->FLOCK());
    }
}

// One employee row and one history row are seeded, so both servers open standing on a row they can
// lock.
TEST_F(BuiltFolder, StatusFieldReadAndWrittenUnderItsSymbol) {
    folder.addRow("EMPSERVER", {{"NAME", std::string("Smith")}, {"NAME_ID", std::string("1001")}});
    folder.addRow("HISTORY", {{"NAME_ID", std::string("1001")}});
    {
        EMPSERVER emp;
        ASSERT_FALSE(emp.EOF_());
        ASSERT_TRUE(emp.RLOCK());
        // The setter form returns the value as stored, padded to the field's width of two:
        // StatusIn reads back as "A ".
        EXPECT_EQ(emp.STATUS_(std::string(StatusIn)), "A ");
        // With no argument, STATUS() is still the server's Status, never the field; the field is
        // reached only as STATUS_.
        EXPECT_EQ(emp.STATUS(), Status::Ok);
        EXPECT_EQ(emp.STATUS_(), "A ");
        EXPECT_EQ(std::get<std::string>(emp.FIELDGET("_STATUS")), "A ");
        EXPECT_EQ(emp.FIELDPOS("_STATUS"), 6);
        // FIELDPOS resolves both the symbol _STATUS and the file name STATUS to position 6.
        EXPECT_EQ(emp.FIELDPOS("STATUS"), 6); // the file name still finds the field
        emp.FIELDPUT("_STATUS", std::string("B"));
        EXPECT_EQ(emp.STATUS_(), "B "); // read back at full width
        // Writing NoTime leaves the eight-character RETURNTIME field all blanks.
        emp.RETURNTIME(std::string(NoTime));
        EXPECT_EQ(emp.RETURNTIME(), std::string(8, ' '));
        EXPECT_TRUE(emp.UNLOCK());
        // HISTORY's status field is also two wide, so "12" fills it exactly.
        HISTORY hist;
        ASSERT_TRUE(hist.RLOCK());
        hist.STATUS_(std::string("12"));
        EXPECT_TRUE(hist.UNLOCK());
    }
    // The servers went out of scope at the closing brace above. The raw Table then reads the bytes
    // under the file field name STATUS, showing that both writes reached the files. One Table
    // object is opened on the two files in turn.
    tp::table::Table raw;
    ASSERT_TRUE(raw.open(folder.tableFile("EMPSERVER")));
    EXPECT_EQ(raw.fieldBytes("STATUS"), "B ");
    ASSERT_TRUE(raw.open(folder.tableFile("HISTORY")));
    EXPECT_EQ(raw.fieldBytes("STATUS"), "12");
}

TEST_F(BuiltFolder, TextIsCutToItsWidthAndPadded) {
    folder.addRow("DEPTSERVER", {{"DEPT_ID", std::string("1")}});
    folder.addRow("REMARKS", {{"NAME_ID", std::string("1001")}});
    DEPTSERVER dept;
    ASSERT_TRUE(dept.RLOCK());
    const std::string name31 = "Research and Development Dept.X";
    ASSERT_EQ(name31.size(), 31u);
    // The 31-character name goes into a 30-wide field, so only its last character is lost; the
    // size is asserted first so the cut point is certain.
    dept.DEPT_NAME(name31);
    EXPECT_TRUE(dept.COMMIT());
    EXPECT_EQ(dept.DEPT_NAME(), name31.substr(0, 30));
    // DEPT_ID is four wide: the seeded "1" reads back as "1" and three blanks.
    EXPECT_EQ(dept.DEPT_ID(), "1   ");
    REMARKS remarks;
    ASSERT_TRUE(remarks.RLOCK());
    // COMMENTS is 80 wide: 81 characters are written and 80 read back.
    remarks.COMMENTS(std::string(81, 'r'));
    EXPECT_EQ(remarks.COMMENTS(), std::string(80, 'r'));
}

// RATE is numeric with two decimals in ten characters, so 12.5 is stored right-aligned as "
// 12.50". SECURED is a logical field. STATUS_ here reads "A" without padding, so this table's
// status field is one wide.
TEST_F(BuiltFolder, TypedAccessorsOfEachKind) {
    folder.addRow("RESOURCESERVER", {{"RES_ID", std::string("    1")}});
    RESOURCESERVER res;
    ASSERT_TRUE(res.RLOCK());
    EXPECT_EQ(res.RATE(), 0.0);
    EXPECT_FALSE(res.SECURED());
    res.RATE(12.5);
    res.SECURED(true);
    res.STATUS_(std::string("A"));
    EXPECT_EQ(res.RATE(), 12.5);
    EXPECT_TRUE(res.SECURED());
    EXPECT_EQ(res.STATUS_(), "A");
    EXPECT_EQ(res.table().fieldBytes("RATE"), "     12.50");
    folder.addRow("BOOKINGSSERVER", {{"B_ID", std::string("    1")}});
    BOOKINGSSERVER book;
    ASSERT_TRUE(book.RLOCK());
    // A date field never written reads as an empty Date.
    EXPECT_TRUE(book.UPDATED().isEmpty());
    book.UPDATED(Date::fromYmd(2026, 3, 4));
    EXPECT_EQ(book.UPDATED(), Date::fromYmd(2026, 3, 4));
    MSGUSERSSERVER grants;            // empty: the accessors answer blank values
    EXPECT_EQ(grants.DELETE_(), " "); // the blank row past the end
    EXPECT_FALSE(grants.DELETE());
}

// The employee, history and message files are written in older layouts before any server opens
// them, and no index file is made for the employee table.
TEST_F(BuiltFolder, OlderLayoutOpensAndMissingFieldsHavePositionZero) {
    folder.writeTable("Emp.dbf", tp::test::olderEmployeeLayout());
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    folder.writeTable("MESSAGES.DBF", tp::test::olderMessageLayout());
    folder.addRow("history.dbf", {{"NAME_ID", std::string("1001")}, {"STATUS", std::string("B ")}});
    EMPSERVER emp;
    ASSERT_TRUE(emp.isOpen());
    // No index was written with the older employee file, so the server opens without one.
    EXPECT_FALSE(emp.hasIndex());
    // Fields the older file lacks have position 0, and their accessors read an empty string
    // instead of failing.
    EXPECT_EQ(emp.FIELDPOS("SMTP_ACCT"), 0);
    EXPECT_EQ(emp.FIELDPOS("CHANGED_BY"), 0);
    EXPECT_GT(emp.FIELDPOS("COMMENTS"), 0);
    EXPECT_EQ(emp.table().fieldInfo(emp.FIELDPOS("COMMENTS"))->width, 80);
    EXPECT_EQ(emp.CHANGED_BY(), "");
    HISTORY hist;
    ASSERT_TRUE(hist.isOpen());
    EXPECT_EQ(hist.FIELDPOS("CHANGED_BY"), 0);
    // In the older history file the status field is still sixth and is found by the symbol
    // STATUS_.
    EXPECT_EQ(hist.FIELDPOS("STATUS_"), 6);
    EXPECT_EQ(hist.STATUS_(), "B ");
    EXPECT_EQ(hist.CHANGED_BY(), ""); // a field the file lacks reads empty
    MESSAGESERVER msg;
    ASSERT_TRUE(msg.isOpen());
    EXPECT_EQ(msg.FIELDPOS("MSG1"), 0);
    // The older message file's last field is SEEYOU, and MSG1 is absent.
    EXPECT_EQ(msg.dataField(msg.FCOUNT())->name, "SEEYOU");
}

TEST_F(BuiltFolder, ExclusiveOpenFailsQuietlyWhileAnotherHoldsTheTable) {
    HISTORY shared;
    ASSERT_TRUE(shared.isOpen());
    // netErr is cleared first, so the later true comes from this refused opening alone.
    tp::table::setNetErr(false);
    int handlerCalls = 0;
    tp::table::setOpenErrorHandler([&](const std::string&, Status, const std::string&) {
        ++handlerCalls;
        return tp::table::OpenErrorAnswer::Ignore;
    });
    // A false second argument asks for an exclusive opening, which the shared HISTORY above
    // prevents.
    HISTORY exclusive(InitArg{}, false);
    EXPECT_FALSE(exclusive.isOpen());
    EXPECT_EQ(exclusive.STATUS(), Status::InUse);
    EXPECT_TRUE(tp::table::netErr());
    EXPECT_FALSE(exclusive.FLOCK());
    EXPECT_TRUE(exclusive.EOF_());
    EXPECT_EQ(exclusive.NAME_ID(), "");
    // An InUse refusal sets netErr but never reaches the open-error handler.
    EXPECT_EQ(handlerCalls, 0);
    // Any other failure goes to the handler, which may retry.
    folder.eraseIndex("STATCODE");
    // The STATCODE table is moved away, so its opening meets NotFound and goes to the handler.
    std::filesystem::rename(folder.tableFile("STATCODE"), folder.file("moved.dbf"));
    int retries = 0;
    // On the first call the handler moves the file back and answers Retry, so the second try
    // opens. Any further call would answer Ignore and leave the table closed.
    tp::table::setOpenErrorHandler([&](const std::string&, Status s, const std::string&) {
        EXPECT_EQ(s, Status::NotFound);
        if (++retries == 1) {
            std::filesystem::rename(folder.file("moved.dbf"), folder.tableFile("STATCODE"));
            return tp::table::OpenErrorAnswer::Retry;
        }
        return tp::table::OpenErrorAnswer::Ignore;
    });
    STATCODE codes;
    EXPECT_TRUE(codes.isOpen());
    EXPECT_EQ(retries, 1);
    // The handler is reset, so no later opening calls this lambda, which captures locals of this
    // case by reference.
    tp::table::setOpenErrorHandler({});
}

// An argument of the wrong type counts as absent; the instance defaults are set
// afresh for every object.
TEST_F(BuiltFolder, ConstructorArgumentsOfOtherTypesCountAsAbsent) {
    // false in the shared slot gives an exclusive opening. The file is closed again so the
    // following openings are not refused.
    HISTORY exclusive(InitArg{}, false);
    ASSERT_TRUE(exclusive.isOpen());
    EXPECT_FALSE(exclusive.isShared());
    EXPECT_TRUE(exclusive.CLOSE());
    // 0L for shared, 1.0 for read-only and 42L for the driver are not the expected types, so each
    // counts as absent: the table opens shared, writable and with the default driver.
    HISTORY numberForShared(InitArg{}, 0L, 1.0, 42L);
    ASSERT_TRUE(numberForShared.isOpen());
    EXPECT_TRUE(numberForShared.isShared());
    EXPECT_FALSE(numberForShared.table().isReadOnly());
    EXPECT_EQ(std::get<std::string>(numberForShared.XDRIVER), "DBFCDX");
    // true in the third slot opens read-only. The driver passed as a vector counts as absent.
    HISTORY readOnly(InitArg{}, InitArg{}, true, std::vector<std::string>{"DBFCDX"});
    EXPECT_TRUE(readOnly.table().isReadOnly());
    EXPECT_TRUE(readOnly.LREADONLYMODE);
    // LREADONLYMODE is false again for a new object, so the previous object's read-only setting
    // does not carry over.
    HISTORY next;
    EXPECT_FALSE(next.LREADONLYMODE);
    EXPECT_TRUE(next.isShared());
    // A text argument names the file; its folder becomes CDBFPATH.
    HISTORY byPath(folder.tableFile("HISTORY"));
    ASSERT_TRUE(byPath.isOpen());
    EXPECT_EQ(byPath.CDBFPATH, folder.path() + "/");
    EXPECT_EQ(byPath.CNAME, "history.dbf");
    // The earlier form keeps the given text as the file name.
    DEPTSERVER dept(folder.tableFile("DEPTSERVER"));
    ASSERT_TRUE(dept.isOpen());
    EXPECT_EQ(dept.CNAME, folder.tableFile("DEPTSERVER"));
    EXPECT_EQ(dept.CDBFPATH, "");
}

// The setting is put back before any assertion, so a failing check cannot leave exclusive openings
// on for later cases.
TEST_F(BuiltFolder, DepartmentOpensSharedEvenWhenExclusiveIsTheSetting) {
    tp::table::tableSettings().exclusiveByDefault = true;
    DEPTSERVER dept;
    CALENDAR cal;
    REMARKS remarks;
    // DEPTSERVER and CALENDAR still open shared under this setting; REMARKS follows it and opens
    // exclusive.
    tp::table::tableSettings().exclusiveByDefault = false;
    EXPECT_TRUE(dept.isShared());
    EXPECT_TRUE(cal.isShared());
    ASSERT_TRUE(remarks.isOpen());
    EXPECT_FALSE(remarks.isShared());
}

// Both rows share NAME_ID and are ordered by tag 1, so a and b start on record 1. Moving a leaves
// b where it was: each object keeps its own position.
TEST_F(BuiltFolder, TwoObjectsKeepTheirOwnRows) {
    folder.addRows("MYFOLDER", {{{"NAME_ID", std::string("1001")}, {"OTHER_ID", std::string("1002")}},
                                {{"NAME_ID", std::string("1001")}, {"OTHER_ID", std::string("1003")}}});
    MYFOLDER a;
    MYFOLDER b;
    ASSERT_TRUE(a.SKIP());
    EXPECT_EQ(a.OTHER_ID(), "1003");
    EXPECT_EQ(b.OTHER_ID(), "1002");
    EXPECT_EQ(a.RECNO(), 2);
    EXPECT_EQ(b.RECNO(), 1);
}

// Each class opened with no arguments stands on the first row of order 1; with its
// index file erased it opens in natural order on the first physical row.
TEST_F(BuiltFolder, OpensOnTheFirstRowOfOrderOneOrInNaturalOrderWithoutIndex) {
    // All tables are seeded before any server opens. Each gets C, B and A, in that physical order,
    // in its first key field, so key order is the reverse of record order.
    for (const auto& t : officeTables()) {
        const std::string field = firstKeyField(t);
        folder.addRows(
            t.className,
            {{{field, std::string("C")}}, {{field, std::string("B")}}, {{field, std::string("A")}}});
    }
    for (const auto& t : officeTables()) {
        SCOPED_TRACE(std::string(t.className));
        // The layout's file field name is turned into its accessor symbol for getText.
        const std::string field(t.field(firstKeyField(t))->symbol);
        auto server = makeServer(t.className);
        ASSERT_TRUE(server->isOpen());
        EXPECT_TRUE(server->hasIndex());
        EXPECT_EQ(server->INDEXORD(), 1);
        EXPECT_EQ(server->table().orderName(1), t.tags[0].name);
        EXPECT_EQ(server->table().orderCount(), static_cast<int>(t.tags.size()));
        // With the index, the first row of order 1 is record 3, the one holding "A"; one SKIP
        // reaches "B".
        EXPECT_EQ(server->RECNO(), 3);
        EXPECT_EQ(trim(server->getText(field)), "A");
        EXPECT_TRUE(server->SKIP());
        EXPECT_EQ(trim(server->getText(field)), "B");
        EXPECT_TRUE(server->CLOSE());

        // With the index file erased, the same class opens in natural order on record 1, "C", and
        // Status is still Ok.
        folder.eraseIndex(t.className);
        auto natural = makeServer(t.className);
        ASSERT_TRUE(natural->isOpen());
        EXPECT_EQ(natural->STATUS(), Status::Ok);
        EXPECT_FALSE(natural->hasIndex());
        EXPECT_EQ(natural->INDEXORD(), 0);
        EXPECT_EQ(natural->RECNO(), 1);
        EXPECT_EQ(trim(natural->getText(field)), "C");
        // Without an index there is no order 1 to select.
        EXPECT_FALSE(natural->SETORDER(1));
    }
}

// An empty table still selects order 1 when an index exists, and stands at end of file.
TEST_F(BuiltFolder, EmptyTablesStandAtTheEnd) {
    EMPSERVER emp;
    EXPECT_EQ(emp.INDEXORD(), 1);
    EXPECT_TRUE(emp.EOF_());
}

// The employee table's template with NORDER 0.
class UnorderedEmployees : public OfficeServer {
public:
    // NORDER is set to 0 before open(), so the opening keeps natural order even though an index
    // file exists; open gets four empty arguments.
    UnorderedEmployees() : OfficeServer(tableLayout("EMPSERVER")) {
        NORDER = 0;
        open({}, {}, {}, {});
    }
};

TEST_F(BuiltFolder, OrderZeroLeavesTheNaturalOrder) {
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Zed")}}, {{"NAME", std::string("Abe")}}});
    // Zed was added first, so natural order stands on Zed at record 1, while the plain EMPSERVER's
    // order 1 stands on Abe.
    UnorderedEmployees unordered;
    EXPECT_TRUE(unordered.hasIndex());
    EXPECT_EQ(unordered.INDEXORD(), 0);
    EXPECT_EQ(unordered.RECNO(), 1);
    EMPSERVER emp;
    EXPECT_EQ(emp.NAME(), padRight("Abe", 25));
    // SETORDER(0) switches to natural order, and GOTOP goes back to Zed, the first physical row.
    EXPECT_TRUE(emp.SETORDER(0));
    EXPECT_EQ(emp.INDEXORD(), 0);
    emp.GOTOP();
    EXPECT_EQ(emp.NAME(), padRight("Zed", 25));
    // The NAME_ID tag is the employee index's fifth order.
    EXPECT_TRUE(emp.SETORDER("NAME_ID"));
    EXPECT_EQ(emp.INDEXORD(), 5);
    // An unknown tag is refused and leaves the current order unchanged.
    EXPECT_FALSE(emp.SETORDER("NOSUCHTAG"));
    EXPECT_EQ(emp.INDEXORD(), 5);
}

// Seeks match the characters given, in the order the tag keeps.
TEST_F(BuiltFolder, SeekMatchesThePartGiven) {
    // DEPT_ID sorts as text, so "10" and "11" come before "2"; the loop collects 1, 10, 11, 2.
    folder.addRows("DEPTSERVER", {{{"DEPT_ID", std::string("2")}},
                                  {{"DEPT_ID", std::string("10")}},
                                  {{"DEPT_ID", std::string("1")}},
                                  {{"DEPT_ID", std::string("11")}}});
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Kim")}, {"PASSWORD", std::string("TIGER")}},
                                 {{"NAME", std::string("Lee")}, {"PASSWORD", std::string("LION")}}});
    DEPTSERVER dept;
    std::vector<std::string> order;
    for (dept.GOTOP(); !dept.EOF_(); tp::test::step(dept))
        order.push_back(trim(dept.DEPT_ID()));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "10", "11", "2"}));
    ASSERT_TRUE(dept.SEEK(std::string("1")));
    EXPECT_TRUE(dept.FOUND());
    EXPECT_EQ(dept.DEPT_ID(), "1   ");
    ASSERT_TRUE(dept.RLOCK());
    // The "1" row is deleted, so the next seek for "1" skips it and lands on "10", the next key
    // starting with "1".
    ASSERT_TRUE(dept.DELETE());
    EXPECT_TRUE(dept.UNLOCK());
    ASSERT_TRUE(dept.SEEK(std::string("1")));
    EXPECT_EQ(dept.DEPT_ID(), "10  ");
    // No key starts with "3", and every key sorts before it, so the seek fails at end of file with
    // FOUND false.
    EXPECT_FALSE(dept.SEEK(std::string("3")));
    EXPECT_TRUE(dept.EOF_());
    EXPECT_FALSE(dept.FOUND());

    EMPSERVER emp;
    // Under the PASSWORD tag, "LION" matches Lee's row; "LIONS" is longer than the stored key and
    // matches nothing.
    ASSERT_TRUE(emp.SETORDER("PASSWORD"));
    ASSERT_TRUE(emp.SEEK(std::string("LION")));
    EXPECT_EQ(emp.NAME(), padRight("Lee", 25));
    EXPECT_FALSE(emp.SEEK(std::string("LIONS")));
}

// Re-index work: exclusive open, whole-table lock, pack, tags created in order.
TEST_F(BuiltFolder, PackAndCreateOrderOnAnExclusiveOpen) {
    // Two rows are seeded, then a third is added with a true last argument. PACK leaves LASTREC at
    // 2, so that third row is removed by the pack.
    folder.addRows("STATCODE", {{{"S_ID", std::string("11")}, {"S_DESC", std::string("Lunch")}},
                                {{"S_ID", std::string("10")}, {"S_DESC", std::string("Away")}}});
    // The index is erased after seeding, so the tags are built from scratch below.
    folder.addRow("STATCODE", {{"S_ID", std::string("12")}, {"S_DESC", std::string("Gone")}}, true);
    folder.eraseIndex("STATCODE");
    const auto& t = tableLayout("STATCODE");
    STATCODE codes(InitArg{}, false);
    ASSERT_TRUE(codes.isOpen());
    EXPECT_FALSE(codes.isShared());
    ASSERT_TRUE(codes.FLOCK());
    // PACK runs only after the exclusive opening and the successful FLOCK above.
    ASSERT_TRUE(codes.PACK());
    EXPECT_EQ(codes.LASTREC(), 2);
    // Tags are created in layout order into the table's own index file, so tag 1 becomes order 1
    // again.
    for (const auto& tag : t.tags)
        ASSERT_TRUE(codes.CREATEORDER(std::string(tag.name), std::string(t.indexName), std::string(tag.key)));
    EXPECT_FALSE(codes.CREATEORDER("OTHER", "OTHERFILE", "S_ID")); // only the table's own index file
    EXPECT_TRUE(codes.CLOSE());
    // The reopened server uses order 1 (S_ID), so it stands on "10"; under S_DESC, "Away" sorts
    // before "Lunch".
    STATCODE reopened;
    EXPECT_TRUE(reopened.hasIndex());
    EXPECT_EQ(reopened.S_ID(), "10");
    ASSERT_TRUE(reopened.SETORDER("S_DESC"));
    reopened.GOTOP();
    EXPECT_EQ(trim(reopened.S_DESC()), "Away");
}

TEST_F(BuiltFolder, ProgramWideUnlockCommitAndClose) {
    folder.addRows("REMARKS", {{{"NAME_ID", std::string("1001")}}, {{"NAME_ID", std::string("1002")}}});
    REMARKS mine;
    MYFOLDER folderTable;
    REMARKS other; // another opening of the same file: its locks exclude ours
    ASSERT_TRUE(mine.RLOCK());
    mine.COMMENTS(std::string("Back at two"));
    // other reaches the row mine holds locked, so other's lock attempt must fail while mine holds
    // it.
    ASSERT_TRUE(other.GOTO(mine.RECNO()));
    EXPECT_FALSE(other.RLOCK());
    EXPECT_TRUE(tp::table::DBUNLOCKALL()); // writes mine's change back and releases its lock
    EXPECT_TRUE(other.RLOCK());
    EXPECT_EQ(trim(other.COMMENTS()), "Back at two"); // the change was written back on release
    EXPECT_TRUE(other.UNLOCK());
    EXPECT_TRUE(tp::table::DBCOMMITALL());
    // DBCLOSEALL closes every open server, MYFOLDER included, though nothing was called on it.
    tp::table::DBCLOSEALL();
    // Each closed server stands at end of file and refuses both locking and appending; the field
    // then reads empty.
    for (OfficeServer* s : std::initializer_list<OfficeServer*>{&mine, &folderTable, &other}) {
        EXPECT_FALSE(s->isOpen());
        EXPECT_TRUE(s->EOF_());
        EXPECT_FALSE(s->RLOCK());
        EXPECT_FALSE(s->APPEND());
    }
    EXPECT_EQ(mine.COMMENTS(), "");
}

TEST(TableClasses, TextArgumentsAreTextEvenAsLiterals) {
    // The first check requires a string literal to be held as text, not taken as the bool
    // alternative.
    InitArg file = "Emp.dbf";
    InitArg flag = true;
    InitArg number = 1;
    EXPECT_TRUE(std::holds_alternative<std::string>(file));
    EXPECT_TRUE(std::holds_alternative<bool>(flag));
    EXPECT_FALSE(std::holds_alternative<bool>(number)); // a number is no logic value
}

// A workstation that read a row before another changed it still keeps the other's
// change when it locks the row and writes a field of its own.
TEST_F(BuiltFolder, LockingReadsTheRowAgainSoNoChangeIsLost) {
    // board is constructed first and so reads the row before settings changes it.
    folder.addRow("EMPSERVER", {{"NAME", std::string("Kim")}, {"NAME_ID", std::string("1001")}});
    EMPSERVER board;    // has read the row
    EMPSERVER settings; // another workstation
    ASSERT_TRUE(settings.RLOCK());
    settings.PHONE(std::string("555-0100"));
    EXPECT_TRUE(settings.UNLOCK());
    // board's RLOCK reads the row again, so its later write keeps the PHONE that settings stored
    // meanwhile; fresh confirms both fields.
    ASSERT_TRUE(board.RLOCK());
    board.STATUS_(std::string("B "));
    EXPECT_TRUE(board.UNLOCK());
    EMPSERVER fresh;
    EXPECT_EQ(trim(fresh.PHONE()), "555-0100");
    EXPECT_EQ(fresh.STATUS_(), "B ");
}

// Each template file exists in the folder empty, without an index, and with the layout's field
// names, types and widths in order.
TEST_F(BuiltFolder, TemplateTablesHaveTheCurrentLayouts) {
    for (const auto& t : templateTables()) {
        SCOPED_TRACE(std::string(t.fileName));
        tp::table::Table tab;
        ASSERT_TRUE(tab.open(folder.file(t.fileName)));
        EXPECT_EQ(tab.lastRec(), 0);
        EXPECT_FALSE(tab.hasIndex());
        ASSERT_EQ(tab.fieldCount(), static_cast<int>(t.layout->fields.size()));
        for (int pos = 1; pos <= tab.fieldCount(); ++pos) {
            const auto& f = t.layout->fields[static_cast<size_t>(pos - 1)];
            EXPECT_EQ(tab.fieldInfo(pos)->name, f.name);
            EXPECT_EQ(tab.fieldInfo(pos)->type, f.type);
            EXPECT_EQ(tab.fieldInfo(pos)->width, f.width);
        }
    }
    tp::table::Table emp;
    ASSERT_TRUE(emp.open(folder.file("NEWEMP.DBF")));
    EXPECT_EQ(emp.header().recordLength, 789);
}

// File names are matched without regard to case, in a folder or along the search path.
TEST_F(BuiltFolder, FileSpecificationsFindNamesInAnyCase) {
    // A full path splits into a folder with a trailing slash, a name without extension, and an
    // extension with its dot.
    tp::table::FILESPEC file("/data/office/Emp.dbf");
    EXPECT_EQ(file.path(), "/data/office/");
    EXPECT_EQ(file.fileName(), "Emp");
    EXPECT_EQ(file.extension(), ".dbf");
    EXPECT_EQ(file.fullPath(), "/data/office/Emp.dbf");
    // complete() keeps the name already given, adds no extension, and fills in the current
    // directory as the folder.
    tp::table::FILESPEC bare("EMP");
    bare.complete("Emp.dbf");
    EXPECT_EQ(bare.fileName(), "EMP");
    EXPECT_EQ(bare.extension(), "");
    // A specification holding only a folder gets name and extension from complete().
    EXPECT_EQ(bare.path(), std::filesystem::current_path().string() + "/");
    tp::table::FILESPEC onlyFolder(folder.path() + "/");
    onlyFolder.complete("Emp.dbf");
    EXPECT_EQ(onlyFolder.fullPath(), folder.path() + "/Emp.dbf");

    // The search path is ';'-separated; the missing folder is passed over and the upper-case
    // "EMP.CDX" is found as the employee index file.
    tp::table::tableSettings().searchPath = "/nonexistent-folder;" + folder.path();
    tp::table::FILESPEC search("EMP.CDX");
    ASSERT_TRUE(search.FIND());
    EXPECT_EQ(search.fullPath(), folder.indexFile("EMPSERVER"));
    tp::table::FILESPEC inFolder(folder.path() + "/statcode.DBF");
    ASSERT_TRUE(inFolder.FIND());
    // The name reported is the one on disk, Statcode.dbf, not the case that was asked for.
    EXPECT_EQ(inFolder.fileName() + inFolder.extension(), "Statcode.dbf");
    tp::table::FILESPEC missing("NOSUCH.CDX");
    EXPECT_FALSE(missing.FIND());
}

// The employee template with a folder of its own.
class EmployeesIn : public OfficeServer {
public:
    // CDBFPATH is set before open(), so the opening looks in that folder for the class's own file.
    EmployeesIn(const std::string& dir, const InitArg& file) : OfficeServer(tableLayout("EMPSERVER")) {
        CDBFPATH = dir;
        open(file, {}, {}, {});
    }
};

TEST_F(BuiltFolder, ClassFolderAndFileArgument) {
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Zed")}}, {{"NAME", std::string("Abe")}}});
    // The search path names only a missing folder, so the files are found through CDBFPATH alone.
    tp::table::tableSettings().searchPath = "/nonexistent-folder";
    const std::string dir = folder.path() + "/";
    EmployeesIn byFolder(dir, InitArg{});
    ASSERT_TRUE(byFolder.isOpen());
    EXPECT_EQ(byFolder.INDEXORD(), 1);
    EXPECT_EQ(trim(byFolder.getText("NAME")), "Abe");

    // A full path into the same folder is split: CDBFPATH keeps the folder and CNAME the bare file
    // name.
    EmployeesIn sameFile(dir, dir + "Emp.dbf"); // the class's own file
    ASSERT_TRUE(sameFile.isOpen());
    EXPECT_EQ(sameFile.CDBFPATH, dir);
    EXPECT_EQ(sameFile.CNAME, "Emp.dbf");
    EXPECT_EQ(sameFile.INDEXORD(), 1);

    DataFolder other;
    other.addRow("EMPSERVER", {{"NAME", std::string("Other")}});
    // A path into another folder replaces both CDBFPATH and CNAME, and its rows are read, still in
    // order 1.
    EmployeesIn elsewhere(dir, other.path() + "/EMP.DBF"); // another file: its folder and name are kept
    ASSERT_TRUE(elsewhere.isOpen());
    EXPECT_EQ(elsewhere.CDBFPATH, other.path() + "/");
    EXPECT_EQ(elsewhere.CNAME, "EMP.DBF");
    EXPECT_EQ(elsewhere.INDEXORD(), 1);
    EXPECT_EQ(trim(elsewhere.getText("NAME")), "Other");
}

// STATUS stays the server's status: no table class has a field accessor of that name.
template <typename T>
concept WritesStatusField = requires(T& server) {
    // The requirement holds only if STATUS can be called with a string; the static_assert below
    // requires that it cannot.
    server.STATUS(std::string());
};
static_assert(!WritesStatusField<EMPSERVER>);
// STATUS() returns the server's Status, while the fields STATUS_ and DELETE keep text and bool
// accessors.
static_assert(std::is_same_v<decltype(std::declval<EMPSERVER&>().STATUS()), Status>);
static_assert(std::is_same_v<decltype(std::declval<HISTORY&>().STATUS_()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<MSGUSERSSERVER&>().DELETE()), bool>);

namespace {

// Another program's exclusive use of a table (the night job's re-index holds each for a moment).
struct HeldAlone {
    // The table is opened with ShareMode::Exclusive, so the servers' shared openings of the same
    // file are refused until release().
    explicit HeldAlone(const std::string& path) {
        EXPECT_TRUE(table.open(path, {tp::table::ShareMode::Exclusive, false}));
    }
    // The result of close is discarded.
    void release() { (void)table.close(); }
    tp::table::Table table;
};

// The steps a wait of the table classes went through, and a step of the program's at one Tick.
struct WaitRecorder {
    // The hook installed here records every step it is handed. At each Tick it calls atTick with
    // the 1-based tick count, and the replaced hook is kept in previous_.
    explicit WaitRecorder(std::function<void(int tick)> atTick = {}) : atTick_(std::move(atTick)) {
        previous_ = tp::table::setWaitHook([this](tp::table::WaitStep step) {
            steps.push_back(step);
            if (step == tp::table::WaitStep::Tick && atTick_) atTick_(++ticks_);
        });
    }
    // Restoring the hook and zeroing both wait times keeps a timeout set inside one block from
    // reaching later openings.
    ~WaitRecorder() {
        tp::table::setWaitHook(std::move(previous_));
        tp::table::File::setLockWaitMs(0);
        tp::table::setRowLockWaitMs(0);
    }
    size_t count(tp::table::WaitStep step) const { return std::count(steps.begin(), steps.end(), step); }
    std::vector<tp::table::WaitStep> steps;

private:
    std::function<void(int)> atTick_;
    int ticks_ = 0;
    tp::table::WaitHook previous_;
};

} // namespace

// A table another program holds alone for a moment is waited for, the program's hook answering
// between the tries; one held past the wait is named as held alone, takes the order asked for
// meanwhile, and opens at the next step (openAgain, an append) once it is free. An exclusive
// opening does not wait for the openings that hold the table for the day.
TEST_F(BuiltFolder, ATableHeldAloneIsWaitedForAndOpenedAgainAtTheNextStep) {
    // Zed sorts after Amy by name and has NAME_ID 1001, so the first row depends on the order
    // chosen.
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Zed")}, {"NAME_ID", std::string("1001")}},
                                 {{"NAME", std::string("Amy")}, {"NAME_ID", std::string("1002")}}});
    const std::string emp = folder.tableFile("EMPSERVER");
    {
        HeldAlone other(emp);
        // The hold ends at the third Tick, so the opening succeeds after exactly three ticks
        // between Begin and End.
        WaitRecorder waits([&](int tick) {
            if (tick == 3) other.release();
        });
        EMPSERVER employees;
        EXPECT_TRUE(employees.isOpen());
        EXPECT_EQ(trim(employees.NAME()), "Amy"); // on the first row by name, as any opening
        EXPECT_EQ(waits.steps.front(), tp::table::WaitStep::Begin);
        EXPECT_EQ(waits.steps.back(), tp::table::WaitStep::End);
        EXPECT_EQ(waits.count(tp::table::WaitStep::Tick), 3u);
    }
    {
        HeldAlone other(emp);
        WaitRecorder waits;
        // With a 60 ms limit and no release, the wait ends once (one End) and the opening fails
        // with InUse.
        tp::table::File::setLockWaitMs(60);
        EMPSERVER employees;
        ASSERT_FALSE(employees.isOpen());
        EXPECT_EQ(employees.STATUS(), Status::InUse);
        EXPECT_EQ(waits.count(tp::table::WaitStep::End), 1u);
        // The failure is reported as the table being held alone, and names the employee file's
        // path.
        const WriteFailure why = writeFailureOf(employees);
        EXPECT_EQ(why.cause, WriteCause::HeldAlone);
        EXPECT_EQ(why.path, emp);
        // The order asked for while closed is refused now, yet becomes the order once openAgain
        // succeeds.
        EXPECT_FALSE(employees.SETORDER(std::string("NAME_ID")));
        EXPECT_FALSE(employees.openAgain()); // still held
        MESSAGESERVER messages;
        ASSERT_TRUE(messages.isOpen());
        // An exclusive opening is refused at once: the workstations' openings stay for the day.
        const size_t before = waits.steps.size();
        // The shared MESSAGESERVER above makes this exclusive opening fail, and no wait step is
        // recorded for it.
        MESSAGESERVER exclusiveMessages(InitArg{}, false);
        EXPECT_FALSE(exclusiveMessages.isOpen());
        EXPECT_EQ(waits.steps.size(), before);
        other.release();
        // After release, openAgain opens under NAME_ID, so the first row is Zed (1001).
        ASSERT_TRUE(employees.openAgain());
        EXPECT_EQ(employees.INDEXORD(), employees.table().orderPos("NAME_ID"));
        EXPECT_EQ(trim(employees.NAME()), "Zed");
        EXPECT_TRUE(employees.CLOSE());
        // Once the user has closed the server, openAgain does nothing.
        EXPECT_FALSE(employees.openAgain()); // closed by its user: stays closed
    }
    {
        HeldAlone other(folder.tableFile("REMARKS"));
        // The wait time is put back to zero right after the failed opening, so the append below
        // does not wait.
        tp::table::File::setLockWaitMs(60);
        REMARKS remarks;
        tp::table::File::setLockWaitMs(0);
        ASSERT_FALSE(remarks.isOpen());
        other.release();
        // A form made during the hold saves once it is over.
        EXPECT_FALSE(appendOf(remarks));
        remarks.NAME_ID(std::string("1001"));
        EXPECT_FALSE(commitOf(remarks));
        EXPECT_TRUE(remarks.UNLOCK());
        // The file ends with exactly one row holding 1001, so the append and commit wrote through
        // a new opening.
        EXPECT_EQ(tp::test::column(folder.tableFile("REMARKS"), "NAME_ID"), std::vector<std::string>{"1001"});
    }
}

// A row another workstation locks for a moment is waited for, on the row asked for whatever the
// windows did with the table meanwhile; one locked past the wait is refused as another's lock. A
// refusal that will not pass (no row to lock) is not waited for.
TEST_F(BuiltFolder, ARowLockedForAMomentIsWaitedFor) {
    // Both servers use natural order below, so GOTO record numbers mean the same rows for each.
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Kim")}, {"NAME_ID", std::string("1001")}},
                                 {{"NAME", std::string("Lee")}, {"NAME_ID", std::string("1002")}}});
    EMPSERVER other;
    EMPSERVER board;
    board.SETORDER(0);
    other.SETORDER(0);
    ASSERT_TRUE(other.GOTO(1) && other.RLOCK());
    {
        // At every tick the hook moves board to record 2, and at tick 2 other frees record 1.
        WaitRecorder waits([&](int tick) {
            board.GOTO(2); // a reading of the window's list moves the table
            if (tick == 2) {
                EXPECT_TRUE(other.UNLOCK());
            }
        });
        ASSERT_TRUE(board.GOTO(1));
        // The lock still lands on record 1, the row asked for, despite the moves during the wait,
        // and only that record is locked.
        ASSERT_TRUE(board.RLOCK());
        EXPECT_EQ(board.RECNO(), 1);
        EXPECT_EQ(board.table().lockedRecords(), std::vector<long>{1});
        EXPECT_EQ(waits.count(tp::table::WaitStep::Tick), 2u);
        EXPECT_TRUE(board.UNLOCK());
    }
    ASSERT_TRUE(other.GOTO(1) && other.RLOCK());
    {
        WaitRecorder waits;
        // With a 50 ms limit and other still holding record 1, the wait ends once and the lock is
        // refused.
        tp::table::setRowLockWaitMs(50);
        ASSERT_TRUE(board.GOTO(1));
        EXPECT_FALSE(board.RLOCK());
        EXPECT_EQ(waits.count(tp::table::WaitStep::End), 1u);
        // The refusal is reported as another's lock on the employee file.
        const WriteFailure refused = lockRefusalOf(board);
        EXPECT_EQ(refused.cause, WriteCause::InUse);
        EXPECT_EQ(refused.path, folder.tableFile("EMPSERVER"));
        ASSERT_TRUE(board.table().standOnNoRow());
        const size_t before = waits.steps.size();
        // On the row past the end there is nothing to lock, so the refusal comes at once with no
        // wait steps.
        EXPECT_FALSE(board.RLOCK()); // the phantom row
        EXPECT_EQ(waits.steps.size(), before);
    }
    // other's lock on record 1 is released at the end of the case.
    EXPECT_TRUE(other.UNLOCK());
}
