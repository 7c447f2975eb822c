// The sample data folder that the build writes beside the program: every table and template
// empty in its current layout, the tables indexed, and an administrator who can log in with
// the password of the build setting.
#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

#include "admin/reindex.h"
#include "data/factory.h"
#include "data/layouts.h"
#include "frame/login.h"
#include "frame/session.h"
#include "platform/runtime/text.h"
#include "platform/table/dump.h"
#include "platform/table/fieldspec.h"
#include "platform/table/table.h"
#include "tests/admin/indexmode.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"

namespace fs = std::filesystem;
using tp::table::ShareMode;
using tp::table::Table;

namespace {

// A copy of the sample folder, so that the tests never change the one beside the program.
class SampleFolder : public tp::test::GuiTest {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("tp-sample-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::copy(TP_SAMPLE_DATA_DIR, path_);
        saved_ = tp::table::tableSettings();
        auto& s = tp::table::tableSettings();
        s.searchPath = path_.string();
        s.deletedHidden = true;
        s.exclusiveByDefault = false;
    }
    void TearDown() override {
        Table::closeAll();
        tp::table::tableSettings() = saved_;
        fs::remove_all(path_);
    }
    std::string file(std::string_view name) const {
        return tp::table::findNoCase(path_.string(), std::string(name));
    }
    fs::path path_;
    tp::table::TableSettings saved_;
};

// The names of the index files beside a table file, any case.
std::vector<std::string> indexNamesOf(const std::string& table) {
    std::vector<std::string> names;
    for (const std::string& f : tp::table::indexFilesBeside(table))
        names.push_back(fs::path(f).filename().string());
    return names;
}

// The name the DBFCDX drivers open: the table file's stem as it stands on disk, then ".cdx".
std::string derivedIndexName(const std::string& table) {
    return fs::path(table).stem().string() + ".cdx";
}

} // namespace

TEST_F(SampleFolder, HoldsEveryTableInItsLayoutIndexed) {
    for (const auto& t : tp::data::officeTables()) {
        SCOPED_TRACE(std::string(t.fileName));
        Table tab;
        ASSERT_TRUE(tab.open(file(t.fileName), {ShareMode::Shared, true})) << tab.errorText();
        EXPECT_EQ(indexNamesOf(file(t.fileName)),
                  std::vector<std::string>{derivedIndexName(file(t.fileName))});
        ASSERT_EQ(tab.fieldCount(), static_cast<int>(t.fields.size()));
        for (int i = 1; i <= tab.fieldCount(); ++i)
            EXPECT_EQ(tab.fieldInfo(i)->name, t.fields[static_cast<size_t>(i - 1)].name);
        ASSERT_EQ(tab.orderCount(), static_cast<int>(t.tags.size()));
        for (int i = 1; i <= tab.orderCount(); ++i)
            EXPECT_EQ(tab.orderKey(i), t.tags[static_cast<size_t>(i - 1)].key);
        std::vector<std::string> problems;
        EXPECT_EQ(tp::table::checkOpenTable(tab, problems), 0u);
        EXPECT_EQ(tab.lastRec(), t.className == "EMPSERVER" ? 1 : 0);
    }
    for (const auto& t : tp::data::templateTables()) {
        SCOPED_TRACE(std::string(t.fileName));
        Table tab;
        ASSERT_TRUE(tab.open(file(t.fileName), {ShareMode::Shared, true})) << tab.errorText();
        EXPECT_EQ(tab.fieldCount(), static_cast<int>(t.layout->fields.size()));
        EXPECT_EQ(tab.lastRec(), 0);
    }
}

TEST_F(SampleFolder, TheAdministratorLogsInWithTheBuildPassword) {
    tp::test::ScriptedMessageBoxes boxes;
    tp::loginSession() = {};
    tp::LoginInputs inputs; // no password on the command line, no USER or DBUSER
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral(TP_ADMIN_PASSWORD).toLower());
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    tp::LoginOutcome outcome = tp::LoginOutcome::NobodyLoggedIn;
    ASSERT_TRUE(runner.run([&] { outcome = tp::runLogin(nullptr, inputs); })) << runner.error().toStdString();
    EXPECT_EQ(outcome, tp::LoginOutcome::LoggedIn);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(tp::loginSession().SecurityLevel, "1");
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1001");
}

TEST_F(SampleFolder, ItsWriterLeavesAFolderWithTablesAloneUnlessToldToReplaceThem) {
    const auto bytesOf = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const fs::path emp = file("Emp.dbf");
    const std::string before = bytesOf(emp);
    ASSERT_FALSE(before.empty());
    const std::string run = "TP_ADMIN_PASSWORD=OTHER " + std::string(TP_MKSAMPLE) + " ";
    // An office's folder (here the copy) is refused whole: not one table is written.
    EXPECT_NE(std::system((run + path_.string() + " 2>/dev/null >/dev/null").c_str()), 0);
    EXPECT_EQ(bytesOf(emp), before);
    // Told to, it writes the folder anew with the new administrator's password.
    EXPECT_EQ(std::system((run + "--replace " + path_.string() + " >/dev/null").c_str()), 0);
    Table tab;
    ASSERT_TRUE(tab.open(file("Emp.dbf"), {ShareMode::Shared, true})) << tab.errorText();
    ASSERT_EQ(tab.lastRec(), 1);
    ASSERT_TRUE(tab.goTo(1));
    const tp::table::Value stored = tab.fieldGet("PASSWORD");
    ASSERT_TRUE(std::holds_alternative<std::string>(stored));
    const std::string& password = std::get<std::string>(stored);
    EXPECT_EQ(password.substr(0, password.find_last_not_of(' ') + 1), "OTHER");
}

// Without a usable password the writer writes nothing and says which is wrong: the variable
// unset (or empty), or a password the login could never take.
TEST(SampleWriter, SaysWhetherThePasswordIsMissingOrUnusable) {
    struct Case {
        const char* password; // nullptr: not set
        const char* says;
    };
    for (const Case& c :
         {Case{nullptr, "TP_ADMIN_PASSWORD is not set"}, Case{"", "TP_ADMIN_PASSWORD is not set"},
          Case{"TWO WORDS", "TP_ADMIN_PASSWORD must be 1 to 12 printable characters"},
          Case{"THIRTEENCHARS", "TP_ADMIN_PASSWORD must be 1 to 12 printable characters"}}) {
        SCOPED_TRACE(c.password ? c.password : "(not set)");
        const fs::path folder = fs::temp_directory_path() / ("tp-nopassword-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TP_ADMIN_PASSWORD"));
        if (c.password) env.insert(QStringLiteral("TP_ADMIN_PASSWORD"), QString::fromLatin1(c.password));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TP_MKSAMPLE), {QString::fromStdString(folder.string())});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("mksample: ") + QLatin1String(c.says)))
            << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_FALSE(fs::exists(folder));
    }
}

// An office's first data folder made under a strict umask (077) below folders that are not there
// yet: those it makes above the data folder let every account pass through (and read), as the
// office's accounts must to reach the data folder, whose own mode the rights recipe sets.
TEST(SampleWriter, FoldersItMakesAboveTheDataFolderLetEveryAccountPassThrough) {
    const fs::path root = fs::temp_directory_path() / ("tp-strictumask-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directory(root);
    const fs::path data = root / "office" / "tallyport" / "data";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TP_ADMIN_PASSWORD"), QStringLiteral("SECRET"));
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::umask(077); });
    p.start(QStringLiteral(TP_MKSAMPLE), {QString::fromStdString(data.string() + "/")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    for (const fs::path& above : {root / "office", root / "office" / "tallyport"})
        EXPECT_EQ(fs::status(above).permissions(), open) << above;
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(data / "Emp.dbf"));
    fs::remove_all(root);
}

// The sample folder with its indexes removed, or renamed as an older build named them
// ("EMP.CDX" beside "Emp.dbf", which the other programs do not find), re-indexed by index
// mode or by the menu's re-index: every table has one index, under the name the other
// DBFCDX programs open, and our own programs find its tags.
TEST_F(SampleFolder, ReindexingPutsEveryIndexUnderTheNameTheOtherProgramsOpen) {
    struct Case {
        const char* what;
        bool indexMode;
        bool upperCase; // the indexes renamed to upper case, not removed
    };
    const Case cases[] = {{"removed, index mode", true, false},
                          {"removed, the menu's re-index", false, false},
                          {"in upper case, index mode", true, true},
                          {"in upper case, the menu's re-index", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table::closeAll();
        fs::remove_all(path_);
        fs::copy(TP_SAMPLE_DATA_DIR, path_);
        for (const auto& t : tp::data::officeTables())
            for (const std::string& index : tp::table::indexFilesBeside(file(t.fileName))) {
                if (c.upperCase)
                    fs::rename(index, path_ / tp::upper(fs::path(index).filename().string()));
                else
                    fs::remove(index);
            }
        if (c.indexMode) {
            const tp::test::HelperRun run = tp::test::runIndexHelper(path_.string());
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        } else {
            tp::test::ScriptedMessageBoxes boxes;
            tp::admin::REINDEXFILES dialog(nullptr);
            dialog.STARTINDEXING();
            ASSERT_GE(boxes.count(), 1u);
            EXPECT_EQ(boxes.boxes().back().text, QStringLiteral("Indexing Complete!"));
        }
        for (const auto& t : tp::data::officeTables()) {
            SCOPED_TRACE(std::string(t.fileName));
            const std::string table = file(t.fileName);
            EXPECT_EQ(indexNamesOf(table), std::vector<std::string>{derivedIndexName(table)});
            QProcess check;
            check.start(QStringLiteral(TP_DBFTOOL), {QStringLiteral("check"), QString::fromStdString(table)});
            ASSERT_TRUE(check.waitForFinished(60000));
            const std::string out = check.readAllStandardOutput().toStdString();
            EXPECT_EQ(check.exitCode(), 0) << out;
            EXPECT_NE(out.find(" tags=" + std::to_string(t.tags.size()) + " errors=0"), std::string::npos)
                << out;
            const auto server = tp::data::makeServer(t.className);
            ASSERT_TRUE(server && server->isOpen());
            EXPECT_EQ(server->table().orderCount(), static_cast<int>(t.tags.size()));
            if (!t.tags.empty()) {
                EXPECT_EQ(server->INDEXORD(), 1);
            }
        }
    }
}
