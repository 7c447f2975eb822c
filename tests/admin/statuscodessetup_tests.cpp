// The status-code set-up: new ids by their rank in the code sequence and never a taken one,
// deletes of exactly the chosen code, no blank code left by an abandoned Add, the icon
// arrows, the stored return rule, and the program's status list rebuilt on close.
#include <gtest/gtest.h>

#include <filesystem>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <string>
#include <vector>

#include "admin/empsetup.h"
#include "admin/statuscodessetup.h"
#include "data/tables.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "resources/icons/icons.h"
#include "tests/admin/wholelists.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::admin;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

struct Code {
    std::string id, desc, type, hour, min, ampm;
    double time = 0, date = 0, icon = 0;
};

// The codes not marked deleted, in record order; ids as stored.
std::vector<Code> liveCodes() {
    data::STATCODE s;
    std::vector<Code> out;
    s.SETORDER(0);
    for (s.GOTOP(); !s.EOF_(); tp::test::step(s))
        out.push_back({padRight(s.S_ID(), 2), trim(s.S_DESC()), s.S_TYPE(), s.S_HOUR(), s.S_MIN(), s.S_AMPM(),
                       s.S_TIME(), s.S_DATE(), s.S_ICON()});
    return out;
}

Row code(const char* id, const char* desc) {
    return {{"S_ID", std::string(id)}, {"S_DESC", std::string(desc)}, {"S_TYPE", std::string("2")}};
}

class StatusCodesSetupTest : public tp::test::GuiTest {
protected:
    tp::test::WholeListsAtOnce wholeLists;
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
    }

    static window::ListBox* list(STATUSCODESSETUP& w) {
        return w.control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"));
    }
    static void addCode(STATUSCODESSETUP& w, const QString& desc) {
        w.BUTTON_ADD();
        tp::test::typeText(w, QStringLiteral("MSTATUS"), desc);
        w.BUTTON_SAVE();
    }
    static void select(STATUSCODESSETUP& w, const QString& text) {
        ASSERT_TRUE(list(w)->selectText(text)) << text.toStdString();
        w.SCATTER();
    }

    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(StatusCodesSetupTest, NewIdsFollowTheSequenceByRankAndAreNeverTaken) {
    struct Case {
        std::vector<const char*> live;
        std::vector<const char*> deleted;
        std::string first, second;
    };
    const std::vector<Case> cases = {
        {{}, {}, " !", " \""},
        {{"10", "18"}, {}, "19", "1A"},
        {{"19"}, {}, "1A", "1B"},
        {{"1Z"}, {}, "20", "21"},
        {{"05"}, {}, " 6", " 7"}, // " 6" sorts before "05": the last row by text would give " 6" twice
        {{"05", " 7"}, {" 6"}, " 8", " 9"}, // a deleted code's id is not given again
        {{"03"}, {" 4"}, " 5", " 6"},
        {{" 1", "08"}, {}, " 9", " A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        DataFolder f;
        f.use();
        for (const char* id : c.live)
            f.addRow("STATCODE", code(id, "Stored"));
        for (const char* id : c.deleted)
            f.addRow("STATCODE", code(id, "Gone"), true);
        STATUSCODESSETUP w(nullptr);
        addCode(w, QStringLiteral("First"));
        addCode(w, QStringLiteral("Second"));
        std::vector<std::string> added;
        for (const Code& k : liveCodes())
            if (k.desc == "First" || k.desc == "Second") added.push_back(k.id);
        EXPECT_EQ(added, (std::vector<std::string>{c.first, c.second}));
        folder.use();
    }
}

TEST_F(StatusCodesSetupTest, DeleteTakesExactlyTheChosenCode) {
    folder.addRows("STATCODE", {code("60", "Sixty"), code(" 6", "Six")});
    STATUSCODESSETUP w(nullptr);
    select(w, QStringLiteral("Six"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to Delete 'Six'?"));
    const auto codes = liveCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes.front().id, "60");

    // "In" and "Out" are not stored: nothing is asked, nothing happens.
    boxes.clear();
    select(w, QStringLiteral("In"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(StatusCodesSetupTest, AnAbandonedAddLeavesNoCodeBehind) {
    {
        STATUSCODESSETUP w(nullptr);
        w.BUTTON_ADD();
        w.BUTTON_CANCEL();
        EXPECT_EQ(list(w)->currentText(), QStringLiteral("In"));
        EXPECT_EQ(w.control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), QStringLiteral("In"));
        w.BUTTON_ADD();
        tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Half typed"));
        w.endDialog(0); // closed while adding
    }
    EXPECT_TRUE(liveCodes().empty());
}

TEST_F(StatusCodesSetupTest, ArrowsStepTheIconBetween1And28) {
    STATUSCODESSETUP w(nullptr);
    QScrollBar* arrows = w.VERTSCROLLICON();
    w.BUTTON_ADD();
    EXPECT_EQ(w.ICONINDEX, 0);
    arrows->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.ICONINDEX, 0) << "below 1 nothing goes lower";
    for (int i = 0; i < 40; ++i)
        arrows->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(w.ICONINDEX, 28);
    for (int i = 0; i < 40; ++i)
        arrows->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.ICONINDEX, 1);
    arrows->triggerAction(QAbstractSlider::SliderSingleStepSub);
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Lunch"));
    w.BUTTON_SAVE();
    EXPECT_EQ(liveCodes().at(0).icon, 2);
}

TEST_F(StatusCodesSetupTest, TheReturnRuleIsStoredAsChosen) {
    STATUSCODESSETUP w(nullptr);
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("  Dentist"));
    tp::test::choose(w, QStringLiteral("CBHR"), QStringLiteral("9 "));
    tp::test::choose(w, QStringLiteral("CBMIN"), QStringLiteral("30"));
    tp::test::choose(w, QStringLiteral("CBAMPM"), QStringLiteral("AM"));
    tp::test::choose(w, QStringLiteral("CBRETURNDATE"), QStringLiteral("Next Day"));
    w.BUTTON_SAVE();

    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Errand"));
    tp::test::click(w, QStringLiteral("RBCALCULATED"));
    tp::test::choose(w, QStringLiteral("CBCALCTIME"), QStringLiteral("2 Hours"));
    w.BUTTON_SAVE();

    const auto codes = liveCodes();
    ASSERT_EQ(codes.size(), 2u);
    const Code& dentist = codes[0];
    EXPECT_EQ(dentist.desc, "Dentist");
    EXPECT_EQ(dentist.type, "1");
    EXPECT_EQ(dentist.hour, "9 ");
    EXPECT_EQ(dentist.min, "30");
    EXPECT_EQ(dentist.ampm, "AM");
    EXPECT_EQ(dentist.time, 0);
    EXPECT_EQ(dentist.date, 1);
    const Code& errand = codes[1];
    EXPECT_EQ(errand.type, "2");
    EXPECT_EQ(trim(errand.hour + errand.min + errand.ampm), "");
    EXPECT_EQ(errand.time, 120);

    // Shown again as stored.
    select(w, QStringLiteral("Dentist"));
    EXPECT_TRUE(w.control<QRadioButton>(QStringLiteral("RBSPECIFIC"))->isChecked());
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("CBHR"))->currentText(), QStringLiteral("9 "));
    select(w, QStringLiteral("Errand"));
    EXPECT_TRUE(w.control<QRadioButton>(QStringLiteral("RBCALCULATED"))->isChecked());
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("CBCALCTIME"))->currentText(),
              QStringLiteral("2 Hours"));
}

TEST_F(StatusCodesSetupTest, ASpecificTimeNeedsItsHourAndItsMinutes) {
    STATUSCODESSETUP w(nullptr);
    struct Case {
        const char* hour; // nullptr: left as it is
        const char* minute;
        QString refusal; // empty: saved
    };
    // An hour alone would sign out as "03: AM"; minutes alone as no time at all.
    const Case cases[] = {
        {"3 ", nullptr, STATUSCODESSETUP::minutesMissingText()},
        {"  ", "15", STATUSCODESSETUP::hourMissingText()},
        {"3 ", "  ", STATUSCODESSETUP::minutesMissingText()},
        {"3 ", "00", QString()}, // a blank AM/PM is AM
    };
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Doctor"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + "|" + (c.minute ? c.minute : ""));
        boxes.clear();
        tp::test::choose(w, QStringLiteral("CBHR"), QString::fromLatin1(c.hour));
        if (c.minute) tp::test::choose(w, QStringLiteral("CBMIN"), QString::fromLatin1(c.minute));
        w.BUTTON_SAVE();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_FALSE(w.editing());
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
            EXPECT_EQ(boxes.last().text, c.refusal);
            EXPECT_TRUE(w.editing());
            EXPECT_EQ(liveCodes().at(0).desc, "") << "nothing written";
        }
    }
    const Code doctor = liveCodes().at(0);
    EXPECT_EQ(doctor.desc, "Doctor");
    EXPECT_EQ(doctor.hour + doctor.min + trim(doctor.ampm), "3 00");

    // A calculated rule and a rule with no time at all need neither.
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Away"));
    w.BUTTON_SAVE();
    EXPECT_FALSE(w.editing());
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Errand"));
    tp::test::click(w, QStringLiteral("RBCALCULATED"));
    w.BUTTON_SAVE();
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(liveCodes().size(), 3u);
}

TEST_F(StatusCodesSetupTest, AddPreviewsTheIconTheNewCodeIsSavedWith) {
    auto preview = [](STATUSCODESSETUP& w) {
        return w.control<QPushButton>(QStringLiteral("BUTTON_ICON"))->icon().pixmap(32, 32).toImage();
    };
    STATUSCODESSETUP w(nullptr);
    EXPECT_EQ(preview(w), INICON().icon().pixmap(32, 32).toImage()) << "In is shown first";
    w.BUTTON_ADD();
    ASSERT_EQ(w.ICONINDEX, 0);
    EXPECT_EQ(preview(w), UNKNOWNICON().icon().pixmap(32, 32).toImage());
    w.VERTSCROLLICON()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(preview(w), INICON().icon().pixmap(32, 32).toImage());
}

TEST_F(StatusCodesSetupTest, AddWithoutTheStatusCodeTableSaysItIsMissing) {
    std::filesystem::remove(folder.tableFile("STATCODE"));
    STATUSCODESSETUP w(nullptr);
    boxes.clear(); // what opening the window said
    w.BUTTON_ADD();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("The status code table Statcode.dbf is missing or could not be opened")))
        << boxes.last().text.toStdString();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("not found"))) << boxes.last().text.toStdString();
    EXPECT_FALSE(w.ISADDING);
}

// "In" and "Out" are built in and never stored: an Edit warns, and its Save writes nothing and says
// so (rather than end the edit as though it had saved), then shows the built-in code again.
TEST_F(StatusCodesSetupTest, EditingInOrOutWarnsAndItsSaveSaysNothingWasStored) {
    STATUSCODESSETUP w(nullptr);
    for (const QString& code : {QStringLiteral("In"), QStringLiteral("Out")}) {
        SCOPED_TRACE(code.toStdString());
        select(w, code);
        boxes.clear();
        w.BUTTON_EDIT();
        tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Away"));
        tp::test::choose(w, QStringLiteral("CBRETURNDATE"), QStringLiteral("Next Day"));
        w.BUTTON_SAVE();
        ASSERT_EQ(boxes.count(), 2u) << "a save that wrote nothing said nothing";
        EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::builtInNotStoredText());
        EXPECT_EQ(boxes.boxes().front().text, code == QStringLiteral("In")
                                                  ? STATUSCODESSETUP::inWarningText()
                                                  : STATUSCODESSETUP::outWarningText());
        EXPECT_TRUE(liveCodes().empty());
        EXPECT_FALSE(w.editing());
        EXPECT_EQ(w.control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), code);
    }
}

TEST_F(StatusCodesSetupTest, ARefusedLockKeepsTheEditAndSaysSo) {
    folder.addRow("STATCODE", code(" !", "Lunch"));
    data::STATCODE other;
    ASSERT_TRUE(other.RLOCK());
    STATUSCODESSETUP w(nullptr);
    select(w, QStringLiteral("Lunch"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Long lunch"));
    w.BUTTON_SAVE();
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        folder.tableFile("STATCODE")));
    EXPECT_TRUE(w.editing());
    EXPECT_EQ(liveCodes().at(0).desc, "Lunch");
    EXPECT_TRUE(other.UNLOCK());
    w.BUTTON_SAVE();
    EXPECT_EQ(liveCodes().at(0).desc, "Long lunch");
}

// A new code's save and an edit that the table refuses (every write failing as on a full disk,
// another program holding the index past the wait; a code's description is no key, so an index
// named for the re-index takes it): the codes on file as they were, one box naming the cause,
// and the window stays editing what was typed; once the table takes changes again, Save stores it.
TEST_F(StatusCodesSetupTest, ASaveTheTableRefusesKeepsTheEditAndNamesTheCause) {
    using tp::test::WriteFault;
    folder.addRow("STATCODE", code(" !", "Lunch"));
    const std::string path = data::STATCODE().table().path();
    const tp::test::FaultOnSave cases[] = {{WriteFault::WritesFail, true},
                                           {WriteFault::WritesFail, false},
                                           {WriteFault::LockHeld, true},
                                           {WriteFault::LockHeld, false}};
    int typed = 0;
    const auto descriptions = [] {
        std::vector<std::string> out;
        for (const Code& c : liveCodes())
            out.push_back(c.id + "|" + c.desc);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tp::test::caseName(c));
        STATUSCODESSETUP w(nullptr);
        if (c.adding) {
            w.BUTTON_ADD();
        } else {
            select(w, QString::fromStdString(liveCodes().at(0).desc));
            w.BUTTON_EDIT();
        }
        const std::vector<std::string> before = descriptions();
        const QString desc = QStringLiteral("Code %1").arg(++typed);
        tp::test::typeText(w, QStringLiteral("MSTATUS"), desc);
        boxes.clear();
        {
            tp::test::WriteFaultOn on(c.fault, path);
            w.BUTTON_SAVE();
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, tp::notSavedText(QStringLiteral("The status code ") + desc,
                                                      {tp::test::causeOf(c.fault), path, {}}));
        EXPECT_TRUE(w.editing());
        EXPECT_EQ(w.control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), desc);
        EXPECT_EQ(descriptions(), before);
        w.BUTTON_SAVE();
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_FALSE(w.editing());
        const std::vector<std::string> after = descriptions();
        EXPECT_EQ(after.size(), before.size());
        EXPECT_NE(
            std::find_if(after.begin(), after.end(),
                         [&](const std::string& row) { return row.ends_with("|" + desc.toStdString()); }),
            after.end());
    }
}

// Two administrators edit one code at once: each save writes only what its window changed, so
// a description from one and an icon and return date from the other both stay. The parts of the
// return rule go together: a time of day set in one window and the rule switched to minutes in
// the other refuse the second save, which then shows the code as stored.
TEST_F(StatusCodesSetupTest, TwoOpeningsEditingOneCodeKeepBothChangesOrTheSecondIsRefused) {
    folder.addRow("STATCODE", {{"S_ID", std::string(" !")},
                               {"S_DESC", std::string("Lunch")},
                               {"S_TYPE", std::string("1")},
                               {"S_HOUR", std::string("12")},
                               {"S_MIN", std::string("00")},
                               {"S_AMPM", std::string("PM")},
                               {"S_ICON", 3.0}});
    STATUSCODESSETUP first(nullptr);
    STATUSCODESSETUP second(nullptr);
    for (STATUSCODESSETUP* w : {&first, &second}) {
        select(*w, QStringLiteral("Lunch"));
        w->BUTTON_EDIT();
    }
    tp::test::typeText(first, QStringLiteral("MSTATUS"), QStringLiteral("Long lunch"));
    first.BUTTON_SAVE();
    second.VERTSCROLLICON()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    tp::test::choose(second, QStringLiteral("CBRETURNDATE"), QStringLiteral("Next Week"));
    second.BUTTON_SAVE();
    Code lunch = liveCodes().at(0);
    EXPECT_EQ(lunch.desc, "Long lunch") << "the second save put the first one's description back";
    EXPECT_EQ(lunch.icon, 4);
    EXPECT_EQ(lunch.date, 7);
    EXPECT_EQ(lunch.hour + lunch.min + lunch.ampm, "1200PM");
    EXPECT_EQ(second.control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), QStringLiteral("Long lunch"))
        << "the window shows what is stored after its save";

    boxes.clear();
    for (STATUSCODESSETUP* w : {&first, &second}) {
        select(*w, QStringLiteral("Long lunch"));
        w->BUTTON_EDIT();
    }
    tp::test::click(first, QStringLiteral("RBCALCULATED"));
    tp::test::choose(first, QStringLiteral("CBCALCTIME"), QStringLiteral("1 Hour"));
    first.BUTTON_SAVE();
    tp::test::choose(second, QStringLiteral("CBMIN"), QStringLiteral("30"));
    tp::test::typeText(second, QStringLiteral("MSTATUS"), QStringLiteral("Late lunch"));
    second.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::changedElsewhereText());
    lunch = liveCodes().at(0);
    EXPECT_EQ(lunch.type, "2");
    EXPECT_EQ(trim(lunch.hour + lunch.min + lunch.ampm), "");
    EXPECT_EQ(lunch.time, 60);
    EXPECT_EQ(lunch.desc, "Long lunch") << "part of a refused save was written";
    EXPECT_FALSE(second.editing());
    EXPECT_TRUE(second.control<QRadioButton>(QStringLiteral("RBCALCULATED"))->isChecked());
    EXPECT_EQ(second.control<QLineEdit>(QStringLiteral("MSTATUS"))->text(), QStringLiteral("Long lunch"));
}

// A save writes the code it edits, or says that it has been deleted meanwhile and writes nothing.
TEST_F(StatusCodesSetupTest, ASaveIntoACodeDeletedElsewhereSaysSoAndWritesNothing) {
    const long lunch = folder.addRow("STATCODE", code(" !", "Lunch"));
    const auto deleteElsewhere = [](long recno) {
        data::STATCODE other;
        other.GOTO(recno);
        ASSERT_TRUE(other.RLOCK());
        EXPECT_TRUE(other.DELETE());
        EXPECT_TRUE(other.UNLOCK());
    };
    STATUSCODESSETUP w(nullptr);
    select(w, QStringLiteral("Lunch"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Long lunch"));
    deleteElsewhere(lunch);
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::deletedElsewhereText());
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(list(w)->count(), 2) << "only In and Out are left";
    data::STATCODE all;
    all.GOTO(lunch);
    EXPECT_EQ(trim(all.S_DESC()), "Lunch") << "written into the deleted row";

    // A code deleted after it was shown and before the Edit: its Save says so too.
    long meeting = 0;
    {
        data::STATCODE other; // another workstation's Add
        ASSERT_TRUE(other.APPEND());
        for (const auto& [field, value] : code(" #", "Meeting"))
            other.FIELDPUT(field, value);
        EXPECT_TRUE(other.COMMIT());
        meeting = other.RECNO();
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.CLOSE());
    }
    w.BUILDLISTBOX();
    select(w, QStringLiteral("Meeting"));
    deleteElsewhere(meeting);
    boxes.clear();
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Long meeting"));
    w.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 1u) << "a save that wrote nothing said nothing";
    EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::deletedElsewhereText());
    EXPECT_FALSE(w.editing());
    EXPECT_TRUE(liveCodes().empty());

    // The row of an Add, deleted before it is saved.
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MSTATUS"), QStringLiteral("Training"));
    deleteElsewhere(all.LASTREC());
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::deletedElsewhereText());
    EXPECT_TRUE(liveCodes().empty());
}

TEST_F(StatusCodesSetupTest, AfterTheLastIdAnAddSaysNoneIsFree) {
    folder.addRow("STATCODE", code("9Z", "Last"));
    STATUSCODESSETUP w(nullptr);
    w.BUTTON_ADD();
    EXPECT_EQ(boxes.last().text, STATUSCODESSETUP::noFreeIdText());
    EXPECT_EQ(boxes.last().text, QStringLiteral("No more status code numbers are free."));
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(liveCodes().size(), 1u);
}

TEST_F(StatusCodesSetupTest, ClosingRebuildsTheProgramsStatusList) {
    POPULATESTATUSCODES();
    {
        STATUSCODESSETUP w(nullptr);
        addCode(w, QStringLiteral("Training"));
        EXPECT_EQ(findStatusCode(" !"), nullptr) << "rebuilt before the window closed";
        w.endDialog(0);
    }
    const StatusCodeRow* row = findStatusCode(" !");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(trim(row->S_DESC), "Training");
}

TEST_F(StatusCodesSetupTest, OnlyLevelOneMayOpenIt) {
    loginSession().SecurityLevel = "3";
    STATUSCODESSETUP w(nullptr);
    EXPECT_TRUE(w.refused());
    EXPECT_TRUE(w.isClosed());
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace

namespace {

// Every input of the two set-up windows takes the mouse: no group frame lies over it.
TEST_F(StatusCodesSetupTest, NoFrameCoversAnInput) {
    STATUSCODESSETUP codes(nullptr);
    EMPSETUP employees(nullptr);
    for (window::DialogWindow* w :
         {static_cast<window::DialogWindow*>(&codes), static_cast<window::DialogWindow*>(&employees)}) {
        for (QWidget* c : w->controls().inOrder()) {
            const window::ControlResource* r = w->controls().resource(c->objectName());
            if (!r || c->isHidden() || r->kind == window::ControlKind::Text ||
                r->kind == window::ControlKind::GroupBox || r->kind == window::ControlKind::RadioGroup)
                continue;
            const QPoint centre = c->geometry().center();
            QWidget* hit = w->childAt(centre);
            EXPECT_TRUE(hit == c || c->isAncestorOf(hit))
                << c->objectName().toStdString() << " lies under "
                << (hit ? hit->objectName().toStdString() : std::string("nothing"));
        }
    }
}

} // namespace
