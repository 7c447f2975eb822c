/*
 * Digester folds bytes eight at a time into two 64-bit lanes. Up to seven leftover bytes wait in
 * `carry_` between `add` calls, so where the runs are split does not change the result. `finish`
 * works on a copy: it pads the tail, mixes in the total length and spreads both lanes into a
 * `Digest`. `hex` and `fromHex` convert to and from 32 lowercase digits, `hi` first.
 */
#include "platform/table/digest.h"

#include <bit>
#include <cstring>

namespace tp::table {
namespace {
constexpr uint64_t kMulA = 0x87C37B91114253D5ULL;
constexpr uint64_t kMulB = 0x4CF5AD432745937FULL;

uint64_t rotl(uint64_t v, int r) {
    // `r` must be 1..63, since a shift by 64 is undefined; the callers pass 31, 27 and 32.
    return (v << r) | (v >> (64 - r));
}

// The final avalanche: every input bit reaches every output bit.
uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDULL;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ULL;
    k ^= k >> 33;
    return k;
}

// Eight bytes as a little-endian word, on any host.
uint64_t load(const uint8_t* p) {
    uint64_t v;
    // memcpy gives host order, which matches only on little-endian hosts; otherwise the word is
    // built from p[7] down, so p[0] becomes the lowest byte.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
    }
    return v;
}
} // namespace

void Digester::word(uint64_t w) {
    a_ = rotl(a_ ^ (w * kMulA), 31) * kMulB;
    // Reads the `a_` just updated, so the two lines must stay in this order.
    b_ = rotl(b_ + (w * kMulB), 27) * kMulA + a_;
}

void Digester::add(const void* bytes, size_t len) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    total_ += len;
    if (carried_ > 0) {
        while (carried_ < 8 && len > 0) {
            carry_[carried_++] = *p++;
            --len;
        }
        // Still short of eight bytes: every byte is held in `carry_` and none is folded yet.
        if (carried_ < 8) return;
        word(load(carry_));
        carried_ = 0;
    }
    for (; len >= 8; p += 8, len -= 8)
        word(load(p));
    std::memcpy(carry_, p, len);
    carried_ = len;
}

Digest Digester::finish() const {
    // Works on a copy, so more bytes can still be added after a digest is taken.
    Digester d = *this;
    if (d.carried_ > 0) {
        uint8_t last[8] = {};
        std::memcpy(last, d.carry_, d.carried_);
        // The tail's length goes in the top byte, so a 2-byte tail differs from the same bytes
        // zero-padded to 3.
        d.word(load(last) ^ (uint64_t{d.carried_} << 56));
    }
    uint64_t a = d.a_ ^ d.total_, b = d.b_ ^ rotl(d.total_, 32);
    a += b;
    b += a;
    a = mix(a);
    b = mix(b);
    a += b;
    b += a;
    return {a, b};
}

Digest digestOf(const void* bytes, size_t len) {
    Digester d;
    d.add(bytes, len);
    return d.finish();
}

std::string Digest::hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[15 - i] = digits[(hi >> (4 * i)) & 15];
        s[31 - i] = digits[(lo >> (4 * i)) & 15];
    }
    return s;
}

bool Digest::fromHex(const std::string& text, Digest& out) {
    // Only lowercase is accepted; on failure `out` is left unchanged.
    if (text.size() != 32) return false;
    uint64_t parts[2] = {0, 0};
    for (size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            return false;
        parts[i / 16] = (parts[i / 16] << 4) | static_cast<uint64_t>(v);
    }
    out.hi = parts[0];
    out.lo = parts[1];
    return true;
}

} // namespace tp::table
