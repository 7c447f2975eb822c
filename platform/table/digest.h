#pragma once
// A 128-bit digest of bytes: what tells one state of a page or a file from
// another (a journal names the contents its pages had before the change; a
// pack names the table it read). Not a secret: anybody can compute it, so it
// identifies contents, it does not vouch for them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tp::table {

struct Digest {
    uint64_t lo = 0, hi = 0;
    bool operator==(const Digest&) const = default;
    std::string hex() const; // 32 hex digits
    static bool fromHex(const std::string& text, Digest& out);
};

// Bytes added a run at a time; the digest depends only on the bytes, not on
// where the runs were split.
class Digester {
public:
    void add(const void* bytes, size_t len);
    Digest finish() const;

private:
    void word(uint64_t w);
    uint64_t a_ = 0x9E3779B97F4A7C15ULL, b_ = 0xC2B2AE3D27D4EB4FULL;
    uint64_t total_ = 0;
    uint8_t carry_[8] = {};
    size_t carried_ = 0;
};

Digest digestOf(const void* bytes, size_t len);

} // namespace tp::table
