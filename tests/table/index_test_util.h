#pragma once
// Test helpers for the index engine: a minimal read-only DBF reader that serves
// as an expression context, and temporary copies of fixtures.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/runtime/text.h"
#include "platform/table/expr.h"

namespace tp::table::testing {

struct MiniField {
    std::string name;
    char type = 'C';
    int offset = 0;
    int width = 0;
    int decimals = 0;
};

// Whole table in memory; record 0 is the blank row (as a new tag is sized on).
class MiniDbf : public ExprContext {
public:
    explicit MiniDbf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes_.size() < 32) throw std::runtime_error("short dbf " + path);
        auto u = [this](size_t i) { return static_cast<uint8_t>(bytes_[i]); };
        headerLen_ = u(8) | (u(9) << 8);
        recLen_ = u(10) | (u(11) << 8);
        int off = 1;
        for (size_t p = 32; p + 32 <= static_cast<size_t>(headerLen_) && u(p) != 0x0D; p += 32) {
            MiniField f;
            f.name = std::string(&bytes_[p], strnlen(&bytes_[p], 11));
            f.type = bytes_[p + 11];
            f.width = u(p + 16);
            f.decimals = u(p + 17);
            f.offset = off;
            off += f.width;
            fields_.push_back(f);
        }
        count_ = (bytes_.size() - headerLen_) / recLen_;
    }
    uint32_t count() const { return static_cast<uint32_t>(count_); }
    void go(uint32_t recno) { cur_ = recno; }
    bool deletedAt(uint32_t recno) const { return recno >= 1 && recno <= count_ && raw(recno)[0] == '*'; }

    int fieldIndex(std::string_view name) const override {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name == name) return static_cast<int>(i);
        return -1;
    }
    FieldInfo fieldInfo(int i) const override {
        const MiniField& f = fields_[i];
        ValueType t = f.type == 'N' || f.type == 'F' ? ValueType::Numeric
                      : f.type == 'D'                ? ValueType::Date
                      : f.type == 'L'                ? ValueType::Logical
                                                     : ValueType::Character;
        return {t, f.width, f.decimals};
    }
    ExprValue fieldValue(int i) const override {
        const MiniField& f = fields_[i];
        std::string text = cur_ == 0 || cur_ > count_ ? std::string(f.width, ' ')
                                                      : std::string(raw(cur_) + f.offset, f.width);
        switch (fieldInfo(i).type) {
        case ValueType::Numeric:
            return ExprValue::ofNumber(tp::VAL(text), f.width, f.decimals);
        case ValueType::Date:
            return ExprValue::ofDate(tp::Date::fromDtos(text));
        case ValueType::Logical:
            return ExprValue::ofLogical(text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
        case ValueType::Character:
            break;
        }
        return ExprValue::ofText(text);
    }
    bool deleted() const override { return deletedAt(cur_); }
    uint32_t recno() const override { return cur_ == 0 ? count() + 1 : cur_; }

private:
    const char* raw(uint32_t recno) const { return bytes_.data() + headerLen_ + (recno - 1) * recLen_; }
    std::vector<char> bytes_;
    std::vector<MiniField> fields_;
    size_t headerLen_ = 0, recLen_ = 1, count_ = 0;
    uint32_t cur_ = 0;
};

inline std::string fixtureDir() {
    return std::string(TP_FIXTURES_DIR) + "/dbfcdx";
}

// A fresh folder under the build tree for one test. It lies under the running test's own name:
// CTest runs the tests of one program side by side, and two that used one folder name would
// write each other's files.
inline std::filesystem::path tempDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(TP_BINARY_DIR) / "index-tests-tmp";
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        dir /= std::string(test->test_suite_name()) + "." + test->name();
    dir /= name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string copyFixture(const std::string& file, const std::filesystem::path& dir) {
    auto to = dir / file;
    std::filesystem::copy_file(fixtureDir() + "/" + file, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to.string();
}

// A private copy of a fixture table and its index (opening takes locks, and other
// tests may open the same fixture exclusively). Removed when the test program ends.
inline std::string copiedFixture(const std::string& table) {
    struct Cleanup {
        std::vector<std::filesystem::path> dirs;
        ~Cleanup() {
            std::error_code ec;
            for (auto& d : dirs)
                std::filesystem::remove_all(d, ec);
        }
    };
    static Cleanup cleanup;
    auto dir = tempDir("fixture-" + std::to_string(::getpid()) + "-" + table);
    cleanup.dirs.push_back(dir);
    copyFixture(table + ".DBF", dir);
    copyFixture(table + ".CDX", dir);
    return dir.string();
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The TAG, entry and KEYCHECK lines of a fixture dump.
inline std::string fixtureTagLines(const std::string& table) {
    std::string out;
    bool in = false;
    for (const std::string& line : readLines(fixtureDir() + "/dumps/" + table + ".txt")) {
        if (line.rfind("TAG ", 0) == 0) in = true;
        if (line.rfind("RAW ", 0) == 0) break;
        if (in) out += line + "\n";
    }
    return out;
}

} // namespace tp::table::testing
