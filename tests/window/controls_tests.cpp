// The window library's controls offscreen: list and tree views, and every kind of control rendered.
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/treeview.h"
#include "resources/dialogs/login.h"
#include "tests/support/viewreaders.h"
#include "tests/window/window_fixture.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using namespace tp::window;

// ---- List and tree views -----------------------------------------------------------------------

TEST_F(WindowLibrary, HiddenKeyColumnGivesTheSelectedRowsKeyAfterAResort) {
    // The third column has an empty heading and width 0. The checks below show that this makes it
    // a hidden column of zero pixels, so it can carry each row's record key out of sight.
    ListView list;
    list.addColumn(QStringLiteral("NAME"), QStringLiteral("Name"), 20);
    list.addColumn(QStringLiteral("PHONE"), QStringLiteral("Phone"), 10);
    list.addColumn(QStringLiteral("RECNO"), QString(), 0);
    // The rows come in ordered by no column. Baker has key 4, Adams 7 and Cole 1, so each sort in
    // the cases moves Baker differently.
    const char* rows[][3] = {
        {"Baker, Ann", "2201", "4"}, {"Adams, Joe", "2202", "7"}, {"Cole, Max", "2203", "1"}};
    for (const auto& r : rows)
        list.addRow({{"NAME", r[0]}, {"PHONE", r[1]}, {"RECNO", r[2]}});
    EXPECT_TRUE(list.isColumnHidden(QStringLiteral("RECNO")));
    EXPECT_EQ(list.columnWidthPixels(QStringLiteral("RECNO")), 0);

    // Baker is selected before any sort. Each case then checks that the selection follows that row
    // to its new position rather than staying at a row index.
    list.selectRow(list.findRow(QStringLiteral("NAME"), QStringLiteral("Baker, Ann")));
    struct Case {
        const char* column;
        bool ascending;
        std::vector<QString> order;
        int selectedRow;
    };
    // Traced through the data: NAME ascending gives Adams, Baker, Cole, so Baker is row 1. NAME
    // descending gives Cole, Baker, Adams, so Baker is still row 1. Hidden RECNO ascending, by
    // keys 1, 4, 7, gives Cole, Baker, Adams. PHONE descending, 2203 then 2202 then 2201, puts
    // Baker last at row 2.
    const Case cases[] = {
        {"NAME", true, {"Adams, Joe", "Baker, Ann", "Cole, Max"}, 1},
        {"NAME", false, {"Cole, Max", "Baker, Ann", "Adams, Joe"}, 1},
        {"RECNO", true, {"Cole, Max", "Baker, Ann", "Adams, Joe"}, 1},
        {"PHONE", false, {"Cole, Max", "Adams, Joe", "Baker, Ann"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.ascending ? " ascending" : " descending"));
        // The sort takes the column by its name, the same name given to addColumn, so the hidden
        // key column can be sorted on like the visible ones.
        list.sortByColumn(QString::fromLatin1(c.column), c.ascending);
        EXPECT_EQ(tp::test::listColumn(list, QStringLiteral("NAME")), c.order);
        ASSERT_EQ(list.selectedCount(), 1);
        // nextSelected with no argument gives the first selected row's index, which is Baker's
        // index after this case's sort.
        EXPECT_EQ(list.nextSelected(), c.selectedRow);
        // The hidden key of the selected row stays "4" through every sort. That key, not the row
        // index, is what ties the selection back to its record.
        EXPECT_EQ(tp::test::selectedValues(list, QStringLiteral("RECNO")), std::vector<QString>{"4"});
    }

    // The routine last enabled is kept for later sorts: a row added afterwards goes to its place.
    list.addRow({{"NAME", "Dunn, Eve"}, {"PHONE", "2200"}, {"RECNO", "9"}});
    // sort() with no arguments reuses the last case, PHONE descending. Dunn's 2200 is the lowest
    // phone, so Dunn goes last and the keys read 1, 7, 4, 9.
    list.sort();
    EXPECT_EQ(tp::test::listColumn(list, QStringLiteral("RECNO")),
              (std::vector<QString>{"1", "7", "4", "9"}));
    EXPECT_EQ(tp::test::selectedValues(list, QStringLiteral("RECNO")), std::vector<QString>{"4"});
}

// Sorted lists and drop-downs, and a list view sorted by a column, keep names in the program's
// collation (case-blind, "É" with "E"), whatever the process locale.
TEST_F(WindowLibrary, SortedListsAndBoxesKeepNamesInTheProgramsCollation) {
    // The expected order sorts "Émile" among the E's and "Zoë" last. The two Bob entries differ
    // only in case, and the test fixes the lowercase spelling first.
    const std::vector<QString> inOrder = {QStringLiteral("bob baker"), QStringLiteral("Bob Baker"),
                                          QStringLiteral("Émile Dupont"), QStringLiteral("Zoë Adams")};
    // Sorting is switched on for `early` only after its entries are in, to check that enabling it
    // reorders existing items. `sorted` and `box` sort each entry as it arrives.
    ListBox early; // sorted once its entries are in
    ListBox sorted;
    ComboBox box;
    sorted.setSortedByText(true);
    box.setSortedByText(true);
    ListView list;
    list.addColumn(QStringLiteral("NAME"), QStringLiteral("Name"), 20);
    // Zoë and Émile go in ahead of the two Bobs, so a control that kept insertion order would fail
    // every check below.
    for (const char* name : {"Zoë Adams", "Émile Dupont", "bob baker", "Bob Baker"}) {
        early.addItem(QString::fromUtf8(name));
        sorted.addItem(QString::fromUtf8(name));
        box.addEntry(QString::fromUtf8(name));
        list.addRow({{"NAME", QString::fromUtf8(name)}});
    }
    early.setSortedByText(true);
    list.sortByColumn(QStringLiteral("NAME"), true);
    // The ListBox objects are read through QListWidget's count and item, which this call requires
    // them to be or derive from.
    auto texts = [](const QListWidget& l) {
        std::vector<QString> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.item(i)->text());
        return out;
    };
    std::vector<QString> boxed;
    for (int i = 0; i < box.count(); ++i)
        boxed.push_back(box.itemText(i));
    EXPECT_EQ(texts(early), inOrder);
    EXPECT_EQ(texts(sorted), inOrder);
    EXPECT_EQ(boxed, inOrder);
    EXPECT_EQ(tp::test::listColumn(list, QStringLiteral("NAME")), inOrder);
}

TEST_F(WindowLibrary, ListViewAnnouncesEachSelectionChangeBeforeAndAfterItApplies) {
    ListView list;
    list.setMultiSelect(true);
    list.addColumn(QStringLiteral("NAME"), QStringLiteral("Name"), 20);
    for (const char* name : {"Adams", "Baker", "Cole", "Dunn"})
        list.addRow({{"NAME", name}});
    // Each event: 'B' before (with the count of selected rows at that moment) or 'A' after.
    std::vector<std::tuple<char, int, int>> events;
    // itemChanging fires before the change applies, so the count it records is the old one.
    // itemChanged records the new count.
    QObject::connect(&list, &ListView::itemChanging,
                     [&](int row) { events.emplace_back('B', row, list.selectedCount()); });
    QObject::connect(&list, &ListView::itemChanged,
                     [&](int row) { events.emplace_back('A', row, list.selectedCount()); });

    // Without a second argument selectRow replaces the selection. With true it adds to the
    // selection, as the expected events for row 3 show.
    list.selectRow(1);
    list.selectRow(3, true);
    list.selectRow(3, true); // already selected: no change, no event
    list.deselectRow(1);
    // Replacing the selection emits both 'B' events before either 'A' event. The count stays 1 in
    // all four, since one row leaves and one arrives in a single step.
    list.selectRow(0); // replaces the selection: row 3 goes, row 0 comes
    using E = std::tuple<char, int, int>;
    const std::vector<E> expected = {
        E{'B', 1, 0}, E{'A', 1, 1},                             // first row selected
        E{'B', 3, 1}, E{'A', 3, 2},                             // a second one added
        E{'B', 1, 2}, E{'A', 1, 1},                             // one taken away
        E{'B', 3, 1}, E{'B', 0, 1}, E{'A', 3, 1}, E{'A', 0, 1}, // swapped in one step
    };
    EXPECT_EQ(events, expected);
    // Only row 0 is left selected. nextSelected(0) asks for a selected row after row 0 and gets -1
    // for none.
    EXPECT_EQ(list.nextSelected(), 0);
    EXPECT_EQ(list.nextSelected(0), -1);
}

TEST_F(WindowLibrary, TreeViewFindsSelectsAndDeletesItemsByName) {
    TreeView tree;
    // The tree only stores the image and selected-image numbers it is given; treeItems reports
    // them back for the comparison below.
    ImageList images;
    images.add(QIcon());
    images.add(QIcon());
    tree.setImageList(&images);
    // An empty parent name puts the item at the top level. Every later item names its parent by
    // its unique name, not by a handle.
    ASSERT_TRUE(tree.addItem({}, QStringLiteral("DEPTS"), QStringLiteral("Departments"), 1, 2));
    ASSERT_TRUE(tree.addItem(QStringLiteral("DEPTS"), QStringLiteral("D1"), QStringLiteral("Sales")));
    ASSERT_TRUE(
        tree.addItem(QStringLiteral("DEPTS"), QStringLiteral("D2"), QStringLiteral("<b>Support</b>")));
    ASSERT_TRUE(tree.addItem(QStringLiteral("D2"), QStringLiteral("D2A"), QStringLiteral("Help desk")));
    ASSERT_TRUE(tree.addItem({}, QStringLiteral("MYFOLDER"), QStringLiteral("My Watch List")));
    // A name already in use is refused even under another parent, and an unknown parent name is
    // refused, so both calls return false and add nothing.
    EXPECT_FALSE(tree.addItem({}, QStringLiteral("D1"), QStringLiteral("Again"))) << "names are unique";
    EXPECT_FALSE(tree.addItem(QStringLiteral("NOPE"), QStringLiteral("D9"), QStringLiteral("Orphan")));

    EXPECT_TRUE(tree.expand(QStringLiteral("DEPTS")));
    EXPECT_TRUE(tree.setBold(QStringLiteral("MYFOLDER"), true));
    // Selecting D2A opens its ancestors. Only DEPTS was expanded explicitly, yet the expected list
    // shows D2 expanded too.
    EXPECT_TRUE(tree.select(QStringLiteral("D2A")));
    EXPECT_EQ(tree.selectedName(), QStringLiteral("D2A"));
    EXPECT_EQ(tree.parentName(QStringLiteral("D2A")), QStringLiteral("D2"));

    using Item = tp::test::TreeItemInfo;
    const auto items = tp::test::treeItems(tree);
    // Fields in order: name, text, depth, bold, expanded, selected, image, selected image. The
    // items appear in depth-first tree order, and D2's markup text is reported exactly as given.
    const std::vector<Item> expected = {
        {"DEPTS", "Departments", 0, false, true, false, 1, 2},
        {"D1", "Sales", 1, false, false, false, 0, 0},
        {"D2", "<b>Support</b>", 1, false, true, false, 0, 0}, // opened to show the selection
        {"D2A", "Help desk", 2, false, false, true, 0, 0},
        {"MYFOLDER", "My Watch List", 0, true, false, false, 0, 0},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(items[i].name, expected[i].name);
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_EQ(items[i].depth, expected[i].depth);
        EXPECT_EQ(items[i].bold, expected[i].bold);
        EXPECT_EQ(items[i].expanded, expected[i].expanded);
        EXPECT_EQ(items[i].selected, expected[i].selected);
        EXPECT_EQ(items[i].image, expected[i].image);
        EXPECT_EQ(items[i].selectedImage, expected[i].selectedImage);
    }

    // Deleting an item takes the items below it along; a missing name deletes nothing.
    EXPECT_TRUE(tree.remove(QStringLiteral("D2")));
    EXPECT_FALSE(tree.contains(QStringLiteral("D2A")));
    EXPECT_FALSE(tree.remove(QStringLiteral("D2")));
    EXPECT_EQ(tree.childNames(QStringLiteral("DEPTS")), std::vector<QString>{"D1"});
    EXPECT_TRUE(tree.select(QStringLiteral("D1")));
    EXPECT_EQ(tree.selectedName(), QStringLiteral("D1"));
}

// ---- Rendering -------------------------------------------------------------------------------------

namespace {

// Every kind of control once, to look at how each renders beside the others.
const DialogResource& samplerResource() {
    // The resource is built once in a function-local static, so its address stays fixed. The
    // rendering test relies on that when it compares a pointer with &samplerResource() to decide
    // which dialog to fill.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("_Sampler");
        d.width = 282;
        d.height = 200;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Sign In/Out");
        // Designated initializers must follow the member declaration order of the control type, so
        // new fields have to be placed in that order here.
        d.controls = {
            {.id = 100,
             .kind = ControlKind::Text,
             .name = QStringLiteral("MUSER"),
             .text = QStringLiteral("<b>Baker, Ann</b>"),
             .rect = {12, 6, 216, 18},
             .font = {QStringLiteral("MS Sans Serif"), 14, true},
             .textColor = QColor(0, 64, 128)},
            {.id = 101,
             .kind = ControlKind::GroupBox,
             .name = QStringLiteral("GROUPBOX4"),
             .text = QStringLiteral("STEP 1.  Where are you?"),
             .rect = {12, 27, 259, 30},
             .font = {{}, 0, true}},
            {.id = 102,
             .kind = ControlKind::Text,
             .name = QStringLiteral("FIXEDTEXT11"),
             .text = QStringLiteral("Where are you?"),
             .rect = {22, 40, 57, 13}},
            {.id = 103,
             .kind = ControlKind::ComboBox,
             .name = QStringLiteral("COMBOBOXSTATUS"),
             .rect = {80, 38, 138, 150}},
            {.id = 104,
             .kind = ControlKind::RadioGroup,
             .name = QStringLiteral("RBGRETURNTIME"),
             .text = QStringLiteral("STEP 2.  What is your expected return time?"),
             .rect = {12, 60, 258, 42},
             .font = {{}, 0, true}},
            {.id = 105,
             .kind = ControlKind::RadioButton,
             .name = QStringLiteral("RB15"),
             .text = QStringLiteral("15 Minutes"),
             .rect = {124, 72, 58, 11},
             .value = QStringLiteral("900")},
            {.id = 106,
             .kind = ControlKind::RadioButton,
             .name = QStringLiteral("RB30"),
             .text = QStringLiteral("30 Minutes"),
             .rect = {124, 84, 58, 12},
             .value = QStringLiteral("1800")},
            {.id = 107,
             .kind = ControlKind::DatePicker,
             .name = QStringLiteral("MDATE"),
             .rect = {20, 74, 70, 13}},
            {.id = 108,
             .kind = ControlKind::CheckBox,
             .name = QStringLiteral("CBURGENT"),
             .text = QStringLiteral("Urgent"),
             .rect = {192, 74, 60, 11},
             .style = style::Checked},
            {.id = 109,
             .kind = ControlKind::MultiLineEdit,
             .name = QStringLiteral("MCOMMENTS"),
             .text = QStringLiteral("At the dentist,\nback after lunch"),
             .rect = {12, 106, 150, 28},
             .limit = 250},
            {.id = 110,
             .kind = ControlKind::ListBox,
             .name = QStringLiteral("LBREMARKS"),
             .rect = {170, 106, 100, 40}},
            {.id = 111,
             .kind = ControlKind::ListView,
             .name = QStringLiteral("LVBOOKINGS"),
             .rect = {12, 138, 150, 40}},
            {.id = 112,
             .kind = ControlKind::Text,
             .name = QStringLiteral("MESSAGECOUNT"),
             .text = QStringLiteral("3"),
             .rect = {235, 150, 25, 18},
             .style = style::Centre | style::StaticEdge,
             .font = {QStringLiteral("MS Sans Serif"), 14}},
            {.id = 113,
             .kind = ControlKind::Text,
             .name = QStringLiteral("FIXEDTEXT9"),
             .text = QStringLiteral("HR          Min"),
             .rect = {170, 150, 56, 10},
             .style = style::StaticEdge,
             .textColor = Qt::white,
             .backColor = QColor(128, 128, 128)},
            {.id = 114,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_CANCEL"),
             .text = QStringLiteral("&Cancel"),
             .rect = {160, 182, 54, 14}},
            {.id = 115,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_OK"),
             .text = QStringLiteral("&Apply"),
             .rect = {218, 182, 53, 14},
             .style = style::Default},
        };
        return d;
    }();
    return r;
}

} // namespace

TEST_F(WindowLibrary, BuiltDialogsRenderToPngFilesOnTheOffscreenPlatform) {
    // TP_BINARY_DIR is a string-literal macro that is joined to the folder name at compile time,
    // so the screenshots land under the build tree.
    const QString folder = QStringLiteral(TP_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const DialogResource* resource : {&tp::resources::LoginScreenDialog(), &samplerResource()}) {
        SCOPED_TRACE(resource->name.toStdString());
        DialogWindow dialog(nullptr, *resource);
        // Only the sampler gets entries and selections, chosen by pointer identity with the cached
        // resource. The login dialog renders as its resource builds it.
        if (resource == &samplerResource()) {
            auto* status = dialog.control<ComboBox>(QStringLiteral("COMBOBOXSTATUS"));
            // The entry has display text and a separate value "C " with a trailing space.
            // selectValue picks the entry by that value, not by its text.
            status->addEntry(QStringLiteral("Out to lunch"), QStringLiteral("C "));
            status->selectValue(QStringLiteral("C "));
            auto* remarks = dialog.control<ListBox>(QStringLiteral("LBREMARKS"));
            // Sorting is switched on before the remarks are added, so they are kept in order as
            // each one arrives.
            remarks->setSortedByText(true);
            for (const char* t : {"On vacation", "At a meeting", "Working from home"})
                remarks->addItem(QString::fromUtf8(t));
            auto* list = dialog.control<ListView>(QStringLiteral("LVBOOKINGS"));
            list->addColumn(QStringLiteral("NAME"), QStringLiteral("Resource"), 12);
            list->addColumn(QStringLiteral("DATE"), QStringLiteral("Date"), 10);
            list->addRow({{"NAME", "Room 1"}, {"DATE", "01/15/2027"}});
            list->selectRow(0);
            dialog.control<RadioGroup>(QStringLiteral("RBGRETURNTIME"))->setValue(QStringLiteral("1800"));
        }
        dialog.show();
        // Processing pending events lets the shown dialog lay out and paint before grab captures
        // it.
        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        // The file name drops the resource name's first character and lowercases the rest, so
        // "_Sampler" is saved as "sampler.png".
        const QString path =
            folder + QLatin1Char('/') + resource->name.mid(1).toLower() + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path));
        // The PNG is read back from disk so the checks cover the saved file, not only the grabbed
        // image.
        const QImage back(path);
        EXPECT_EQ(back.size(), dialog.size());
        // Something was drawn: more than a flat background and a frame.
        QSet<QRgb> colours;
        // Every second pixel in each direction is sampled. More than 8 distinct colours means more
        // was drawn than a background and a frame.
        for (int y = 0; y < back.height(); y += 2)
            for (int x = 0; x < back.width(); x += 2)
                colours.insert(back.pixel(x, y));
        EXPECT_GT(colours.size(), 8);
        dialog.close();
    }
}
