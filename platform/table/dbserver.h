#pragma once
// The data-server base of every table class. A table class sets its instance
// defaults, declares its fields (FIELDDESC) and its index file (INDEXLIST) and
// calls INIT from its constructor; INIT opens the table, binds the fields, attaches
// the compound index and stands on the first row of the chosen order. A server that
// failed to open, or was closed, answers every call safely.
//
// Operations keep the program's names. EOF is a macro of the C library, so the
// end-of-file test is EOF_() (and BOF_() beside it).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/codepage.h"
#include "platform/table/fieldspec.h"
#include "platform/table/storedvalues.h"
#include "platform/table/table.h"

namespace tp::table {

// An optional argument of INIT. Each argument is taken only when it holds the type
// that argument expects (text for the file, logic for shared and read-only, text
// or a list of texts for the driver); any other value counts as absent.
using InitArg = std::variant<std::monostate, std::string, bool, std::vector<std::string>, long, double>;

// A row of FIELDDESC: the symbol the class exposes the field under, the field's name
// in the file, and a new FIELDSPEC object.
struct FieldDescRow {
    std::string symbol;
    std::string fieldName;
    FieldSpecPtr fieldSpec;
};

// A tag row of INDEXLIST: {tag name, true, true, key expression, ""}. Nothing reads them.
struct IndexTagRow {
    std::string tag;
    bool first = true;
    bool second = true;
    std::string key;
    std::string text;
};

// A row of INDEXLIST: base name of the index file (no extension), folder, tag rows.
struct IndexListRow {
    std::string indexName;
    std::string folder;
    std::vector<IndexTagRow> tags;
};

// What the constructor does with a file argument, the index folder and the order.
enum class InitForm {
    Template, // the template form
    Earlier,  // the earlier form (a file argument is the name as given; the order is always chosen)
};

// The answer of an open-error handler.
enum class OpenErrorAnswer { Ignore, Retry };
// Called when a table cannot be opened for a reason other than another opening
// holding it (that case is passed over once waited for: the network-error flag is set
// and the open counts as failed; its caller names it). Without a handler every failure
// is passed over.
using OpenErrorHandler =
    std::function<OpenErrorAnswer(const std::string& file, Status status, const std::string& text)>;
void setOpenErrorHandler(OpenErrorHandler handler);

// The waits of the table classes for another program, each bounded: a shared opening refused
// because another opening holds the table alone (a re-index, a purge, another program's
// exclusive use: each holds it for a moment) waits for it as for a lock, up to File's lock
// wait bound; a row lock another opening holds is waited for up to rowLockWaitMs(). A wait
// that has to wait calls the hook with Begin, then about every 20 ms with Tick, and with End
// once it is over (had or given up), so that the program's windows paint meanwhile. Set and
// called on the program's main thread only; none by default (the wait only sleeps).
enum class WaitStep { Begin, Tick, End };
using WaitHook = std::function<void(WaitStep)>;
// Returns the hook it replaces.
WaitHook setWaitHook(WaitHook hook);

// How long RLOCK waits for a row another opening holds locked: our own workstations hold a row's
// lock only for the moment of its write; a lock held longer is another program's edit, and the
// window says so rather than wait on.
inline constexpr long kRowLockWaitMs = 3000;
long rowLockWaitMs();
// Test hook: another bound (0: the usual one; a negative bound: one try). Process-wide.
void setRowLockWaitMs(long ms);

class DBSERVER {
public:
    virtual ~DBSERVER();
    DBSERVER(const DBSERVER&) = delete;
    DBSERVER& operator=(const DBSERVER&) = delete;

    // ---- instance defaults (set by the table class before INIT) ----
    std::string CDBFPATH;
    std::string CNAME;
    std::variant<std::string, std::vector<std::string>> XDRIVER = std::string("DBFCDX");
    bool LREADONLYMODE = false;
    std::optional<bool> LSHAREDMODE;
    int NORDER = 1;

    // ---- declarations ----
    // Built anew on every read: one row per field, in file order.
    virtual std::vector<FieldDescRow> FIELDDESC() const { return {}; }
    virtual std::vector<IndexListRow> INDEXLIST() const { return {}; }

    // The status of the last operation (Ok after a successful one).
    Status STATUS() const { return status_; }
    const HYPERLABEL& HYPERLABEL_() const { return label_; }
    const FILESPEC& fileSpec() const { return fileSpec_; }
    bool isOpen() const { return table_.isOpen(); }
    // Opens the table again when its opening was refused (another program held it alone past
    // the wait, it was missing, ...), as the constructor opened it: standing on the first row of
    // its order. A window whose table could not be opened calls it at its next step. True when
    // the table is open (already, or now); false for a server closed by CLOSE, which stays closed.
    bool openAgain();
    bool isShared() const { return table_.isShared(); }
    // True when the index file was attached at construction.
    bool hasIndex() const { return indexAttached_; }

    // ---- fields ----
    // 1-based position of a field by its name or symbol; 0 when the table lacks it.
    int FIELDPOS(const std::string& name) const { return table_.fieldPos(name); }
    int FCOUNT() const { return table_.fieldCount(); }
    // The binding made for a position; null when none was made.
    const DATAFIELD* dataField(int pos) const;
    Value FIELDGET(const std::string& symbol) const { return table_.fieldGet(symbol); }
    Value FIELDGET(int pos) const { return table_.fieldGet(pos); }
    // Stores the value in the current row and returns it. Text is cut to the field's
    // width or filled with blanks.
    Value FIELDPUT(const std::string& symbol, const Value& value);
    Value FIELDPUT(int pos, const Value& value);

    // Typed reads and writes for the accessors of the table classes.
    std::string getText(const std::string& symbol) const;
    Date getDate(const std::string& symbol) const;
    double getNumber(const std::string& symbol) const;
    bool getLogic(const std::string& symbol) const;

    // ---- orders and positions ----
    // By number (0: natural order) or by tag name. False when there is no such order. Asked for
    // while the table could not be opened, it is the order openAgain opens it in.
    bool SETORDER(int order);
    bool SETORDER(const std::string& tag);
    // The current order's number; 0 in natural order.
    int INDEXORD() const;
    // Positions on the first row of the current order whose key begins with the value.
    // Not found: at end of file, or with `soft` on the next key.
    bool SEEK(const Value& key, bool soft = false);
    bool FOUND() const { return found_; }
    // The moves as Table's (table.h): they write nothing, and one whose read is refused is false
    // with STATUS() saying why. A SKIP that cannot read is false and not at the end (EOF_() false):
    // its result is always looked at, so that no walk takes a refused read for its last row.
    bool GOTOP();
    bool GOBOTTOM();
    [[nodiscard]] bool SKIP(long n = 1);
    bool GOTO(long recno);
    long RECNO() const { return table_.recNo(); }
    bool EOF_() const { return table_.eof(); }
    bool BOF_() const { return table_.bof(); }
    bool DELETED() const { return table_.deleted(); }
    long LASTREC() { return table_.lastRec(); }

    // ---- changes and locks ----
    // A change's result is always looked at: one that did not land must not be shown as done.
    // A row another opening holds locked is waited for, up to rowLockWaitMs().
    [[nodiscard]] bool RLOCK();
    [[nodiscard]] bool UNLOCK();
    [[nodiscard]] bool FLOCK();
    [[nodiscard]] bool APPEND();
    [[nodiscard]] bool DELETE();
    [[nodiscard]] bool PACK();
    [[nodiscard]] bool CREATEORDER(const std::string& tag, const std::string& indexFile,
                                   const std::string& key);
    [[nodiscard]] bool COMMIT();
    // False when a final write of the table failed (it is closed all the same).
    [[nodiscard]] bool CLOSE();

    // The driver's table, for helpers that need what the vocabulary above lacks.
    Table& table() { return table_; }
    const Table& table() const { return table_; }

protected:
    DBSERVER() = default;

    // The constructor of the template, steps in order; see the file comment.
    void INIT(const InitArg& file = {}, const InitArg& shared = {}, const InitArg& readOnly = {},
              const InitArg& driver = {}, InitForm form = InitForm::Template);
    virtual void PREINIT() {}
    virtual void POSTINIT() {}
    // The label the constructor gives the object after opening.
    virtual HYPERLABEL classLabel() const { return {}; }

private:
    bool track(bool ok);
    // INIT's steps 6 to 8: the opening, the label, the fields, the index and the order.
    void openAndBind();
    bool openTable(const std::string& name, bool shared, bool readOnly);
    bool attachIndex(const std::string& path);

    Table table_;
    Status status_ = Status::NotOpen;
    HYPERLABEL label_;
    FILESPEC fileSpec_;
    std::vector<std::optional<DATAFIELD>> dataFields_;
    bool indexAttached_ = false;
    bool found_ = false;
    // What INIT decided for the opening, kept for openAgain.
    InitForm form_ = InitForm::Template;
    bool givenSameFile_ = false;
    bool openingRefused_ = false; // the last opening failed (and no CLOSE came since)
    bool opening_ = false;        // openAgain at work
    // The order asked for while the opening was refused, taken when openAgain opens it.
    std::variant<std::monostate, int, std::string> wantedOrder_;
};

// Notes a table's order and row and goes back to them when the step is done.
class PositionKeeper {
public:
    explicit PositionKeeper(DBSERVER& table)
        : table_(table), order_(table.INDEXORD()), recno_(table.RECNO()) {}
    ~PositionKeeper() {
        table_.SETORDER(order_);
        table_.GOTO(recno_);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    DBSERVER& table_;
    int order_;
    long recno_;
};

// Program-wide: release every lock, write every open table to disk, close every table.
// DBUNLOCKALL and DBCOMMITALL write back every opening's pending row and are false when one of
// those writes failed; a change of ours looks at its own COMMIT instead, which names the table
// that refused. DBCLOSEALL writes nothing of ours that is still to be told (see Table::closeAll).
[[nodiscard]] bool DBUNLOCKALL();
[[nodiscard]] bool DBCOMMITALL();
void DBCLOSEALL();

// The code page of a server's text (437 for a table that is not open or names none).
inline CodePage codePageOf(const DBSERVER& server) {
    return codePageOf(server.table());
}

} // namespace tp::table
