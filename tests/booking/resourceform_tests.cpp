// The resource administration and its category dialog: ids that are never given twice (deleted
// categories, resources named only by bookings), names trimmed and cut, the Details page's
// Apply and Cancel, refused locks, the empty category table, and the level every window asks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "booking/purgebookings.h"
#include "booking/resourcecategory.h"
#include "booking/resourceform.h"
#include "frame/writefailure.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "tests/booking/bookingfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/viewreaders.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::booking;
using tp::test::BookingTest;
using tp::test::Today;

namespace {

class ResourceAdminTest : public BookingTest {
protected:
    static std::vector<std::string> categories() {
        return live<data::RESTYPESSERVER>("RESTYPE_ID", "RT_DESC");
    }
    static std::vector<std::string> resourceRows() {
        return live<data::RESOURCESERVER>("RES_ID", "RES_DESC");
    }
    static std::vector<QString> listed(RESOURCEFORM& w) {
        return tp::test::listColumn(*w.LISTVIEWRESOURCES(), QStringLiteral("RESDESC"));
    }
    // Another workstation deletes a row.
    template <class Table> static void deleteElsewhere(long recno) {
        Table other;
        other.GOTO(recno);
        ASSERT_TRUE(other.RLOCK());
        EXPECT_TRUE(other.DELETE());
        EXPECT_TRUE(other.UNLOCK());
    }
    static void addCategory(const QString& typed) {
        RESOURCECATEGORY d(nullptr);
        d.ADDCATEGORY();
        d.MRESOURCECATEGORY(typed);
        d.BUTTON_SAVE();
    }
};

TEST_F(ResourceAdminTest, CategoriesGetIdsThatAreNeverGivenTwiceAndTrimmedNames) {
    addCategory(QStringLiteral("  Rooms  "));
    EXPECT_EQ(categories(), std::vector<std::string>{"    1|Rooms"});
    addCategory(QString(55, QLatin1Char('x')));
    EXPECT_EQ(categories()[1], "    2|" + std::string(50, 'x'));

    // A rename keeps the id and trims.
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    1");
        EXPECT_EQ(d.MRESOURCECATEGORY(), QStringLiteral("Rooms"));
        EXPECT_EQ(d.control<QPushButton>(QStringLiteral("BUTTON_SAVE"))->text(), QStringLiteral("Save"));
        d.MRESOURCECATEGORY(QStringLiteral(" Meeting rooms "));
        d.BUTTON_SAVE();
        EXPECT_TRUE(d.isClosed());
    }
    EXPECT_EQ(categories()[0], "    1|Meeting rooms");

    // Deleting the highest category asks first; its id is not handed out again.
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    2");
        boxes.script({true});
        d.BUTTON_DELETE();
        EXPECT_EQ(boxes.last().kind, window::MessageKind::YesNo);
        EXPECT_TRUE(d.isClosed());
    }
    addCategory(QStringLiteral("Equipment"));
    EXPECT_EQ(categories(), (std::vector<std::string>{"    1|Meeting rooms", "    3|Equipment"}));
}

TEST_F(ResourceAdminTest, ACategoryWithResourcesOrALockedRowIsNotDeleted) {
    folder.addRows("RESTYPESSERVER", {category("    1", "Rooms"), category("    2", "Cars")});
    folder.addRow("RESOURCESERVER", resource("    1", "Room 1", "    1"));
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    1");
        d.BUTTON_DELETE();
        ASSERT_EQ(boxes.count(), 1u) << "no question while it has resources";
        EXPECT_EQ(boxes.last().text, RESOURCECATEGORY::hasResourcesText());
        EXPECT_FALSE(d.isClosed());
    }
    data::RESTYPESSERVER other;
    other.SETORDER(std::string("RESTYPE_ID"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("    2"))));
    ASSERT_TRUE(other.RLOCK());
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    2");
        boxes.script({false});
        d.BUTTON_DELETE();
        EXPECT_FALSE(d.isClosed()) << "No keeps it";
        boxes.script({true});
        d.BUTTON_DELETE();
        EXPECT_TRUE(tp::test::namesHeldLock(
            boxes.last().text,
            QStringLiteral("Unable to lock record to update changes. Please try again later."),
            other.table().path()));
        // A rename under the other lock keeps its own words (with the cause) and ends, as it
        // always has.
        d.MRESOURCECATEGORY(QStringLiteral("Vans"));
        d.BUTTON_SAVE();
        EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, RESOURCECATEGORY::lockFailedText(),
                                            other.table().path()));
        EXPECT_TRUE(d.isClosed());
    }
    EXPECT_EQ(categories(), (std::vector<std::string>{"    1|Rooms", "    2|Cars"}));
}

// A rename finds its category, or says it has been deleted meanwhile and writes nothing; an add
// past the last id says that no id is free.
TEST_F(ResourceAdminTest, ACategoryDeletedElsewhereOrOutOfIdsIsSaidAsSuch) {
    const long cars = folder.addRow("RESTYPESSERVER", category("    2", "Cars"));
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    2");
        deleteElsewhere<data::RESTYPESSERVER>(cars);
        d.MRESOURCECATEGORY(QStringLiteral("Vans"));
        d.BUTTON_SAVE();
        EXPECT_EQ(boxes.last().text, RESOURCECATEGORY::deletedElsewhereText());
        EXPECT_TRUE(d.isClosed());
    }
    data::RESTYPESSERVER all;
    all.GOTO(cars);
    EXPECT_EQ(trimRight(all.RT_DESC()), "Cars") << "written into the deleted row";

    EXPECT_TRUE(all.CLOSE());
    folder.addRow("RESTYPESSERVER", category("99998", "Last"));
    RESOURCECATEGORY d(nullptr);
    d.ADDCATEGORY();
    d.MRESOURCECATEGORY(QStringLiteral("One more"));
    d.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("No more resource category numbers are free."));
    EXPECT_FALSE(d.isClosed());
    EXPECT_EQ(categories(), std::vector<std::string>{"99998|Last"});
}

TEST_F(ResourceAdminTest, OpeningAndRefillingTheCategoryListOpenNoDialog) {
    folder.addRows("RESTYPESSERVER", {category("    2", "Rooms"), category("    1", "Cars")});
    folder.addRows("RESOURCESERVER", {resource("    1", "Van", "    1"), resource("    2", "Room B", "    2"),
                                      resource("    3", "Room A", "    2")});
    std::unique_ptr<RESOURCEFORM> w;
    EXPECT_EQ(modalDialogsDuring([&] { w = std::make_unique<RESOURCEFORM>(nullptr); }), 0);
    EXPECT_EQ(modalDialogsDuring([&] { w->BUILDRESTYPES(); }), 0);
    EXPECT_EQ(boxes.count(), 0u);
    // The first category by name is current, its resources by name; the page is empty and off.
    EXPECT_EQ(w->CBRESOURCETYPES()->currentText(), QStringLiteral("Cars"));
    EXPECT_EQ(w->CBRESOURCETYPES()->itemText(0), QStringLiteral("- - Add New Resource Category - -"));
    EXPECT_EQ(w->CURRENTRESTYPEID(), "    1");
    EXPECT_EQ(listed(*w), std::vector<QString>{QStringLiteral("Van")});
    EXPECT_FALSE(w->details()->pageEnabled());

    // Choosing the add entry opens the category dialog in add mode; afterwards the first
    // category is current again.
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(tp::test::textOf(d, QStringLiteral("BUTTON_SAVE")), QStringLiteral("Add"));
        tp::test::typeText(d, QStringLiteral("MRESOURCECATEGORY"), QStringLiteral("Aaa"));
        tp::test::click(d, QStringLiteral("BUTTON_SAVE"));
    });
    ASSERT_TRUE(runner.run([&] {
        w->CBRESOURCETYPES()->setCurrentIndex(0);
        emit w->CBRESOURCETYPES()->activated(0);
    })) << runner.error().toStdString();
    EXPECT_EQ(w->CBRESOURCETYPES()->currentText(), QStringLiteral("Aaa"));
    EXPECT_TRUE(listed(*w).empty());
    w->CBRESOURCETYPES()->setCurrentIndex(3);
    emit w->CBRESOURCETYPES()->activated(3);
    EXPECT_EQ(listed(*w), (std::vector<QString>{QStringLiteral("Room A"), QStringLiteral("Room B")}));
}

TEST_F(ResourceAdminTest, AddGoesPastEveryIdUsedAndShowsTheNewResource) {
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    folder.addRow("RESOURCESERVER", resource("    3", "Zoo room", "    1"));
    folder.addRow("RESOURCESERVER", resource("    5", "Gone", "    1"), true);
    // Bookings still name resource 7, packed away long ago; the folder id does not count.
    folder.addRows("BOOKINGSSERVER", {booking("    1", "    7", Today, "09:00", Today, "10:00", "Old"),
                                      booking("    2", "99999", Today, "09:00", Today, "10:00", "Deleted")});
    RESOURCEFORM w(nullptr);
    boxes.script({true});
    w.RESOURCEADD();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to add a new resource for Rooms?"));
    EXPECT_EQ(resourceRows(), (std::vector<std::string>{"    3|Zoo room", "    8|<New Resource>"}));
    data::RESOURCESERVER r;
    r.SETORDER(std::string("RES_ID"));
    ASSERT_TRUE(r.SEEK(table::Value(std::string("    8"))));
    EXPECT_EQ(r.RESTYPE_ID(), "    1");
    EXPECT_EQ(r.STATUS_(), "A");
    EXPECT_FALSE(r.SECURED());
    EXPECT_TRUE(r.RLOCK()) << "the new row is unlocked";
    // "<New Resource>" sorts first: it is selected and on the page.
    EXPECT_EQ(w.details()->CURRENTID(), "    8");
    EXPECT_EQ(w.details()->MDESC(), QStringLiteral("<New Resource>"));
    EXPECT_EQ(w.details()->RBGSTATUS(), QStringLiteral("A"));
}

// A new resource's description is selected when its field takes the focus, also by a click, so
// that what the user types replaces it; a description of the resource's own is not.
TEST_F(ResourceAdminTest, TypingIntoANewResourcesDescriptionReplacesIt) {
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    RESOURCEFORM w(nullptr);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(tp::test::waitUntil([&] { return w.isActiveWindow(); }));
    boxes.script({true});
    w.RESOURCEADD();
    auto* desc = w.details()->control<QLineEdit>(QStringLiteral("MDESC"));
    ASSERT_EQ(desc->text(), RESOURCEFORM::newResourceText());
    const auto clickInto = [&] {
        w.LISTVIEWRESOURCES()->setFocus();
        QTest::mouseClick(desc, Qt::LeftButton, {}, desc->rect().center());
        return tp::test::waitUntil([&] { return desc->hasFocus(); });
    };
    ASSERT_TRUE(clickInto());
    ASSERT_TRUE(tp::test::waitUntil([&] { return desc->hasSelectedText(); }, 2000));
    QTest::keyClicks(desc, QStringLiteral("Projector"));
    EXPECT_EQ(desc->text(), QStringLiteral("Projector"));

    ASSERT_TRUE(clickInto());
    QCoreApplication::processEvents();
    EXPECT_FALSE(desc->hasSelectedText());
    w.close();
}

// Apply on a resource deleted at another workstation since the page showed it writes nothing
// and says so; an add past the last id says that no id is free.
TEST_F(ResourceAdminTest, ApplyToAResourceDeletedElsewhereOrAnAddOutOfIdsIsSaidAsSuch) {
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    const long room = folder.addRow("RESOURCESERVER", resource("    1", "Room 1", "    1"));
    RESOURCEFORM w(nullptr);
    w.LISTVIEWRESOURCES()->selectRow(0);
    RESOURCETABCONTROL_DETAILS& page = *w.details();
    ASSERT_EQ(page.CURRENTID(), "    1");
    deleteElsewhere<data::RESOURCESERVER>(room);
    page.MDESC(QStringLiteral("Room One"));
    page.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("This resource has been deleted."));
    EXPECT_FALSE(page.pageEnabled());
    EXPECT_TRUE(listed(w).empty());
    data::RESOURCESERVER all;
    all.GOTO(room);
    EXPECT_EQ(trimRight(all.RES_DESC()), "Room 1") << "written into the deleted row";

    {
        all.SETORDER(0);
        ASSERT_TRUE(all.APPEND()); // another workstation, while the window is open
        all.RES_ID(std::string("99998"));
        all.RES_DESC(std::string("Last"));
        all.RESTYPE_ID(std::string("    1"));
        EXPECT_TRUE(all.COMMIT());
        EXPECT_TRUE(all.UNLOCK());
    }
    boxes.script({true});
    w.RESOURCEADD();
    EXPECT_EQ(boxes.last().text, QStringLiteral("No more resource numbers are free."));
    EXPECT_EQ(resourceRows(), std::vector<std::string>{"99998|Last"});
}

TEST_F(ResourceAdminTest, ApplyWritesTrimmedValuesAndCancelPutsBackTheStoredOnes) {
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    folder.addRow("RESOURCESERVER", resource("    1", "Room 1", "    1", "X"));
    RESOURCEFORM w(nullptr);
    w.LISTVIEWRESOURCES()->selectRow(0);
    RESOURCETABCONTROL_DETAILS& page = *w.details();
    ASSERT_EQ(page.CURRENTID(), "    1");
    EXPECT_TRUE(page.pageEnabled());
    EXPECT_TRUE(page.RBGSTATUS().isEmpty()) << "a status other than A or I shows no button";

    page.MDESC(QStringLiteral("  ") + QString(61, QLatin1Char('d')));
    EXPECT_EQ(page.MDESC().size(), 60) << "the edit holds no more than the field stores";
    page.MNOTES(QStringLiteral(" notes "));
    page.MLOCATION(QStringLiteral(" Floor 2 "));
    page.BUTTON_SAVE();
    data::RESOURCESERVER r;
    EXPECT_EQ(trimRight(r.RES_DESC()), std::string(58, 'd'));
    EXPECT_EQ(trimRight(r.NOTES()), "notes");
    EXPECT_EQ(trimRight(r.LOCATION1()), "Floor 2");
    EXPECT_EQ(r.STATUS_(), "X") << "neither button chosen keeps the stored status";

    // A second Apply without a new selection writes to the same resource.
    page.control<QRadioButton>(QStringLiteral("RBINACTIVE"))->setChecked(true);
    page.MDESC(QStringLiteral("Room One"));
    page.BUTTON_SAVE();
    r.GOTOP();
    EXPECT_EQ(trimRight(r.RES_DESC()), "Room One");
    EXPECT_EQ(r.STATUS_(), "I");
    EXPECT_EQ(listed(w), std::vector<QString>{QStringLiteral("Room One")});

    page.MDESC(QStringLiteral("typed"));
    page.MLOCATION(QString());
    page.BUTTON_CANCEL();
    EXPECT_EQ(page.MDESC(), QStringLiteral("Room One"));
    EXPECT_EQ(page.MLOCATION(), QStringLiteral("Floor 2"));

    // A row held elsewhere: the lock text, nothing written, the typed value stays.
    data::RESOURCESERVER other;
    ASSERT_TRUE(other.RLOCK());
    page.MDESC(QStringLiteral("Held"));
    page.BUTTON_SAVE();
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        other.table().path()));
    EXPECT_EQ(page.MDESC(), QStringLiteral("Held"));
    w.LISTVIEWRESOURCES()->selectRow(0);
    boxes.script({true});
    w.RESOURCEDELETE();
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        other.table().path()));
    EXPECT_TRUE(other.UNLOCK());
    EXPECT_EQ(resourceRows(), std::vector<std::string>{"    1|Room One"});

    // A delete leaves the page showing the resource; Apply then writes nothing and says why.
    w.LISTVIEWRESOURCES()->selectRow(0);
    boxes.script({true});
    w.RESOURCEDELETE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to Delete resource Room One?"));
    EXPECT_TRUE(resourceRows().empty());
    page.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, RESOURCEFORM::goneText());
    EXPECT_TRUE(resourceRows().empty());
}

// A resource's Apply and a new resource that the table refuses (every write failing as on a full
// disk, another program holding the index past the wait): the
// rows on file as they were, one box naming the cause, and the page keeps what was typed; once
// the table takes changes again, Apply stores it.
TEST_F(ResourceAdminTest, AResourceSaveTheTableRefusesKeepsThePageAndNamesTheCause) {
    using tp::test::WriteFault;
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    folder.addRow("RESOURCESERVER", resource("    1", "Room 1", "    1"));
    RESOURCEFORM w(nullptr);
    RESOURCETABCONTROL_DETAILS& page = *w.details();
    const std::string path = data::RESOURCESERVER().table().path();
    int typed = 0;
    for (const WriteFault fault : {WriteFault::WritesFail, WriteFault::LockHeld}) {
        SCOPED_TRACE(tp::test::faultName(fault));
        const std::vector<std::string> before = resourceRows();
        const std::vector<QString> shownBefore = listed(w);
        const QString said = notSavedText(RESOURCEFORM::notSavedWhat(), {tp::test::causeOf(fault), path, {}});
        w.LISTVIEWRESOURCES()->selectRow(0);
        ASSERT_EQ(page.CURRENTID(), "    1");
        const QString desc = QStringLiteral("Room %1").arg(++typed + 1);
        page.MDESC(desc);
        boxes.clear();
        {
            tp::test::WriteFaultOn on(fault, path);
            page.BUTTON_SAVE();
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, said);
        EXPECT_EQ(page.MDESC(), desc);
        EXPECT_EQ(resourceRows(), before);
        EXPECT_EQ(listed(w), shownBefore);

        boxes.clear();
        boxes.script({true});
        {
            tp::test::WriteFaultOn on(fault, path);
            w.RESOURCEADD();
        }
        ASSERT_EQ(boxes.count(), 2u); // the question, then what was not saved
        EXPECT_EQ(boxes.last().text, said);
        EXPECT_EQ(resourceRows(), before);
        EXPECT_EQ(listed(w), shownBefore);

        w.LISTVIEWRESOURCES()->selectRow(0);
        page.MDESC(desc);
        page.BUTTON_SAVE();
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_EQ(resourceRows(), std::vector<std::string>{"    1|" + desc.toStdString()});
    }
}

// A new category and a rename that the table refuses: the categories on file as they were, one
// box naming the cause, and the dialog stays with the name typed; once the table takes changes
// again, Save stores it.
TEST_F(ResourceAdminTest, ACategorySaveTheTableRefusesKeepsTheDialogAndNamesTheCause) {
    using tp::test::WriteFault;
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    const std::string path = data::RESTYPESSERVER().table().path();
    const tp::test::FaultOnSave cases[] = {{WriteFault::WritesFail, true}, {WriteFault::WritesFail, false},
                                           {WriteFault::LockHeld, true},   {WriteFault::LockHeld, false},
                                           {WriteFault::IndexNamed, true}, {WriteFault::IndexNamed, false}};
    int typed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(tp::test::caseName(c));
        const std::vector<std::string> before = categories();
        RESOURCECATEGORY d(nullptr);
        if (c.adding)
            d.ADDCATEGORY();
        else
            d.EDITCATEGORY("    1");
        const QString name = QStringLiteral("Category %1").arg(++typed);
        d.MRESOURCECATEGORY(name);
        boxes.clear();
        {
            tp::test::WriteFaultOn on(c.fault, path);
            d.BUTTON_SAVE();
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  notSavedText(RESOURCECATEGORY::notSavedWhat(), {tp::test::causeOf(c.fault), path, {}}));
        EXPECT_FALSE(d.isClosed());
        EXPECT_EQ(d.MRESOURCECATEGORY(), name);
        EXPECT_EQ(categories(), before);
        if (c.fault == WriteFault::IndexNamed) continue; // the mark stays until the re-index
        d.BUTTON_SAVE();
        EXPECT_TRUE(d.isClosed());
        const std::vector<std::string> after = categories();
        EXPECT_EQ(after.size(), before.size() + (c.adding ? 1 : 0));
        EXPECT_NE(
            std::find_if(after.begin(), after.end(),
                         [&](const std::string& row) { return row.ends_with("|" + name.toStdString()); }),
            after.end());
    }
}

// Two administrators apply details of one resource at once: each writes only what its page
// changed, so notes from one and a location and status from the other both stay; a description
// changed in both refuses the second Apply, whose page then shows the resource as stored.
TEST_F(ResourceAdminTest, TwoOpeningsApplyingOneResourceKeepBothChangesOrTheSecondIsRefused) {
    folder.addRow("RESTYPESSERVER", category("    1", "Rooms"));
    folder.addRow("RESOURCESERVER", resource("    1", "Room 1", "    1"));
    RESOURCEFORM first(nullptr);
    RESOURCEFORM second(nullptr);
    for (RESOURCEFORM* w : {&first, &second})
        w->LISTVIEWRESOURCES()->selectRow(0);
    RESOURCETABCONTROL_DETAILS& a = *first.details();
    RESOURCETABCONTROL_DETAILS& b = *second.details();
    a.MNOTES(QStringLiteral("Projector"));
    a.BUTTON_SAVE();
    b.MLOCATION(QStringLiteral("Floor 2"));
    b.control<QRadioButton>(QStringLiteral("RBINACTIVE"))->setChecked(true);
    b.BUTTON_SAVE();
    data::RESOURCESERVER r;
    EXPECT_EQ(trimRight(r.NOTES()), "Projector") << "the second Apply put the first one's notes back";
    EXPECT_EQ(trimRight(r.LOCATION1()), "Floor 2");
    EXPECT_EQ(r.STATUS_(), "I");
    EXPECT_EQ(b.MNOTES(), QStringLiteral("Projector")) << "the page shows what is stored after its Apply";

    boxes.clear();
    a.MDESC(QStringLiteral("Board room"));
    a.BUTTON_SAVE();
    b.MDESC(QStringLiteral("Meeting room"));
    b.MNOTES(QStringLiteral("Screen"));
    b.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, RESOURCEFORM::changedElsewhereText());
    r.GOTOP();
    EXPECT_EQ(trimRight(r.RES_DESC()), "Board room");
    EXPECT_EQ(trimRight(r.NOTES()), "Projector") << "part of a refused Apply was written";
    EXPECT_EQ(b.MDESC(), QStringLiteral("Board room"));
    EXPECT_TRUE(b.pageEnabled());
    b.MDESC(QStringLiteral("Meeting room"));
    b.BUTTON_SAVE();
    r.GOTOP();
    EXPECT_EQ(trimRight(r.RES_DESC()), "Meeting room");
}

// The category dialog read the stored name: a rename made elsewhere meanwhile is not written
// over. A delete looks for resources again after its question, with the category's row locked,
// and a resource added meanwhile keeps the category; an add into a category deleted meanwhile
// adds nothing.
TEST_F(ResourceAdminTest, CategoryChangesElsewhereAreNeitherUndoneNorOrphaned) {
    folder.addRows("RESTYPESSERVER", {category("    1", "Rooms"), category("    2", "Cars")});
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    2");
        {
            data::RESTYPESSERVER other;
            other.GOBOTTOM();
            ASSERT_TRUE(other.RLOCK());
            other.RT_DESC(std::string("Vans"));
            EXPECT_TRUE(other.COMMIT());
            EXPECT_TRUE(other.UNLOCK());
        }
        d.MRESOURCECATEGORY(QStringLiteral("Trucks"));
        d.BUTTON_SAVE();
        EXPECT_EQ(boxes.last().text, RESOURCECATEGORY::renamedElsewhereText());
        EXPECT_FALSE(d.isClosed());
        EXPECT_EQ(d.MRESOURCECATEGORY(), QStringLiteral("Vans"));
        EXPECT_EQ(categories(), (std::vector<std::string>{"    1|Rooms", "    2|Vans"}));
    }
    {
        RESOURCECATEGORY d(nullptr);
        d.EDITCATEGORY("    2");
        boxes.script({true});
        boxes.onShow([&](const tp::test::RecordedBox& box) {
            if (box.kind == window::MessageKind::YesNo)
                folder.addRow("RESOURCESERVER", resource("    7", "Van 1", "    2"));
        });
        d.BUTTON_DELETE();
        boxes.onShow({});
        EXPECT_EQ(boxes.last().text, RESOURCECATEGORY::hasResourcesText());
        EXPECT_EQ(categories(), (std::vector<std::string>{"    1|Rooms", "    2|Vans"}));
    }
    RESOURCEFORM w(nullptr); // "Rooms" current
    {
        data::RESTYPESSERVER other;
        ASSERT_TRUE(other.RLOCK());
        EXPECT_TRUE(other.DELETE());
        EXPECT_TRUE(other.UNLOCK());
    }
    boxes.script({true});
    w.RESOURCEADD();
    EXPECT_EQ(boxes.last().text, RESOURCECATEGORY::deletedElsewhereText());
    EXPECT_EQ(resourceRows(), std::vector<std::string>{"    7|Van 1"});
    EXPECT_EQ(w.CURRENTRESTYPEID(), "    2") << "the categories as they are now";
}

TEST_F(ResourceAdminTest, WithoutCategoriesNothingIsListedAndEditDoesNothing) {
    folder.addRow("RESOURCESERVER", resource("    1", "Homeless", "     "));
    RESOURCEFORM w(nullptr);
    EXPECT_TRUE(listed(w).empty());
    EXPECT_EQ(w.CBRESOURCETYPES()->currentIndex(), -1);
    EXPECT_EQ(modalDialogsDuring([&] { w.BUTTON_EDIT(); }), 0);
    w.RESOURCEADD();
    EXPECT_EQ(boxes.last().text, RESOURCEFORM::selectCategoryText());
    w.RESOURCEDELETE();
    EXPECT_EQ(boxes.last().text, RESOURCEFORM::selectResourceText());
    EXPECT_EQ(resourceRows().size(), 1u);
}

TEST_F(ResourceAdminTest, EachWindowRefusesAUserBelowLevelOne) {
    logIn("2");
    RESOURCEFORM form(nullptr);
    EXPECT_TRUE(form.refused());
    EXPECT_TRUE(form.isClosed());
    RESOURCECATEGORY category(nullptr);
    EXPECT_TRUE(category.isClosed());
    PURGEBOOKINGS purge(nullptr);
    EXPECT_TRUE(purge.isClosed());
    ASSERT_EQ(boxes.count(), 3u);
    for (const auto& box : boxes.boxes())
        EXPECT_EQ(box.text, QStringLiteral("Only a Level 1 - Super User may use this screen."));
}

// ---- the purge ----

class PurgeBookingsTest : public BookingTest {
protected:
    static std::vector<std::string> titles() { return live<data::BOOKINGSSERVER>("B_ID", "B_TITLE"); }
};

TEST_F(PurgeBookingsTest, OpensNinetyDaysBackAndRefusesTodayOrLater) {
    folder.addRow("BOOKINGSSERVER", booking("    1", "    1", Today - 1, "09:00", Today, " ", "yesterday"));
    PURGEBOOKINGS w(nullptr);
    EXPECT_EQ(w.cutoff(), Today - 90);
    for (const Date& d : {Today, Today + 1}) {
        w.setCutoff(d);
        w.BUTTON_PURGE();
        EXPECT_EQ(boxes.last().text, PURGEBOOKINGS::notBeforeTodayText());
    }
    boxes.script({false});
    w.setCutoff(Today - 1);
    w.BUTTON_PURGE();
    EXPECT_FALSE(w.isClosed()) << "No leaves the window open";
    EXPECT_EQ(w.cutoff(), Today - 1);
    EXPECT_EQ(titles().size(), 1u);
}

TEST_F(PurgeBookingsTest, RowsBeforeTheCutOffGoAndHeldRowsStayCounted) {
    const Date cut = Today - 30;
    folder.addRows("BOOKINGSSERVER",
                   {booking("    1", "    1", cut - 3, "09:00", cut + 5, " ", "long before"),
                    booking("    2", "    1", cut - 2, "09:00", cut, " ", "before"),
                    booking("    3", "99999", cut - 1, "09:00", cut, " ", "deleted items"),
                    booking("    4", "    2", cut, "09:00", cut, " ", "on the day"),
                    booking("    5", "    2", cut - 9, "09:00", cut, " ", "held"),
                    booking("    6", "    2", cut - 8, "09:00", cut, " ", "after held"),
                    booking("    7", "    3", Today, "09:00", Today, " ", "today")});
    data::BOOKINGSSERVER other;
    other.SETORDER(std::string("B_ID"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("    5"))));
    ASSERT_TRUE(other.RLOCK());

    PURGEBOOKINGS w(nullptr);
    w.setCutoff(cut);
    boxes.script({true});
    w.BUTTON_PURGE();
    ASSERT_TRUE(tp::test::waitUntil([&] { return !w.purging(); }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"    4|on the day", "    5|held", "    7|today"}));
    EXPECT_EQ(w.purged(), 4);
    EXPECT_EQ(w.kept(), 1);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Purge old Booking Records"));
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Ok to remove old Booking records dated prior to: ") +
                                         QString::fromStdString(DTOC(cut)));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Purge complete.  It is recommended that you reindex some time soon."
                             "  1 record was in use by another user and was kept."));
    EXPECT_TRUE(w.isClosed());
}

} // namespace
