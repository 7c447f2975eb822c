// The rows behind a journal that could not be completed: the keys each of
// them has in every tag, against the keys its bytes give (IndexRows), and
// the rows whose keys are wrong keyed again under their locks, as an update
// would key them.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/table/cdx_tree.h"

namespace tp::table {

namespace {

// Rows checked at once: what their expected keys take in memory stays small
// (at most 4096 rows x tags x 240 bytes).
constexpr size_t kRowsAtOnce = 4096;
// More rows with wrong keys than this are not one change cut short: the
// re-index puts them right.
constexpr size_t kMostRowsKeyedAgain = 64;

} // namespace

void Cdx::Impl::learnKeyTypes() {
    if (!rowSource()) return;
    for (Tag& t : tags) {
        if (t.typeKnown) continue;
        std::optional<KeyType> type;
        try {
            type = rowSource()->keyType(t.info);
        } catch (const std::exception&) {
        }
        if (!type || ((*type == KeyType::Numeric || *type == KeyType::Date) && t.info.keyLength != 8))
            continue;
        const uint8_t fill = *type == KeyType::Character ? ' ' : 0;
        t.info.type = *type;
        t.typeKnown = true;
        if (fill != t.fill) {
            t.fill = fill;
            dropCache();
        }
    }
}

Digest Cdx::Impl::rowKeys(uint32_t recno, const std::string& row) {
    Digester d;
    for (const Tag& t : tags) {
        std::optional<std::string> key;
        try {
            key = rowSource()->keyOf(t.info, row, recno);
        } catch (const std::exception& e) {
            fail("tag " + t.info.name + ": the key of row " + std::to_string(recno) + ": " + e.what());
        }
        uint8_t head[5];
        cdx::putLe32(head, t.info.headerOffset);
        head[4] = key ? 1 : 0;
        d.add(head, sizeof head);
        if (key) d.add(key->data(), key->size());
    }
    return d.finish();
}

void Cdx::Impl::walkLeaves(const Tag& t, const std::function<void(const Node&)>& visit) {
    uint64_t guard = fileEnd() / kPage + 1;
    for (NodePtr n = edgeLeaf(t, false);;) {
        if (guard-- == 0)
            fail("corrupt index " + indexPath() + ": loop in the leaf chain of tag " + t.info.name);
        visit(*n);
        if (n->right == kNone) return;
        n = node(t, n->right);
        if (!n->leaf()) fail("corrupt index " + indexPath() + ": leaf sibling is not a leaf");
    }
}

Cdx::Impl::RowsChecked Cdx::Impl::checkRows(const RowsToCheck& what) {
    RowsChecked out;
    // A row whose entries are not what its bytes give: the entries it has in
    // each tag, and the key it should have there (none: no entry).
    struct Row {
        uint32_t recno = 0;
        std::vector<std::optional<std::string>> want;
        std::vector<std::vector<std::string>> have;
    };
    std::vector<Row> wrong;
    const size_t n = tags.size();
    uint32_t count = 0;
    // A row the table does not have gets no entries; one that cannot be read
    // (a failing disk) stops the check, the journal kept for the next lock.
    struct Unreadable {
        uint32_t recno;
    };
    auto expected = [&](Row& r, std::string& bytes) {
        r.want.assign(n, std::nullopt);
        if (!rowSource()->readRow(r.recno, bytes)) {
            if (r.recno >= 1 && r.recno <= count && r.recno <= rowSource()->rowCount())
                throw Unreadable{r.recno};
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            try {
                r.want[i] = rowSource()->keyOf(tags[i].info, bytes, r.recno);
            } catch (const std::exception& e) {
                fail("tag " + tags[i].info.name + ": the key of row " + std::to_string(r.recno) + ": " +
                     e.what());
            }
        }
        return true;
    };
    auto sound = [&](const Row& r) {
        for (size_t i = 0; i < n; ++i) {
            const auto& have = r.have[i];
            const auto& want = r.want[i];
            // A UNIQUE tag need not hold every row (the other rows of a key
            // stay without an entry when the row that holds it moves on).
            const bool missingAllowed = tags[i].info.unique && have.empty();
            if (!want ? !have.empty() : !missingAllowed && (have.size() != 1 || have.front() != *want))
                return false;
        }
        return true;
    };
    try {
        count = rowSource()->rowCount();
        std::vector<uint32_t> named = what.named;
        if (!what.allRows && !what.pages.empty()) {
            // Every row with an entry on a page the change wrote.
            const std::unordered_set<uint32_t> written(what.pages.begin(), what.pages.end());
            for (const Tag& t : tags)
                if (std::find(what.trees.begin(), what.trees.end(), t.info.headerOffset) != what.trees.end())
                    walkLeaves(t, [&](const Node& leaf) {
                        if (written.count(leaf.off))
                            named.insert(named.end(), leaf.recs.begin(), leaf.recs.end());
                    });
        }
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        // Entries of rows the table does not have (every row checked only).
        std::unordered_map<uint32_t, Row> strays;
        std::string bytes;
        for (size_t from = 1;;) {
            std::vector<Row> batch;
            if (what.allRows) {
                for (uint64_t r = from; r <= count && batch.size() < kRowsAtOnce; ++r)
                    batch.push_back(Row{static_cast<uint32_t>(r), {}, {}});
            } else {
                for (size_t i = from - 1; i < named.size() && batch.size() < kRowsAtOnce; ++i)
                    batch.push_back(Row{named[i], {}, {}});
            }
            const bool first = from == 1;
            if (batch.empty() && !(what.allRows && first)) break;
            from += batch.size();
            for (Row& r : batch) {
                expected(r, bytes);
                r.have.assign(n, {});
            }
            for (size_t i = 0; i < n; ++i) {
                const size_t kl = tags[i].info.keyLength;
                walkLeaves(tags[i], [&](const Node& leaf) {
                    for (size_t j = 0; j < leaf.size(); ++j) {
                        const uint32_t r = leaf.recs[j];
                        const std::string key(reinterpret_cast<const char*>(leaf.keys.data() + j * kl), kl);
                        auto at = std::lower_bound(
                            batch.begin(), batch.end(), r,
                            [](const Row& row, uint32_t recno) { return row.recno < recno; });
                        if (at != batch.end() && at->recno == r) {
                            at->have[i].push_back(key);
                        } else if (what.allRows && first && (r == 0 || r > count)) {
                            Row& s = strays[r];
                            if (s.have.empty()) {
                                s.recno = r;
                                s.want.assign(n, std::nullopt);
                                s.have.assign(n, {});
                            }
                            s.have[i].push_back(key);
                        }
                    }
                });
            }
            for (Row& r : batch)
                if (!sound(r)) wrong.push_back(std::move(r));
            if (wrong.size() > kMostRowsKeyedAgain) break;
            if (batch.empty()) break;
        }
        for (auto& [recno, r] : strays)
            wrong.push_back(std::move(r));
    } catch (const Unreadable& u) {
        out.unsettled =
            "cannot read row " + std::to_string(u.recno) + " of the table of index " + indexPath();
        return out;
    } catch (const std::exception& e) {
        out.problems.push_back(e.what());
        return out;
    }
    if (wrong.empty()) return out;
    if (!what.keyAgain) {
        out.problems.push_back("row " + std::to_string(wrong.front().recno) +
                               " has keys that it does not give" +
                               (wrong.size() > 1 ? ", and so do other rows" : ""));
        return out;
    }
    if (wrong.size() > kMostRowsKeyedAgain) {
        out.problems.push_back("more than " + std::to_string(kMostRowsKeyedAgain) +
                               " rows have keys that their rows do not give");
        return out;
    }
    // Each row keyed again under its lock, from what it holds then: a row
    // that another program has locked may be changing, and its new keys are
    // that program's to write.
    std::vector<uint32_t> locked;
    auto unlockAll = [&] {
        for (uint32_t r : locked)
            rowSource()->unlockRow(r);
    };
    for (const Row& r : wrong) {
        if (!rowSource()->lockRow(r.recno)) {
            unlockAll();
            out.problems.push_back("row " + std::to_string(r.recno) +
                                   " has keys that it does not give, and another program holds its lock");
            return out;
        }
        locked.push_back(r.recno);
    }
    beginSettleChange();
    try {
        std::string bytes;
        for (Row& r : wrong) {
            bool exists = false;
            try {
                exists = expected(r, bytes);
            } catch (const Unreadable& u) {
                endSettleChange(false);
                unlockAll();
                out.unsettled =
                    "cannot read row " + std::to_string(u.recno) + " of the table of index " + indexPath();
                return out;
            }
            for (size_t i = 0; i < n; ++i) {
                Tag& t = tags[i];
                bool present = false;
                for (const std::string& key : r.have[i]) {
                    if (r.want[i] && key == *r.want[i])
                        present = true;
                    else
                        removeKey(t, reinterpret_cast<const uint8_t*>(key.data()), r.recno);
                }
                if (r.want[i] && !present)
                    insertKey(t, reinterpret_cast<const uint8_t*>(r.want[i]->data()), r.recno);
            }
            if (exists) noteRow(r.recno, bytes);
        }
    } catch (const std::exception& e) {
        endSettleChange(false);
        unlockAll();
        out.problems.push_back(e.what());
        return out;
    }
    try {
        endSettleChange(true);
    } catch (const CdxError& e) {
        out.unsettled = e.what();
    }
    unlockAll();
    if (out.unsettled.empty()) out.keyedAgain = wrong.size();
    return out;
}

} // namespace tp::table
