#include "platform/table/tablekeys.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/runtime/text.h"
#include "platform/table/expr.h"
#include "platform/table/keysort.h"
#include "platform/table/storedvalues.h"

namespace tp::table {
namespace {

// The fields of one record image, as an expression reads them.
class RecordContext : public ExprContext {
public:
    explicit RecordContext(const std::vector<KeyField>& layout) : layout_(layout) {}
    void set(std::string_view record, uint32_t recno) const {
        record_ = record;
        recno_ = recno;
    }
    int fieldIndex(std::string_view upperName) const override {
        for (size_t i = 0; i < layout_.size(); ++i)
            if (layout_[i].name == upperName) return static_cast<int>(i);
        return -1;
    }
    FieldInfo fieldInfo(int index) const override {
        const KeyField& f = layout_[static_cast<size_t>(index)];
        return {valueTypeOfField(f.type), f.width, f.decimals};
    }
    ExprValue fieldValue(int index) const override {
        const KeyField& f = layout_[static_cast<size_t>(index)];
        std::string text;
        if (record_.size() >= static_cast<size_t>(f.offset + f.width))
            text = record_.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
        else
            text.assign(static_cast<size_t>(f.width), ' ');
        return storedValue(f.type, std::move(text), f.width, f.decimals);
    }
    bool deleted() const override { return !record_.empty() && record_[0] == '*'; }
    uint32_t recno() const override { return recno_; }

private:
    const std::vector<KeyField>& layout_;
    mutable std::string_view record_;
    mutable uint32_t recno_ = 0;
};

KeyType keyTypeOf(ValueType t) {
    switch (t) {
    case ValueType::Numeric:
        return KeyType::Numeric;
    case ValueType::Date:
        return KeyType::Date;
    case ValueType::Logical:
        return KeyType::Logical;
    case ValueType::Character:
        break;
    }
    return KeyType::Character;
}

// A key made only of character fields (each maybe in UPPER(), or a SUBSTR() of
// one with fixed bounds) and DTOS() of date fields, joined by "+": the form of
// nearly every tag, read straight from the record bytes.
struct Part {
    int offset = 0;
    int width = 0;
    bool upper = false;
    bool dtos = false; // DTOS() of a date field
    // The last stored date checked, and whether it was a date: the rows of a
    // day usually come together, so each is checked once.
    mutable uint64_t seenDate = 0;
    mutable bool seenValid = false;
    mutable bool seen = false;
};

// Whether stored date bytes are a date (an unreadable one is the empty date).
bool storedDate(const Part& p, const char* stored) {
    uint64_t bytes;
    std::memcpy(&bytes, stored, 8);
    if (p.seen && bytes == p.seenDate) return p.seenValid;
    int v[8];
    bool valid = true;
    for (int i = 0; i < 8 && valid; ++i) {
        valid = stored[i] >= '0' && stored[i] <= '9';
        v[i] = stored[i] - '0';
    }
    if (valid) {
        const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
        valid = y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= tp::daysInMonth(y, m);
    }
    p.seen = true;
    p.seenDate = bytes;
    p.seenValid = valid;
    return valid;
}

// SUBSTR(field, start, count) with whole-number bounds inside the field.
bool substrPart(const std::vector<KeyField>& layout, const std::string& args, Part& p) {
    std::vector<std::string> a;
    size_t from = 0;
    for (size_t comma; (comma = args.find(',', from)) != std::string::npos; from = comma + 1)
        a.push_back(tp::trim(args.substr(from, comma - from)));
    a.push_back(tp::trim(args.substr(from)));
    if (a.size() != 3) return false;
    for (size_t i = 1; i < 3; ++i)
        if (a[i].empty() || a[i].size() > 3 || a[i].find_first_not_of("0123456789") != std::string::npos)
            return false;
    const int start = std::stoi(a[1]), count = std::stoi(a[2]);
    std::string name = a[0];
    if (name.rfind("FIELD->", 0) == 0) name = name.substr(7);
    for (const KeyField& f : layout) {
        if (f.name != name) continue;
        if (f.type != 'C' || start < 1 || count < 1 || start - 1 + count > f.width) return false;
        p.offset = f.offset + start - 1;
        p.width = count;
        return true;
    }
    return false;
}

bool simpleKey(const std::vector<KeyField>& layout, const std::string& text, std::vector<Part>& parts) {
    parts.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos) end = text.size();
        std::string item = tp::upper(tp::trim(text.substr(start, end - start)));
        Part p;
        if (item.rfind("SUBSTR", 0) == 0) {
            std::string rest = tp::trim(item.substr(6));
            if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')' ||
                !substrPart(layout, rest.substr(1, rest.size() - 2), p))
                return false;
            parts.push_back(p);
            start = end + 1;
            continue;
        }
        for (const char* fn : {"UPPER", "DTOS"}) {
            const size_t n = std::strlen(fn);
            if (item.rfind(fn, 0) != 0) continue;
            std::string rest = tp::trim(item.substr(n));
            if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
            item = tp::trim(rest.substr(1, rest.size() - 2));
            (n == 5 ? p.upper : p.dtos) = true;
            break;
        }
        if (item.rfind("FIELD->", 0) == 0) item = item.substr(7);
        const KeyField* f = nullptr;
        for (const KeyField& k : layout)
            if (k.name == item) f = &k;
        if (!f || f->type != (p.dtos ? 'D' : 'C') || (p.dtos && f->width != 8)) return false;
        p.offset = f->offset;
        p.width = f->width;
        parts.push_back(p);
        start = end + 1;
    }
    return !parts.empty();
}

} // namespace

struct TagKeys::Impl {
    explicit Impl(const std::vector<KeyField>& l) : layout(l), ctx(layout) {}
    std::vector<KeyField> layout;
    RecordContext ctx;
    Expr key;
    Expr cond;
    std::vector<Part> parts; // non-empty: the key is read from the bytes
};

TagKeys::TagKeys(const std::vector<KeyField>& layout, const std::string& keyExpr, const std::string& forExpr)
    : d_(std::make_unique<Impl>(layout)) {
    d_->key = Expr::parse(keyExpr);
    if (d_->key.empty()) throw ExprError("empty key expression");
    d_->key.bind(d_->ctx);
    d_->cond = Expr::parse(forExpr);
    if (!d_->cond.empty()) {
        d_->cond.bind(d_->ctx);
        if (d_->cond.resultType() != ValueType::Logical)
            throw ExprError("the condition \"" + forExpr + "\" is not logical");
    }
    size_t recLen = 1;
    for (const KeyField& f : layout)
        recLen = std::max(recLen, static_cast<size_t>(f.offset + f.width));
    const std::string blank(recLen, ' ');
    d_->ctx.set(blank, 0);
    const ExprValue v = d_->key.evaluate(d_->ctx);
    d_->ctx.set({}, 0);
    type_ = keyTypeOf(v.type);
    blankLength_ = keyLengthOf(v);
    keyLength_ = blankLength_;
    std::vector<Part> parts;
    if (type_ == KeyType::Character && simpleKey(layout, keyExpr, parts)) {
        size_t total = 0;
        for (const Part& p : parts)
            total += static_cast<size_t>(p.width);
        if (total == blankLength_) d_->parts = std::move(parts); // else not what it seemed: evaluate it
    }
}

TagKeys::~TagKeys() = default;

bool TagKeys::hasCondition() const {
    return !d_->cond.empty();
}

std::string TagKeys::key(std::string_view record, uint32_t recno) const {
    std::string k;
    keyInto(k, record, recno);
    return k;
}

void TagKeys::keyInto(std::string& k, std::string_view record, uint32_t recno) const {
    if (!d_->parts.empty()) {
        k.resize(keyLength_);
        write(reinterpret_cast<uint8_t*>(k.data()), record, recno);
        return;
    }
    d_->ctx.set(record, recno);
    k = indexKey(d_->key.evaluate(d_->ctx), keyLength_);
    d_->ctx.set({}, 0);
}

void TagKeys::write(uint8_t* out, std::string_view record, uint32_t recno) const {
    if (d_->parts.empty()) {
        std::string k;
        keyInto(k, record, recno);
        k.resize(keyLength_, ' ');
        std::memcpy(out, k.data(), keyLength_);
        return;
    }
    size_t at = 0;
    for (const Part& p : d_->parts) {
        if (at >= keyLength_) break;
        const size_t n = std::min(static_cast<size_t>(p.width), keyLength_ - at);
        uint8_t* o = out + at;
        const char* stored = record.data() + p.offset;
        if (record.size() < static_cast<size_t>(p.offset + p.width))
            std::memset(o, ' ', n);
        else if (p.dtos &&
                 !storedDate(p, stored)) // a stored date is its own DTOS(); an unreadable one is empty
            std::memset(o, ' ', n);
        else
            std::memcpy(o, stored, n);
        if (p.upper)
            for (size_t i = 0; i < n; ++i)
                if (o[i] >= 'a' && o[i] <= 'z') o[i] = static_cast<uint8_t>(o[i] - 'a' + 'A');
        at += n;
    }
    if (at < keyLength_) std::memset(out + at, ' ', keyLength_ - at);
}

bool TagKeys::byteKey() const {
    return !d_->parts.empty() && d_->cond.empty();
}

bool TagKeys::included(std::string_view record, uint32_t recno) const {
    if (d_->cond.empty()) return true;
    d_->ctx.set(record, recno);
    const bool r = d_->cond.isTrue(d_->ctx);
    d_->ctx.set({}, 0);
    return r;
}

namespace {

// The blocks of rows a build reads, each read by whichever thread takes it
// first (a worker ahead of time, or the calling thread when it needs the block
// before any worker has taken it), into one of a few slots used in turn. The
// thread that read a block also takes from it the keys that are bytes of the
// row (the bytes are in its own cache then); keys that need the expression
// evaluator are taken on the calling thread. The batches are filled on the
// calling thread alone, in row order, so they get exactly what one thread
// reading every block would give them. A read from a file is mostly the system
// copying the bytes, and several threads copy at once.
class BlockReader {
public:
    BlockReader(File& file, uint64_t firstRowAt, size_t rowLength, long count,
                const std::vector<const TagKeys*>& tags, unsigned threads)
        : file_(file), firstRowAt_(firstRowAt), rowLength_(rowLength), count_(count), tags_(tags),
          perBlock_(std::max<size_t>(1, kBlockBytes / rowLength)),
          // A table of one block (most of an office's) is read on this thread alone.
          slots_(threads > 1 && static_cast<size_t>(count) > perBlock_ ? 2 * threads : 1) {
        size_t keyBytes = 0;
        for (const TagKeys* t : tags)
            if (t->byteKey()) keyBytes += t->keyLength();
        const size_t slotBytes = perBlock_ * (rowLength + keyBytes);
        memory_ = keysort::Block(std::max(keysort::kHugePage, slots_.size() * slotBytes));
        for (size_t i = 0; i < slots_.size(); ++i) {
            uint8_t* at = memory_.data() + i * slotBytes;
            slots_[i].rows = at;
            at += perBlock_ * rowLength;
            for (const TagKeys* t : tags) {
                slots_[i].keys.push_back(t->byteKey() ? at : nullptr);
                if (t->byteKey()) at += perBlock_ * t->keyLength();
            }
        }
        if (slots_.size() > 1) {
            tasks_ = std::make_unique<keysort::TaskGroup>();
            for (size_t b = 0; b < slots_.size() && b < blocks(); ++b)
                post(b);
        }
    }
    ~BlockReader() { tasks_.reset(); } // every job done (or passed over) before the slots go

    size_t blocks() const { return (static_cast<size_t>(count_) + perBlock_ - 1) / perBlock_; }

    // Adds the keys of block `b` (asked for in order) to the batches; throws
    // when its read or a key failed. The slot then takes the block that many
    // slots on.
    void addKeys(size_t b, const std::vector<KeyBatch*>& batches) {
        Slot& s = slots_[b % slots_.size()];
        if (slots_.size() == 1) {
            take(s, b);
        } else {
            // Until the block is read, the calling thread reads the first block
            // no worker has taken yet (each slot holds the block it was posted
            // for: from b on, block k in slot k % slots).
            while (s.state.load() != stateOf(b, kDone)) {
                bool helped = false;
                for (size_t k = b; k < b + slots_.size() && k < blocks() && !helped; ++k)
                    helped = claim(k);
                if (helped) continue;
                std::unique_lock<std::mutex> g(m_);
                done_.wait(g, [&] { return s.state.load() == stateOf(b, kDone); });
            }
        }
        if (!s.error.empty()) throw std::runtime_error(s.error);
        const size_t n = rowsOf(b);
        const long first = 1 + static_cast<long>(b * perBlock_);
        for (size_t t = 0; t < tags_.size(); ++t) {
            const TagKeys& tag = *tags_[t];
            KeyBatch& batch = *batches[t];
            if (const uint8_t* keys = s.keys[t]) {
                const size_t kl = tag.keyLength();
                for (size_t i = 0; i < n; ++i) {
                    std::memcpy(batch.room(), keys + i * kl, kl);
                    batch.commit(static_cast<uint32_t>(first + static_cast<long>(i)));
                }
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                const std::string_view row(reinterpret_cast<const char*>(s.rows) + i * rowLength_,
                                           rowLength_);
                const auto recno = static_cast<uint32_t>(first + static_cast<long>(i));
                if (!tag.included(row, recno)) continue;
                tag.write(batch.room(), row, recno);
                batch.commit(recno);
            }
        }
        if (slots_.size() > 1 && b + slots_.size() < blocks()) post(b + slots_.size());
    }

private:
    static constexpr size_t kBlockBytes = size_t(256) << 10; // stays in a processor's second-level cache
    // A slot's state names its block too: a job posted for a block the
    // calling thread has read itself may run after the slot was posted again,
    // for the block that many slots on, and must then leave it alone.
    enum Phase : uint64_t { kPosted, kTaken, kDone };
    static uint64_t stateOf(size_t block, Phase p) { return static_cast<uint64_t>(block) << 2 | p; }
    struct Slot {
        uint8_t* rows = nullptr;
        std::vector<uint8_t*> keys; // per tag: the keys taken with the read, or null
        std::atomic<uint64_t> state{0};
        std::string error;
    };

    size_t rowsOf(size_t block) const {
        return std::min(perBlock_, static_cast<size_t>(count_) - block * perBlock_);
    }

    void post(size_t b) {
        slots_[b % slots_.size()].state.store(stateOf(b, kPosted));
        tasks_->run([this, b] { claim(b); });
    }

    // Reads block `b` here unless another thread has taken it; whether it did.
    bool claim(size_t b) {
        Slot& s = slots_[b % slots_.size()];
        uint64_t expected = stateOf(b, kPosted);
        if (s.state.load() != expected || !s.state.compare_exchange_strong(expected, stateOf(b, kTaken)))
            return false;
        take(s, b);
        {
            std::lock_guard<std::mutex> g(m_);
            s.state.store(stateOf(b, kDone));
        }
        done_.notify_all();
        return true;
    }

    // Reads the block and takes its byte keys (on any thread).
    void take(Slot& s, size_t b) {
        s.error.clear();
        const size_t n = rowsOf(b);
        const size_t bytes = n * rowLength_;
        const uint64_t at = firstRowAt_ + static_cast<uint64_t>(b * perBlock_) * rowLength_;
        std::string why;
        if (file_.readSomeAtShared(at, s.rows, bytes, &why) != static_cast<long>(bytes)) {
            s.error = "cannot read ";
            s.error += file_.path();
            s.error += ": ";
            s.error += why.empty() ? "the file is shorter than its rows" : why;
            return;
        }
        for (size_t t = 0; t < tags_.size(); ++t) {
            uint8_t* keys = s.keys[t];
            if (!keys) continue;
            const size_t kl = tags_[t]->keyLength();
            for (size_t i = 0; i < n; ++i)
                tags_[t]->write(keys + i * kl,
                                {reinterpret_cast<const char*>(s.rows) + i * rowLength_, rowLength_}, 0);
        }
    }

    File& file_;
    const uint64_t firstRowAt_;
    const size_t rowLength_;
    const long count_;
    const std::vector<const TagKeys*>& tags_;
    const size_t perBlock_;
    std::vector<Slot> slots_;
    keysort::Block memory_;
    std::mutex m_;
    std::condition_variable done_;
    std::unique_ptr<keysort::TaskGroup> tasks_;
};

} // namespace

void gatherKeys(File& file, uint64_t firstRowAt, size_t rowLength, long count,
                const std::vector<const TagKeys*>& tags, const std::vector<KeyBatch*>& batches) {
    if (count <= 0 || tags.empty()) return;
    BlockReader reader(file, firstRowAt, rowLength, count, tags, keysort::threads());
    for (size_t b = 0; b < reader.blocks(); ++b)
        reader.addKeys(b, batches);
}

} // namespace tp::table
