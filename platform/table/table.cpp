#include "platform/table/table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"

namespace tp::table {
namespace {

std::vector<Table*>& registry() {
    static std::vector<Table*> tables;
    return tables;
}

bool g_netErr = false;

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Year byte, month, day of "last update" as the other drivers write it.
void putToday(char* p) {
    const Date d = today();
    p[0] = static_cast<char>(std::clamp(d.year() - 1900, 0, 255));
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

bool acceptedVersion(uint8_t v) {
    return v == 0x03 || v == 0x83 || v == 0xF5 || (v >= 0x30 && v <= 0x32);
}

bool knownType(char t) {
    return std::strchr("CNFDLMIBYTGPVQW0", t) != nullptr && t != '\0';
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool hasExtension(const std::string& file) {
    return file.find('.') != std::string::npos;
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> out;
    const std::string& sp = tableSettings().searchPath;
    size_t start = 0;
    while (start <= sp.size()) {
        size_t end = sp.find(';', start);
        if (end == std::string::npos) end = sp.size();
        std::string f = trim(sp.substr(start, end - start));
        if (!f.empty()) out.push_back(f);
        start = end + 1;
    }
    out.push_back(".");
    return out;
}

// Entries of `folder` that equal `file` without regard to case.
std::vector<std::string> matchesIn(const std::string& folder, const std::string& file) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        if (equalsNoCase(e->d_name, file)) out.emplace_back(e->d_name);
    }
    ::closedir(d);
    return out;
}

std::string joinPath(const std::string& folder, const std::string& file) {
    if (folder == ".") return file;
    if (!folder.empty() && folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

} // namespace

TableSettings& tableSettings() {
    static TableSettings s;
    return s;
}

bool netErr() {
    return g_netErr;
}
void setNetErr(bool on) {
    g_netErr = on;
}

std::string baseFileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------- names

std::string Table::resolve(const std::string& name, std::string* error) {
    std::string file = baseFileName(name);
    if (file.empty()) {
        if (error) *error = "no file name given";
        return {};
    }
    if (!hasExtension(file)) file += ".dbf";
    std::vector<std::string> folders;
    if (name.find('/') != std::string::npos)
        folders.push_back(folderOf(name));
    else
        folders = searchFolders();
    for (const auto& folder : folders) {
        auto found = matchesIn(folder, file);
        if (found.size() > 1) {
            if (error) *error = "more than one file named " + file + " (differing only in case) in " + folder;
            return {};
        }
        if (found.size() == 1) return joinPath(folder, found.front());
    }
    if (error) *error = "table " + file + " not found";
    return {};
}

// ---------------------------------------------------------------- create

bool Table::create(const std::string& name, const std::vector<FieldDef>& defs, std::string* error,
                   CreateOptions options) {
    auto bad = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string file = baseFileName(name);
    if (file.empty()) return bad("no file name given");
    if (!hasExtension(file)) file += ".dbf";
    std::string folder;
    if (name.find('/') != std::string::npos) {
        folder = folderOf(name);
    } else {
        folder = searchFolders().front();
    }
    if (defs.empty()) return bad("a table needs at least one field");
    if (defs.size() > 255) return bad("too many fields");

    std::vector<FieldDef> fields;
    size_t recLen = 1;
    for (const auto& d : defs) {
        FieldDef f = d;
        f.name = upper(trim(f.name));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (f.name.empty() || f.name.size() > 10)
            return bad("field name '" + d.name + "' must have 1 to 10 characters");
        if (!std::isalpha(static_cast<unsigned char>(f.name[0])))
            return bad("field name '" + d.name + "' must begin with a letter");
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return bad("field name '" + d.name + "' may hold only letters, digits and '_'");
        for (const auto& g : fields)
            if (g.name == f.name) return bad("field " + f.name + " appears twice");
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254 || f.decimals != 0)
                return bad("field " + f.name + ": character width must be 1 to 254");
            break;
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return bad("field " + f.name + ": bad numeric width or decimals");
            break;
        case 'D':
            if (f.width != 0 && f.width != 8) return bad("field " + f.name + ": a date is 8 wide");
            f.width = 8;
            f.decimals = 0;
            break;
        case 'L':
            if (f.width != 0 && f.width != 1) return bad("field " + f.name + ": a logical is 1 wide");
            f.width = 1;
            f.decimals = 0;
            break;
        default:
            return bad(std::string("field ") + f.name + ": type '" + f.type + "' cannot be created");
        }
        recLen += static_cast<size_t>(f.width);
        fields.push_back(f);
    }
    if (recLen > 65535) return bad("record too long");

    auto existing = matchesIn(folder, file);
    if (existing.size() > 1) return bad("more than one file named " + file + " in " + folder);
    if (!existing.empty()) {
        if (!options.overwrite) return bad("table " + existing.front() + " exists");
        file = existing.front();
    }
    const std::string path = joinPath(folder, file);

    const size_t headerLen = 32 + 32 * fields.size() + 2;
    std::string bytes(headerLen + 1, '\0');
    bytes[0] = 0x03;
    putToday(&bytes[1]);
    putLe32(&bytes[4], 0);
    putLe16(&bytes[8], static_cast<uint32_t>(headerLen));
    putLe16(&bytes[10], static_cast<uint32_t>(recLen));
    for (size_t i = 0; i < fields.size(); ++i) {
        char* p = &bytes[32 + 32 * i];
        std::memcpy(p, fields[i].name.data(), fields[i].name.size());
        p[11] = fields[i].type;
        p[16] = static_cast<char>(fields[i].width);
        p[17] = static_cast<char>(fields[i].decimals);
    }
    bytes[headerLen - 2] = 0x0D;
    bytes[headerLen - 1] = 0x00;
    bytes[headerLen] = 0x1A;

    // Written under a temporary name and moved into place when complete, so a
    // crash or a full disk never leaves half a table under the real name.
    static std::atomic<int> serial{0};
    const std::string tmp = joinPath(folder, ".tp-create-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(serial++) + ".tmp");
    File f;
    if (!f.create(tmp, true)) return bad("cannot create " + path + ": " + f.error());
    bool okWrite = f.writeAt(0, bytes.data(), bytes.size()) && f.sync();
    std::string why = f.error();
    f.close();
    if (!okWrite) {
        ::unlink(tmp.c_str());
        return bad("cannot write " + path + ": " + why);
    }
    if (options.overwrite) {
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            why = std::strerror(errno);
            ::unlink(tmp.c_str());
            return bad("cannot create " + path + ": " + why);
        }
    } else {
        if (::link(tmp.c_str(), path.c_str()) != 0) {
            why = errno == EEXIST ? "it exists" : std::strerror(errno);
            ::unlink(tmp.c_str());
            return bad("cannot create " + path + ": " + why);
        }
        ::unlink(tmp.c_str());
    }
    return true;
}

// ---------------------------------------------------------------- open / close

Table::~Table() {
    close();
}

bool Table::fail(Status s, const std::string& text) {
    status_ = s;
    errorText_ = text;
    return false;
}

bool Table::ok() {
    status_ = Status::Ok;
    errorText_.clear();
    return true;
}

bool Table::open(const std::string& name, OpenOptions options) {
    close();
    netErr_ = false;
    std::string why;
    std::string path = resolve(name, &why);
    if (path.empty()) {
        return fail(why.find("more than one") != std::string::npos ? Status::Ambiguous : Status::NotFound,
                    why);
    }
    path_ = path;
    readOnly_ = options.readOnly;
    shared_ = options.share == ShareMode::Shared ||
              (options.share == ShareMode::Default && !tableSettings().exclusiveByDefault);
    if (!file_.open(path, readOnly_ ? OpenMode::ReadOnly : OpenMode::ReadWrite))
        return fail(Status::IoError, "cannot open " + path + ": " + file_.error());
    if (!file_.shareLock(!shared_)) {
        file_.close();
        netErr_ = true;
        setNetErr(true);
        return fail(Status::InUse, "table " + path + " is in use by another opening");
    }
    if (!readHeader()) {
        file_.close();
        fields_.clear();
        return false;
    }
    open_ = true;
    registry().push_back(this);
    locked_.clear();
    fileLocked_ = false;
    dirty_ = false;
    headerDirty_ = false;
    appendedExclusive_ = false;
    recount();
    ok();
    goTop();
    return status_ == Status::Ok;
}

bool Table::readHeader() {
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    if (size < 32) return fail(Status::Corrupt, path_ + " is not a table: the header is truncated");
    unsigned char h[32];
    if (!file_.readAt(0, h, 32)) return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    HeaderInfo hi;
    hi.version = h[0];
    hi.year = h[1];
    hi.month = h[2];
    hi.day = h[3];
    hi.storedCount = le32(h + 4);
    hi.headerLength = le16(h + 8);
    hi.recordLength = le16(h + 10);
    hi.flags = h[28];
    hi.langId = h[29];
    if (!acceptedVersion(hi.version)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", hi.version);
        return fail(Status::Corrupt, path_ + " is not a table (version byte " + buf + ")");
    }
    if (hi.headerLength < 32 + 32 + 1)
        return fail(Status::Corrupt,
                    path_ + ": header length " + std::to_string(hi.headerLength) + " is too short");
    if (static_cast<int64_t>(hi.headerLength) > size)
        return fail(Status::Corrupt, path_ + ": the header is truncated");
    if (hi.recordLength < 2) return fail(Status::Corrupt, path_ + ": bad record length");
    std::string raw(hi.headerLength, '\0');
    if (!file_.readAt(0, raw.data(), raw.size()))
        return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    const auto* u = reinterpret_cast<const unsigned char*>(raw.data());

    std::vector<FieldInfo> fields;
    int offset = 1;
    for (size_t pos = 32;; pos += 32) {
        if (pos >= static_cast<size_t>(hi.headerLength) - 1) break;
        if (u[pos] == 0x0D) break;
        if (pos + 32 > hi.headerLength)
            return fail(Status::Corrupt, path_ + ": a field descriptor overruns the header");
        FieldInfo f;
        size_t n = 0;
        while (n < 11 && u[pos + n] != 0)
            ++n;
        f.name = trim(std::string(raw.data() + pos, n));
        if (f.name.empty()) return fail(Status::Corrupt, path_ + ": a field has no name");
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
                return fail(Status::Corrupt, path_ + ": a field name holds bad bytes");
        f.name = upper(f.name);
        f.type = static_cast<char>(std::toupper(u[pos + 11]));
        if (!knownType(f.type))
            return fail(Status::Corrupt, path_ + ": field " + f.name + " has an unknown type");
        f.storedOffset = le32(u + pos + 12);
        f.width = u[pos + 16];
        f.decimals = u[pos + 17];
        if (f.type == 'C') { // long character fields keep the high byte of the width here
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        f.flags = u[pos + 18];
        if (f.width == 0) return fail(Status::Corrupt, path_ + ": field " + f.name + " has width 0");
        f.offset = offset;
        offset += f.width;
        fields.push_back(std::move(f));
    }
    if (fields.empty()) return fail(Status::Corrupt, path_ + ": the table has no fields");
    if (offset != hi.recordLength)
        return fail(Status::Corrupt, path_ + ": the record length " + std::to_string(hi.recordLength) +
                                         " disagrees with the fields (" + std::to_string(offset) + ")");
    header_ = hi;
    fields_ = std::move(fields);
    rawHeader_ = std::move(raw);
    return true;
}

void Table::close() {
    if (!open_) return;
    flushRecord();
    if (!shared_ && !readOnly_ && appendedExclusive_) {
        // Exclusive appends: the header gets the count, the end-of-file marker
        // follows the last record and nothing after it remains.
        writeHeaderCount();
        const uint64_t end = static_cast<uint64_t>(header_.headerLength) +
                             static_cast<uint64_t>(count_) * header_.recordLength;
        const char eofMark = 0x1A;
        if (file_.writeAt(end, &eofMark, 1)) file_.truncate(end + 1);
    } else if (headerDirty_) {
        writeHeaderCount();
    }
    releaseRecordLocks();
    if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
    fileLocked_ = false;
    file_.close();
    auto& reg = registry();
    reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
    open_ = false;
    eof_ = bof_ = true;
    recno_ = 0;
    count_ = 0;
    record_.clear();
    fields_.clear();
    dirty_ = false;
    headerDirty_ = false;
    appendedExclusive_ = false;
    status_ = Status::NotOpen;
    errorText_ = "the table is closed";
}

// ---------------------------------------------------------------- fields

const FieldInfo* Table::fieldInfo(int pos) const {
    if (!open_ || pos < 1 || pos > static_cast<int>(fields_.size())) return nullptr;
    return &fields_[static_cast<size_t>(pos - 1)];
}

int Table::fieldPos(const std::string& name) const {
    if (!open_) return 0;
    const std::string n = trim(name);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name, n) ||
            (!fields_[i].alias.empty() && equalsNoCase(fields_[i].alias, n)))
            return static_cast<int>(i + 1);
    return 0;
}

bool Table::setFieldAlias(int pos, const std::string& alias) {
    if (!open_) return false;
    if (pos < 1 || pos > static_cast<int>(fields_.size()))
        return fail(Status::NoField, "no field at that position");
    fields_[static_cast<size_t>(pos - 1)].alias = upper(trim(alias));
    return ok();
}

std::string Table::fieldBytes(int pos) const {
    const FieldInfo* f = fieldInfo(pos);
    if (!f || record_.size() < static_cast<size_t>(f->offset + f->width)) return {};
    return record_.substr(static_cast<size_t>(f->offset), static_cast<size_t>(f->width));
}

Value Table::fieldGet(int pos) const {
    const FieldInfo* f = fieldInfo(pos);
    if (!f) return {};
    std::string b = fieldBytes(pos);
    switch (f->type) {
    case 'C':
        return b;
    case 'N':
    case 'F':
        return VAL(b);
    case 'D':
        return Date::fromDtos(b);
    case 'L':
        return !b.empty() && std::strchr("TtYy", b[0]) != nullptr;
    default:
        return b;
    }
}

std::string Table::getString(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}
double Table::getNumber(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0.0;
}
Date Table::getDate(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* d = std::get_if<Date>(&v)) return *d;
    return {};
}
bool Table::getLogical(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* b = std::get_if<bool>(&v)) return *b;
    return false;
}

bool Table::canWrite() {
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (eof_ || recno_ < 1 || recno_ > count_) return fail(Status::AtEof, "no current row (end of file)");
    if (shared_ && !fileLocked_ && !locked_.count(recno_))
        return fail(Status::LockRequired,
                    "row " + std::to_string(recno_) + " of " + path_ + " is not locked");
    return true;
}

bool Table::fieldPut(int pos, const Value& value) {
    if (!open_) return false;
    const FieldInfo* f = fieldInfo(pos);
    if (!f) return fail(Status::NoField, "no such field");
    if (!canWrite()) return false;
    std::string bytes;
    bool overflow = false;
    switch (f->type) {
    case 'C':
        if (auto* s = std::get_if<std::string>(&value))
            bytes = padRight(*s, static_cast<size_t>(f->width));
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes text");
        break;
    case 'N':
    case 'F':
        if (auto* d = std::get_if<double>(&value)) {
            const std::string t = std::isfinite(*d) ? decimalText(*d, f->decimals) : std::string(999, '*');
            if (static_cast<int>(t.size()) > f->width) {
                overflow = true;
                bytes.assign(static_cast<size_t>(f->width), '*');
            } else {
                bytes = padLeft(t, static_cast<size_t>(f->width));
            }
        } else {
            return fail(Status::TypeMismatch, "field " + f->name + " takes a number");
        }
        break;
    case 'D':
        if (auto* d = std::get_if<Date>(&value))
            bytes = d->dtos();
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes a date");
        break;
    case 'L':
        if (auto* b = std::get_if<bool>(&value))
            bytes = *b ? "T" : "F";
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes a logical value");
        break;
    default:
        return fail(Status::TypeMismatch, "field " + f->name + " cannot be written");
    }
    record_.replace(static_cast<size_t>(f->offset), static_cast<size_t>(f->width), bytes);
    dirty_ = true;
    if (overflow) return fail(Status::Overflow, "the number is too wide for field " + f->name);
    return ok();
}

bool Table::fieldPutBytes(int pos, const std::string& bytes) {
    if (!open_) return false;
    const FieldInfo* f = fieldInfo(pos);
    if (!f) return fail(Status::NoField, "no such field");
    if (!canWrite()) return false;
    record_.replace(static_cast<size_t>(f->offset), static_cast<size_t>(f->width),
                    padRight(bytes, static_cast<size_t>(f->width)));
    dirty_ = true;
    return ok();
}

// ---------------------------------------------------------------- records

bool Table::recount() {
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read the size of " + path_);
    const int64_t data = size - header_.headerLength;
    count_ = data > 0 ? static_cast<long>(data / header_.recordLength) : 0;
    return true;
}

long Table::lastRec() {
    if (!open_) return 0;
    recount();
    return count_;
}

bool Table::readRecord(long recno) {
    record_.resize(header_.recordLength);
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
    if (!file_.readAt(off, record_.data(), record_.size())) {
        setPhantom();
        return fail(Status::IoError, "cannot read row " + std::to_string(recno) + " of " + path_);
    }
    recno_ = recno;
    return true;
}

void Table::setPhantom() {
    recno_ = count_ + 1;
    record_.assign(header_.recordLength, ' ');
    dirty_ = false;
}

bool Table::recordVisible() const {
    return !tableSettings().deletedHidden || record_[0] != '*';
}

bool Table::deleted() const {
    return open_ && !eof_ && !record_.empty() && record_[0] == '*';
}

long Table::recNo() const {
    return open_ ? recno_ : 0;
}

bool Table::flushRecord() {
    if (!dirty_) return true;
    dirty_ = false;
    if (readOnly_ || recno_ < 1 || recno_ > count_) return true;
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno_ - 1) * header_.recordLength;
    if (!file_.writeAt(off, record_.data(), record_.size()))
        return fail(Status::IoError,
                    "cannot write row " + std::to_string(recno_) + " of " + path_ + ": " + file_.error());
    return true;
}

bool Table::writeHeaderCount() {
    char b[7];
    putToday(b);
    putLe32(b + 3, static_cast<uint32_t>(count_));
    if (!file_.writeAt(1, b, sizeof b))
        return fail(Status::IoError, "cannot write the header of " + path_ + ": " + file_.error());
    header_.year = static_cast<uint8_t>(b[0]);
    header_.month = static_cast<uint8_t>(b[1]);
    header_.day = static_cast<uint8_t>(b[2]);
    header_.storedCount = static_cast<uint32_t>(count_);
    headerDirty_ = false;
    return true;
}

// ---------------------------------------------------------------- order

long Table::orderFirst() {
    return count_ >= 1 ? 1 : 0;
}
long Table::orderLast() {
    return count_ >= 1 ? count_ : 0;
}
long Table::orderNext(long recno) {
    if (recno + 1 > count_) recount();
    return recno + 1 <= count_ ? recno + 1 : 0;
}
long Table::orderPrev(long recno) {
    if (recno - 1 > count_) return count_ >= 1 ? count_ : 0;
    return recno - 1 >= 1 ? recno - 1 : 0;
}

bool Table::skipForwardToVisible(long r) {
    while (r != 0) {
        if (!readRecord(r)) return false;
        if (recordVisible()) return true;
        r = orderNext(r);
    }
    return false;
}

bool Table::skipBackToVisible(long r) {
    while (r != 0) {
        if (!readRecord(r)) return false;
        if (recordVisible()) return true;
        r = orderPrev(r);
    }
    return false;
}

// ---------------------------------------------------------------- navigation

bool Table::goTop() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    recount();
    if (skipForwardToVisible(orderFirst())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
    return wrote && status_ == Status::Ok;
}

bool Table::goBottom() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    recount();
    if (skipBackToVisible(orderLast())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
    return wrote && status_ == Status::Ok;
}

bool Table::goTo(long recno) {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    if (recno > count_) recount();
    if (recno < 1 || recno > count_) {
        setPhantom();
        eof_ = bof_ = true;
        return wrote;
    }
    if (!readRecord(recno)) {
        eof_ = bof_ = true;
        return false;
    }
    eof_ = bof_ = false;
    return wrote;
}

bool Table::skip(long n) {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    if (n == 0) {
        if (eof_) {
            recount();
            setPhantom();
        } else {
            readRecord(recno_);
        }
        return wrote && status_ == Status::Ok;
    }
    if (n > 0) {
        bof_ = false;
        for (long i = 0; i < n && !eof_; ++i) {
            if (!skipForwardToVisible(orderNext(recno_))) {
                setPhantom();
                eof_ = true;
            }
        }
        return wrote && status_ == Status::Ok;
    }
    for (long i = 0; i < -n; ++i) {
        long from = eof_ ? (recount(), orderLast()) : orderPrev(recno_);
        if (skipBackToVisible(from)) {
            eof_ = bof_ = false;
            continue;
        }
        // Nothing visible before: stand on the first visible row, at the beginning.
        goTop();
        bof_ = true;
        break;
    }
    return wrote && (status_ == Status::Ok);
}

// ---------------------------------------------------------------- changes

bool Table::append() {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (!flushRecord()) return false;
    ok();
    const std::string blank(header_.recordLength, ' ');
    if (shared_) {
        if (!lockHeader()) return fail(Status::IoError, "cannot take the append lock of " + path_);
        recount();
        const long newRec = count_ + 1;
        if (!fileLocked_) {
            releaseRecordLocks();
            if (!file_.lock(recordLockOffset(newRec), 1, true)) {
                unlockHeader();
                netErr_ = true;
                setNetErr(true);
                return fail(Status::InUse, "cannot lock the new row of " + path_);
            }
        }
        const uint64_t off = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        if (!file_.writeAt(off, blank.data(), blank.size())) {
            std::string why = file_.error();
            if (!fileLocked_) file_.unlock(recordLockOffset(newRec), 1);
            unlockHeader();
            return fail(Status::IoError, "cannot append to " + path_ + ": " + why);
        }
        count_ = newRec;
        bool headerOk = writeHeaderCount();
        unlockHeader();
        if (!fileLocked_) locked_.insert(newRec);
        if (!headerOk) return false;
    } else {
        const uint64_t off = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        std::string bytes = blank;
        bytes.push_back(0x1A);
        if (!file_.writeAt(off, bytes.data(), bytes.size()))
            return fail(Status::IoError, "cannot append to " + path_ + ": " + file_.error());
        ++count_;
        headerDirty_ = true;
        appendedExclusive_ = true;
    }
    recno_ = count_;
    record_ = blank;
    dirty_ = false;
    eof_ = bof_ = false;
    return true;
}

bool Table::deleteRecord() {
    if (!open_) return false;
    if (!canWrite()) return false;
    record_[0] = '*';
    dirty_ = true;
    return ok();
}

bool Table::recall() {
    if (!open_) return false;
    if (!canWrite()) return false;
    record_[0] = ' ';
    dirty_ = true;
    return ok();
}

bool Table::commit() {
    if (!open_) return false;
    if (readOnly_) return ok();
    bool good = flushRecord();
    if (good && headerDirty_) good = writeHeaderCount();
    if (good && tableSettings().hardCommit && !file_.sync())
        good = fail(Status::IoError, "cannot flush " + path_ + " to disk");
    if (good) ok();
    return good;
}

// ---------------------------------------------------------------- locks

uint64_t Table::headerLockOffset() const {
    return cdxLockScheme_ ? 0x7FFFFFFEull : 0x40000000ull;
}

uint64_t Table::recordLockOffset(long recno) const {
    if (cdxLockScheme_) return 0x7FFFFFFEull - static_cast<uint64_t>(recno);
    return 0x40000000ull + header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
}

uint64_t Table::fileLockOffset() const {
    return cdxLockScheme_ ? 0x77FFFFFFull : 0x40000001ull;
}
uint64_t Table::fileLockLength() const {
    return cdxLockScheme_ ? 0x07FFFFFFull : 0x3FFFFFFDull;
}

bool Table::lockHeader() {
    return file_.lockWait(headerLockOffset(), 1, true);
}
void Table::unlockHeader() {
    file_.unlock(headerLockOffset(), 1);
}

void Table::releaseRecordLocks() {
    for (long r : locked_)
        file_.unlock(recordLockOffset(r), 1);
    locked_.clear();
}

bool Table::isLocked(long recno) const {
    if (!open_) return false;
    return !shared_ || fileLocked_ || locked_.count(recno) > 0;
}

bool Table::rlock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (eof_ || recno_ < 1 || recno_ > count_) return fail(Status::AtEof, "no current row to lock");
    if (!shared_ || fileLocked_) return wrote && ok();
    releaseRecordLocks();
    return lockRecord(recno_) && wrote;
}

bool Table::lockRecord(long recno) {
    if (!open_) return false;
    if (recno > count_) recount();
    if (recno < 1 || recno > count_)
        return fail(Status::AtEof, "no row " + std::to_string(recno) + " to lock");
    if (!shared_ || fileLocked_ || locked_.count(recno)) return ok();
    if (!file_.lock(recordLockOffset(recno), 1, true))
        return fail(Status::InUse, "row " + std::to_string(recno) + " of " + path_ + " is locked by another");
    locked_.insert(recno);
    return ok();
}

bool Table::flock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (!shared_) return wrote && ok();
    releaseRecordLocks();
    if (fileLocked_) return wrote && ok();
    if (!file_.lock(fileLockOffset(), fileLockLength(), true))
        return fail(Status::InUse, "the table " + path_ + " is locked by another");
    fileLocked_ = true;
    return wrote && ok();
}

bool Table::unlock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    releaseRecordLocks();
    if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
    fileLocked_ = false;
    return wrote;
}

// ---------------------------------------------------------------- program-wide

void Table::closeAll() {
    auto copy = registry();
    for (Table* t : copy)
        t->close();
}

bool Table::commitAll() {
    bool good = true;
    for (Table* t : registry())
        good = t->commit() && good;
    return good;
}

void Table::unlockAll() {
    for (Table* t : registry())
        t->unlock();
}

int Table::openCount() {
    return static_cast<int>(registry().size());
}

} // namespace tp::table
