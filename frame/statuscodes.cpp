/*
 * Keeps the program-wide list of status rows and its code page in function-local statics;
 * POPULATESTATUSCODES rebuilds both from a STATCODE table, and findStatusCode and statusShown read
 * the list. A rebuild starts with the two built-in rows, appends each stored row whose description
 * and id are both non-blank, then sorts only the stored rows by a collation key of their
 * description decoded from the table's code page. findStatusCode scans in order, so with duplicate
 * ids the first row wins, and the built-ins come before any stored row that has their id.
 */
#include "frame/statuscodes.h"

#include <algorithm>
#include <utility>

#include "data/conventions.h"
#include "data/employeestatus.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"

namespace tp {

std::vector<StatusCodeRow>& StatusCodeTable() {
    static std::vector<StatusCodeRow> table;
    return table;
}

CodePage& StatusCodeTableCodePage() {
    static CodePage cp = CodePage::CP437;
    return cp;
}

const StatusCodeRow* findStatusCode(std::string_view id) {
    for (const StatusCodeRow& row : StatusCodeTable())
        if (row.S_ID == id) return &row;
    return nullptr;
}

StatusShown statusShown(std::string_view storedCode) {
    StatusShown shown;
    shown.row = findStatusCode(data::statusCodeOf(storedCode));
    if (!shown.row) {
        shown.description = "UNKNOWN";
        return shown;
    }
    shown.description = shown.row->S_DESC;
    const double icon = shown.row->S_ICON;
    // Only a whole number from 1 to 28 is taken: 3.5 or 0 leave the default icon 7. The range test
    // runs first, so the cast to int only ever sees a small value.
    if (icon >= 1 && icon <= 28 && icon == static_cast<int>(icon)) shown.icon = static_cast<int>(icon);
    return shown;
}

void POPULATESTATUSCODES() {
    data::STATCODE codes;
    POPULATESTATUSCODES(codes);
}

void POPULATESTATUSCODES(data::STATCODE& codes) {
    std::vector<StatusCodeRow> rows;
    // The built-ins take indexes 0 and 1, with icons 1 and 2. The sort below starts at index 2, so
    // these two rows keep their places.
    rows.push_back({"In  ", std::string(data::StatusIn), "1", " ", "", " ", 0, 0, 1});
    rows.push_back({"Out  ", std::string(data::StatusOut), "1", " ", "", " ", 0, 0, 2});

    codes.SETORDER("S_DESC");
    const table::RangeWalked walked = table::forEachRow(codes, [&] {
        std::string desc = codes.S_DESC();
        std::string id = codes.S_ID();
        // A row with a blank description or id is skipped. Returning true keeps the walk going.
        if (!trim(desc).empty() && !trim(id).empty()) {
            rows.push_back({desc, id, codes.S_TYPE(), codes.S_HOUR(), codes.S_MIN(), codes.S_AMPM(),
                            codes.S_TIME(), codes.S_DATE(), codes.S_ICON()});
        }
        return true;
    });
    // The path and the code page are read while the table is still open, because CLOSE comes next.
    const std::string path = codes.table().path();
    const CodePage codePage = table::codePageOf(codes);
    (void)codes.CLOSE(); // only read
    if (!walked.whole) {
        // The codes read before stay (a cut table would show the statuses after the refused row
        // as unknown); at the start, what was read is better than In and Out alone.
        ERROR(nullptr, listNotWholeText(path, walked.failure));
        // More than two rows means an earlier build left stored codes, and that list is kept. With
        // only the built-ins, the partial read replaces it.
        if (StatusCodeTable().size() > 2) return;
    }
    // Set before the keys are built, because the key lambda decodes with this code page.
    StatusCodeTableCodePage() = codePage;
    // The stored codes in the program's collation of their descriptions (the index orders their
    // bytes), after In and Out.
    const CodePage cp = StatusCodeTableCodePage();
    // Each key is computed once per row into `stored`, not again on every comparison.
    auto key = [cp](const StatusCodeRow& row) { return collationKey(toUtf8(trimRight(row.S_DESC), cp)); };
    std::vector<std::pair<std::string, StatusCodeRow>> stored;
    for (size_t i = 2; i < rows.size(); ++i)
        stored.emplace_back(key(rows[i]), std::move(rows[i]));
    // A stable sort: rows with equal keys keep their index order.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Drops the moved-from stored entries and keeps only In and Out before the sorted rows are
    // appended.
    rows.resize(2);
    for (auto& [k, row] : stored)
        rows.push_back(std::move(row));
    StatusCodeTable() = std::move(rows);
}

} // namespace tp
