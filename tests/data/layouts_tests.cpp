/*
 * Checks the table layouts from data/layouts.h against fixed expectations. It covers the order of
 * the tables, their record lengths, field counts and tags, and the limits the DBF file format puts
 * on field names and types. It also covers the STATUS field's other symbol and the per-class
 * declarations. Lookups by class name, by file name and by template are checked by address, so
 * each must return the same layout object held in officeTables().
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/layouts.h"

using namespace tp::data;

// Record lengths, field counts and first tags as the table descriptions give them.
TEST(Layouts, EveryTableInReindexOrder) {
    // One row per table, in the order officeTables() returns them. The record lengths and tag
    // counts are the exact values the layouts must produce.
    struct Expect {
        const char* cls;
        const char* file;
        int fields;
        int recordLength;
        const char* firstTag;
        size_t tags;
    } expected[] = {
        {"EMPSERVER", "Emp.dbf", 25, 789, "NAME", 5},
        {"DEPTSERVER", "Dept.dbf", 2, 35, "DEPT", 2},
        {"MESSAGESERVER", "MESSAGES.DBF", 17, 886, "ID_TO", 1},
        {"MSGUSERSSERVER", "MSGUSERS.DBF", 4, 11, "NAME_ID", 2},
        {"STATCODE", "Statcode.dbf", 9, 90, "S_ID", 2},
        {"HISTORY", "history.dbf", 9, 135, "NAME_ID", 3},
        {"CALENDAR", "Calendar.dbf", 9, 137, "NAME_ID", 2},
        {"CALUSERSSERVER", "CALUSERS.DBF", 4, 11, "NAME_ID", 2},
        {"MYFOLDER", "Myfolder.dbf", 2, 9, "NAME_ID", 1},
        {"REMARKS", "remarks.dbf", 2, 85, "NAME_ID", 1},
        {"RESOURCESERVER", "RESOURCE.DBF", 10, 627, "RES_DESC", 3},
        {"RESTYPESSERVER", "RESTYPES.DBF", 3, 57, "RESTYPE_ID", 2},
        {"BOOKINGSSERVER", "BOOKINGS.DBF", 13, 625, "B_ID", 2},
    };
    // Comparing addresses proves that tableLayout and findTable hand back the entries of this list
    // and not copies.
    auto tables = officeTables();
    ASSERT_EQ(tables.size(), std::size(expected));
    for (size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.cls);
        EXPECT_EQ(t.className, e.cls);
        EXPECT_EQ(t.fileName, e.file);
        EXPECT_EQ(static_cast<int>(t.fields.size()), e.fields);
        EXPECT_EQ(t.recordLength(), e.recordLength);
        ASSERT_EQ(t.tags.size(), e.tags);
        EXPECT_EQ(t.tags[0].name, e.firstTag);
        EXPECT_EQ(&tableLayout(e.cls), &t);
        EXPECT_EQ(findTable(e.file), &t);
    }
}

// The DBF limits: a name of at most ten characters, unique within its table, and a type of C, D, N
// or L. D fields are eight wide and L fields one wide. Only N fields carry decimals, and a
// picture, when there is one, spans the whole field width.
TEST(Layouts, FieldNamesFitTheFileFormat) {
    for (const auto& t : officeTables()) {
        std::set<std::string> names;
        for (const auto& f : t.fields) {
            SCOPED_TRACE(std::string(t.className) + "." + std::string(f.name));
            EXPECT_LE(f.name.size(), 10u);
            EXPECT_TRUE(names.insert(std::string(f.name)).second) << "duplicate field";
            EXPECT_NE(std::string("CDNL").find(f.type), std::string::npos);
            if (f.type == 'D') {
                EXPECT_EQ(f.width, 8);
            }
            if (f.type == 'L') {
                EXPECT_EQ(f.width, 1);
            }
            if (f.type != 'N') {
                EXPECT_EQ(f.decimals, 0);
            }
            if (!f.picture.empty()) {
                EXPECT_EQ(static_cast<int>(f.picture.size()), f.width);
            }
        }
        for (const auto& tag : t.tags)
            EXPECT_LE(tag.name.size(), 10u);
    }
}

// The STATUS field keeps its stored name but is reached under another symbol. The help context
// joins the class name and the symbol with an underscore, so "EmpServer" and "_STATUS" give
// "EmpServer__STATUS". A lookup by either name finds the same field.
TEST(Layouts, StatusFieldsAreExposedUnderAnotherSymbol) {
    struct Case {
        const char* cls;
        const char* symbol;
        const char* caption;
        const char* help;
    } cases[] = {
        {"EMPSERVER", "_STATUS", " Status", "EmpServer__STATUS"},
        {"HISTORY", "STATUS_", "Status ", "History_STATUS_"},
        {"CALENDAR", "STATUS_", "Status ", "Calendar_STATUS_"},
        {"RESOURCESERVER", "STATUS_", "Status ", "ResourceServer_STATUS_"},
    };
    for (const auto& c : cases) {
        const auto& t = tableLayout(c.cls);
        const FieldLayout* f = t.field("STATUS");
        ASSERT_NE(f, nullptr) << c.cls;
        EXPECT_EQ(f->name, "STATUS");
        EXPECT_EQ(f->symbol, c.symbol);
        EXPECT_EQ(f->caption, c.caption);
        EXPECT_EQ(t.fieldHelpContext(*f), c.help);
        EXPECT_EQ(t.field(c.symbol), f);
    }
    // No other field of any table is renamed.
    int renamed = 0;
    for (const auto& t : officeTables())
        for (const auto& f : t.fields)
            renamed += f.symbol != f.name;
    // Counts every field whose symbol differs from its name across all tables. Exactly the four
    // STATUS fields above may do so.
    EXPECT_EQ(renamed, 4);
}

// fieldPos is counted from one: CHANGED_BY is the 25th and last EMPSERVER field, and an unknown
// name gives 0. sharedDefault is optional, and MYFOLDER leaves it unset. The index file takes the
// table's base name with a .CDX extension.
TEST(Layouts, ClassDeclarations) {
    const auto& dept = tableLayout("DEPTSERVER");
    EXPECT_TRUE(dept.earlierForm);
    EXPECT_EQ(dept.sharedDefault, true);
    EXPECT_EQ(dept.description, "Departments");
    EXPECT_EQ(dept.specPrefix, "DEPT");
    EXPECT_EQ(dept.field("DEPT_NAME")->picture, "!XXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    EXPECT_EQ(dept.indexListTags[0].name, "DEPT_ID"); // differs from the built tag "DEPT"
    EXPECT_TRUE(tableLayout("MYFOLDER").earlierForm);
    EXPECT_FALSE(tableLayout("MYFOLDER").sharedDefault.has_value());
    EXPECT_FALSE(tableLayout("REMARKS").earlierForm);
    EXPECT_EQ(tableLayout("CALENDAR").sharedDefault, true);
    EXPECT_EQ(tableLayout("STATCODE").indexListTags.size(), 1u);
    EXPECT_EQ(tableLayout("EMPSERVER").field("NAME")->picture, std::string(25, 'X'));
    EXPECT_EQ(tableLayout("EMPSERVER").fieldPos("CHANGED_BY"), 25);
    EXPECT_EQ(tableLayout("EMPSERVER").fieldPos("NOPE"), 0);
    EXPECT_EQ(tableLayout("BOOKINGSSERVER").indexFileName(), "BOOKINGS.CDX");
    EXPECT_EQ(tableLayout("HISTORY").indexErrorText,
              "History Log Index Error! Unable to open file exclusively.  Please check other users.");
    EXPECT_EQ(tableLayout("REMARKS").indexErrorText,
              "Comments History Index Error! Unable to open file exclusively.  Please check other users and "
              "make sure the Tallyport Scheduler is closed.");
}

// Each template has a file name of its own but points at the live layout object, so it can never
// drift from the current table layout.
TEST(Layouts, TemplatesCopyTheCurrentLayouts) {
    auto t = templateTables();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].fileName, "NEWEMP.DBF");
    EXPECT_EQ(t[0].layout, &tableLayout("EMPSERVER"));
    EXPECT_EQ(t[1].fileName, "NEWHIST.DBF");
    EXPECT_EQ(t[1].layout, &tableLayout("HISTORY"));
    EXPECT_EQ(t[2].fileName, "NEWMESG.DBF");
    EXPECT_EQ(t[2].alias, "NEWMESG");
    EXPECT_EQ(t[2].layout, &tableLayout("MESSAGESERVER"));
}
