#pragma once
// Shared bits of the table tests: a scratch folder, whole-file reads, a table's rows reached
// as raw bytes, running dbftool, and a second process driven through `dbftool session`.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/table.h"

namespace tp::table::testing {

// One step of a test's walk: a read refused there fails the test and ends the walk (on no row),
// so that a loop on eof() or bof() never goes round the same row for ever.
inline void step(Table& t, long n = 1) {
    if (t.skip(n)) return;
    ADD_FAILURE() << "skip(" << n << ") could not read: " << t.errorText();
    (void)t.standOnNoRow();
}
// The same where a refused read is an answer (a damaged file): it ends the walk, nothing more.
inline void stepOrEnd(Table& t, long n = 1) {
    if (!t.skip(n)) (void)t.standOnNoRow();
}

// The folder of the cases of killed changes and of the other program's writes, ending with a
// separator; "base/" in it holds the tables they start from.
inline const std::string kTable2Cases = std::string(TP_FIXTURES_DIR) + "/repro/table2/";
inline const std::string kTable2Base = kTable2Cases + "base/";

inline std::string fixturesDir() {
    return std::string(TP_FIXTURES_DIR) + "/dbfcdx";
}
inline std::string dbftoolPath() {
    return std::string(TP_BINARY_DIR) + "/tools/dbftool";
}

class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/tp-table-XXXXXX";
        char* p = ::mkdtemp(tmpl);
        if (p) path_ = p;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Copies of the fixture tables and indexes into a folder: tests open the copies,
// so that no test's locks meet another's on the shared originals.
inline void copyFixtures(const std::string& to) {
    for (const auto& e : std::filesystem::directory_iterator(fixturesDir()))
        if (e.is_regular_file() && e.path().extension() != ".md") {
            const auto dest = std::filesystem::path(to) / e.path().filename();
            std::filesystem::copy_file(e.path(), dest, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(dest, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
}

// The lock offset of a row in the scheme every DBFCDX program uses.
inline uint64_t rowLockOffset(long recno) {
    return 0x7FFFFFFEull - static_cast<uint64_t>(recno);
}

// Where the rows of a table file lie, from the lengths its header gives (16 bits each, low byte
// first, at bytes 8 and 10), as a program that reads and writes the bytes itself finds them.
struct RowLayout {
    size_t headerLength = 0, rowLength = 1;
    // From the file's bytes (its first 12 at least).
    static RowLayout of(const std::string& tableBytes) {
        RowLayout l;
        if (tableBytes.size() < 12) {
            ADD_FAILURE() << "no table header in " << tableBytes.size() << " bytes";
            return l;
        }
        const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(tableBytes[i])); };
        l.headerLength = byte(8) | byte(9) << 8;
        l.rowLength = byte(10) | byte(11) << 8;
        return l;
    }
    // Where row `recno` (from 1) begins.
    size_t rowAt(long recno) const { return headerLength + static_cast<size_t>(recno - 1) * rowLength; }
};

// The rows of a table as another program reaches them: its row bytes read and written in place,
// and its record lock (the byte the lock scheme gives the row) taken through an opening of its own.
class RawRows {
public:
    explicit RawRows(const std::string& path) {
        EXPECT_TRUE(file_.open(path, OpenMode::ReadWrite)) << path;
        std::string head(12, '\0');
        EXPECT_TRUE(file_.readAt(0, head.data(), head.size())) << path;
        layout_ = RowLayout::of(head);
    }
    const RowLayout& layout() const { return layout_; }
    std::string row(long r) {
        std::string bytes(layout_.rowLength, '\0');
        EXPECT_TRUE(file_.readAt(layout_.rowAt(r), bytes.data(), bytes.size()));
        return bytes;
    }
    // `bytes` written into row `r` from its byte `at` on (the row's start by default).
    bool put(long r, const std::string& bytes, size_t at = 0) {
        return file_.writeAt(layout_.rowAt(r) + at, bytes.data(), bytes.size());
    }
    // The row with the field at `at` (`width` bytes) set to `text`, written in place.
    bool change(long r, size_t at, size_t width, const std::string& text) {
        std::string bytes = row(r);
        bytes.replace(at, width, tp::padRight(text, width));
        return put(r, bytes);
    }
    // The file cut back to its first `rows` rows, as an append taken back leaves it.
    bool cutTo(long rows) { return file_.truncate(layout_.rowAt(rows + 1)); }
    bool hold(long r) { return file_.lock(rowLockOffset(r), 1, true); }
    void letGo(long r) { file_.unlock(rowLockOffset(r), 1); }

private:
    File file_;
    RowLayout layout_;
};

// Another workstation asking, at every call this process makes to the file system (all of
// them calls, as on a file server, while it runs), whether the index's write lock is held.
class WriteLockProbe {
public:
    explicit WriteLockProbe(const std::string& index) {
        EXPECT_TRUE(probe_.open(index, OpenMode::ReadWrite)) << index;
        File::setTreatAsRemote(true);
        File::setCallHook([this] {
            if (probing_) return;
            probing_ = true;
            ++calls;
            if (probe_.lock(0x7FFFFFFE, 1, false))
                probe_.unlock(0x7FFFFFFE, 1);
            else
                ++underWriteLock;
            probing_ = false;
        });
    }
    ~WriteLockProbe() { stop(); }
    WriteLockProbe(const WriteLockProbe&) = delete;
    WriteLockProbe& operator=(const WriteLockProbe&) = delete;
    void stop() {
        File::setCallHook({});
        File::setTreatAsRemote(false);
    }
    long calls = 0, underWriteLock = 0;

private:
    File probe_;
    bool probing_ = false;
};

// Runs a shell command and returns its standard output; *status gets the exit code.
inline std::string runCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A second workstation: `dbftool session TABLE` in its own process, one command
// line in, one answer line out.
class Session {
public:
    explicit Session(const std::string& table, const std::vector<std::string>& options = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> args{dbftoolPath(), "session", table};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = ::fdopen(in[1], "w");
        fromChild_ = ::fdopen(out[0], "r");
        opened_ = readLine() == "open 1";
    }
    ~Session() { finish(); }

    bool opened() const { return opened_; }
    pid_t pid() const { return pid_; }

    std::string ask(const std::string& command) {
        if (!toChild_) return {};
        std::fprintf(toChild_, "%s\n", command.c_str());
        std::fflush(toChild_);
        return readLine();
    }
    bool yes(const std::string& command) { return ask(command) == "1"; }

    // Ends the process the hard way, as a crash or a power cut would.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int st;
            ::waitpid(pid_, &st, 0);
            pid_ = -1;
        }
        finish();
    }

    void finish() {
        if (toChild_) std::fclose(toChild_);
        if (fromChild_) std::fclose(fromChild_);
        toChild_ = fromChild_ = nullptr;
        if (pid_ > 0) {
            int st;
            ::waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }

private:
    std::string readLine() {
        if (!fromChild_) return {};
        std::string line;
        int c;
        while ((c = std::fgetc(fromChild_)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        return line;
    }
    pid_t pid_ = -1;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
    bool opened_ = false;
};

// A test on a fresh scratch folder that is the tables' search path, with deleted rows shown
// and shared opening; every table is closed, write faults are switched off and the run-time
// settings are restored afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = tableSettings();
        tableSettings().searchPath = dir_.path();
        tableSettings().deletedHidden = false;
        tableSettings().exclusiveByDefault = false;
    }
    void TearDown() override {
        Table::closeAll();
        File::failWritesAfter(0);
        File::callAtWrite(0, {});
        tableSettings() = saved_;
    }
    ScratchDir dir_;
    TableSettings saved_;
};

} // namespace tp::table::testing
