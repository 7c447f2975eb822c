#pragma once
// What the data-server classes say about a table and its fields: labels, field
// specifications (type, width, picture and optional rules), field bindings and
// file specifications.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tp::table {

// A label: name symbol, caption, description, help context.
struct HYPERLABEL {
    std::string name;
    std::string caption;
    std::string description;
    std::string helpContext;
    bool operator==(const HYPERLABEL&) const = default;
};

// A rule of a FIELDSPEC, with its optional diagnostic text and help context.
template <typename T> struct FieldRule {
    T value{};
    std::string diagnostic;
    std::string helpContext;
};

// The description of one field for edit controls: its type letter ('C', 'D', 'N',
// 'L'), width, decimals, an optional picture and optional rules. A rule that is
// not set is not applied.
class FIELDSPEC {
public:
    FIELDSPEC(HYPERLABEL label, char type, int length, int decimals = 0);
    virtual ~FIELDSPEC() = default;

    const HYPERLABEL& label() const { return label_; }
    char type() const { return type_; }
    int length() const { return length_; }
    int decimals() const { return decimals_; }

    // Edit template, one letter per position: 'X' any character, '!' any character
    // turned to upper case. Empty when the field has none.
    const std::string& picture() const { return picture_; }
    void setPicture(std::string picture) { picture_ = std::move(picture); }

    // Text as an edit of this field holds it: cut to the width, and upper case at the
    // picture's '!' positions.
    std::string fit(std::string_view text) const;

    // Diagnostics and rules; none is set unless a caller sets it.
    std::optional<std::string> typeDiagnostic;
    std::optional<std::string> lengthDiagnostic;
    std::optional<FieldRule<int>> minLength;
    std::optional<FieldRule<std::pair<double, double>>> range;
    std::optional<FieldRule<std::string>> validation; // an expression text
    std::optional<FieldRule<bool>> required;

private:
    HYPERLABEL label_;
    char type_;
    int length_;
    int decimals_;
    std::string picture_;
};

using FieldSpecPtr = std::shared_ptr<FIELDSPEC>;

// A field binding of a data server: the symbol it is known by and its FIELDSPEC.
struct DATAFIELD {
    std::string name;
    FieldSpecPtr fieldSpec;
};

// A file name taken apart: drive (empty on this platform), folder, name, extension.
class FILESPEC {
public:
    FILESPEC() = default;
    explicit FILESPEC(std::string_view fullPath);

    const std::string& drive() const { return drive_; }
    const std::string& path() const { return path_; } // folder, ending in '/' when not empty
    const std::string& fileName() const { return fileName_; }
    const std::string& extension() const { return extension_; } // with its dot
    std::string fullPath() const { return drive_ + path_ + fileName_ + extension_; }

    // Fills what the given path leaves empty: the folder with the current directory,
    // the file name and extension from `defaultFile` (name.ext).
    void complete(std::string_view defaultFile);

    // Looks the file up without regard to case: in its folder, or along the run
    // time's search path when it has none. True when found; fullPath() then names
    // the file as it lies on disk.
    bool FIND();

private:
    std::string drive_;
    std::string path_;
    std::string fileName_;
    std::string extension_;
};

// The file in `folder` whose name equals `name` without regard to case; empty when
// there is none.
std::string findNoCase(const std::string& folder, const std::string& name);

} // namespace tp::table
