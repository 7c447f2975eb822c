#pragma once
// The keys and conditions of a table's index tags, evaluated on record images.
// Kept apart from table.h so that the table's interface does not carry the
// expression language's own value types.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/cdx.h"
#include "platform/table/file.h"

namespace tp::table {

// A field as the key expressions see it.
struct KeyField {
    std::string name; // upper case
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0; // in the record image
};

class TagKeys {
public:
    // Parses and checks both expressions against the layout; throws
    // std::runtime_error with a readable message when either is malformed or the
    // condition is not logical.
    TagKeys(const std::vector<KeyField>& layout, const std::string& keyExpr, const std::string& forExpr);
    ~TagKeys();
    TagKeys(const TagKeys&) = delete;
    TagKeys& operator=(const TagKeys&) = delete;

    // Type and length of the key on a blank row (the length a new tag gets).
    KeyType type() const { return type_; }
    size_t blankLength() const { return blankLength_; }
    // The key length of the tag in the file (padding/cutting of character keys).
    void setKeyLength(size_t n) { keyLength_ = n; }
    size_t keyLength() const { return keyLength_; }
    bool hasCondition() const;

    // The stored key of a record image (deleted flag at byte 0); throws
    // std::runtime_error when the expression fails on this row.
    std::string key(std::string_view record, uint32_t recno) const;
    // The same into `out`, whose buffer is reused (bulk builds).
    void keyInto(std::string& out, std::string_view record, uint32_t recno) const;
    // The same written at `out` (keyLength bytes), for bulk builds.
    void write(uint8_t* out, std::string_view record, uint32_t recno) const;
    // Whether every row has a key and it is made of the row's bytes alone (no
    // condition, no evaluator): write() may then run on any thread at once.
    bool byteKey() const;
    // Whether the row has an entry in the tag (its FOR condition holds).
    bool included(std::string_view record, uint32_t recno) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
    KeyType type_ = KeyType::Character;
    size_t blankLength_ = 0;
    size_t keyLength_ = 0;
};

// Reads the first `count` rows of a table file in large blocks and adds each
// row's key of every tag whose condition it meets to that tag's batch: one pass
// over the rows for all tags. Blocks are read ahead on the build's worker
// threads, which also take the keys made of the row's bytes; every key enters
// its batch on the calling thread, in row order. Throws std::runtime_error
// when a read or a key fails.
void gatherKeys(File& file, uint64_t firstRowAt, size_t rowLength, long count,
                const std::vector<const TagKeys*>& tags, const std::vector<KeyBatch*>& batches);

} // namespace tp::table
