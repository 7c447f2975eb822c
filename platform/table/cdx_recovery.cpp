// What an opening does about an index that a change left half done or that
// is named for the re-index: the marks beside it, the claims of row checks,
// and the row check that runs with no lock of the index held.

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx_store.h"

namespace tp::table::cdx {

bool PageStore::withWritableFile(const std::function<void()>& work) {
    if (!readOnly_) {
        work();
        return true;
    }
    File writable;
    if (!writable.open(path_, OpenMode::ReadWrite)) return false;
    struct InPlace {
        PageStore& store;
        File& other;
        InPlace(PageStore& s, File& o) : store(s), other(o) {
            std::swap(store.file_, other);
            store.readOnly_ = false;
        }
        ~InPlace() {
            std::swap(store.file_, other);
            store.readOnly_ = true;
        }
    } inPlace(*this, writable);
    work();
    return true;
}

PageStore::ImageHeld::~ImageHeld() {
    if (store.image_.mapped) {
        // What the walk touched of the mapping is let go again.
        store.file_.releasePages();
        store.touched_.clear();
        store.touchedCount_ = 0;
    }
    store.image_ = {};
    store.dropCache();
}

void PageStore::withWholeFile(const std::function<void()>& walk) {
    ImageHeld forget{*this};
    dropCache();
    readFileFacts();
    loadImage();
    reload();
    walk();
}

std::vector<std::string> PageStore::checkTrees(const std::vector<uint32_t>* trees) {
    std::vector<std::string> problems;
    try {
        withWholeFile([&] {
            learnKeyTypes();
            problems = treeProblems(trees);
        });
    } catch (const CdxError& e) {
        problems.push_back(e.what());
    }
    return problems;
}

void PageStore::loadImage() {
    // The check runs under a lock that every writer waits for, and visits the
    // pages in tree order: one read call a page costs seconds where each call
    // goes to a file server. The file is read whole in large calls instead.
    image_ = {};
    if (map_ && fileSize_ <= onDisk_) {
        // Local: the mapping is the file, with no call at all.
        image_.bytes = map_;
        image_.size = static_cast<size_t>(fileSize_);
        image_.mapped = true;
        return;
    }
    if (fileSize_ > kImageLimit) return; // page by page, as any other read
    const size_t size = static_cast<size_t>(fileSize_);
    image_.owned.reset(new uint8_t[size]);
    size_t got = 0;
    while (got < size) {
        const long n = file_.readSomeAt(got, image_.owned.get() + got, std::min(kImageRead, size - got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    image_.bytes = image_.owned.get();
    image_.size = got / kPage * kPage; // a short read: the rest page by page (which reports it)
}

void PageStore::readMarker(bool atOpen) {
    reindexText_.clear();
    if (foreign_) return;
    if (!atOpen) {
        // Named by this opening where no mark could be written, or a mark
        // stands under its own name or one the opening found.
        std::vector<std::string> standing;
        for (const std::string& mark : marksSeen_)
            if (File::kindOf(mark) != File::Kind::None) standing.push_back(mark);
        const std::string own = besidePathOf(path_, kMarkPrefix);
        if (std::find(standing.begin(), standing.end(), own) == standing.end() &&
            File::kindOf(own) != File::Kind::None)
            standing.push_back(own);
        if (namedUnwritten_ || !standing.empty()) reindexText_ = refusalFor(path_, standing);
        return;
    }
    namedUnwritten_ = false;
    marksSeen_ = marksBeside(path_);
    if (marksSeen_.empty()) return;
    reindexText_ = refusalFor(path_, marksSeen_);
    const IndexIdentity now = identityOf(file_);
    for (const std::string& mark : marksSeen_) {
        IndexIdentity named;
        switch (readMark(mark, named)) {
        case MarkReads::Names:
            if (named == now) return;
            break;
        case MarkReads::NotAFile:
            return; // not ours to judge: it has to go, and the refusal says so
        case MarkReads::Unreadable:
            break;
        }
    }
    // Each mark names another index, or none that can be told: the one in
    // place is checked, its trees now, its rows once no lock is held (without
    // rows known, it stays named).
    if (!rows_) return;
    const std::vector<std::string> problems = checkTrees(nullptr);
    const std::string why = "checked again after the index changed";
    if (!problems.empty()) {
        nameForReindex(why + ": " + problems.front(), now);
        return;
    }
    if (!due_) due_.emplace(DueCheck{});
    due_->checkMark = true;
    due_->named = now;
    if (due_->why.empty()) due_->why = why;
}

void PageStore::nameForReindex(const std::string& reason, const IndexIdentity& identity) {
    namedUnwritten_ = !writeMark(path_, reason, identity);
    if (!namedUnwritten_) {
        const std::string own = besidePathOf(path_, kMarkPrefix);
        if (std::find(marksSeen_.begin(), marksSeen_.end(), own) == marksSeen_.end())
            marksSeen_.push_back(own);
    }
    reindexText_ = refusalFor(path_, marksSeen_);
}

void PageStore::nameAndTell(const std::string& reason, bool locked) {
    if (!file_.isOpen()) return;
    const bool tell =
        shared_ && !readOnly_ && (locked || (locks_.depth == 0 && file_.lockWait(kLockOffset, 1, true)));
    IndexIdentity id = identityOf(file_);
    if (tell) id.counter += 1;
    nameForReindex(reason, id);
    if (!tell) return;
    uint8_t b[8];
    bool moved = false;
    if (file_.readAt(4, b, 8)) {
        putBe32(b + 4, be32(b + 4) + 1);
        moved = file_.writeHeadAt(4, b, 8);
    }
    // A counter that did not move leaves the mark naming an index that is not in place, which
    // the others would check rather than refuse: it names the one in place instead.
    if (!moved) nameForReindex(reason, identityOf(file_));
    if (!locked) file_.unlock(kLockOffset, 1);
}

void PageStore::markForReindex(const std::string& reason) {
    nameAndTell(reason, false);
}

std::string PageStore::newClaimPath() const {
    // Process ids repeat across the workstations of a folder and in PID
    // namespaces, and a killed checker leaves its claim: the serial starts
    // at a random number, and a name that is taken is passed over (makeClaim).
    return besidePathOf(path_, kCheckPrefix) + "." + std::to_string(File::processId()) + "-" +
           std::to_string(claimSerial_++ % 1000000000u);
}

bool PageStore::makeClaim(File& claim) {
    // Whatever stands at a name (another's claim, held or left, a folder, a
    // link, a FIFO) is never opened nor removed here: another name is taken.
    // A left claim is taken up by the opening (takeUpLeftClaim).
    // A folder that takes no new file at all fails every name alike.
    for (int attempt = 0; attempt < 16; ++attempt)
        if (claim.createHeld(newClaimPath())) return true;
    return false;
}

void PageStore::removeLeftJournalWork() {
    if (foreign_ || journalOff_) return;
    // Journals are written under the index write lock, one at a time, and
    // renamed into place before it ends: under this opening's lock a work
    // file of one is what a writer killed while writing it left.
    const PathParts parts = splitPath(path_);
    const std::string want = tp::upper(std::string(kJournalWorkPrefix) + parts.fileName);
    for (const std::string& name : File::listFolder(parts.folder.empty() ? "." : parts.folder))
        if (tp::upper(name) == want && File::kindOf(parts.folder + name) == File::Kind::Regular)
            File::removeFile(parts.folder + name);
}

void PageStore::takeUpLeftClaim() {
    if (foreign_ || !rows_) return;
    const PathParts parts = splitPath(path_);
    const std::string prefix = tp::upper(std::string(kCheckPrefix) + parts.fileName + ".");
    for (const std::string& name : File::listFolder(parts.folder.empty() ? "." : parts.folder)) {
        if (tp::upper(name).rfind(prefix, 0) != 0) continue;
        const std::string claim = parts.folder + name;
        File c;
        // Anything else at such a name is none of ours: it claims nothing.
        if (!c.openRegular(claim, OpenMode::ReadWrite)) continue;
        // Held: its process is checking now.
        if (!c.shareLock(true) || !c.stillNamed()) continue;
        if (due_ && due_->keyAgain) {
            // The check that runs covers it.
            c.close();
            File::removeFile(claim);
            continue;
        }
        if (!due_) due_.emplace(DueCheck{});
        due_->keyAgain = true;
        due_->why = "a check of its rows was cut short";
        due_->claim = std::move(c);
    }
}

void PageStore::runDueCheck() {
    while (due_ && !checking_) {
        DueCheck check = std::move(*due_);
        due_.reset();
        checking_ = true;
        struct Done {
            bool& on;
            ~Done() { on = false; }
        } done{checking_};
        // An index named for the re-index takes no keys: its check only says
        // whether it is sound.
        const bool keyAgainWrong = check.keyAgain && reindexText_.empty();
        RowsChecked found;
        if (!keyAgainWrong) {
            found = checkRows(false);
        } else if (!withWritableFile([&] { found = checkRows(true); })) {
            // This opening may not write: the check is left to the next that may.
            check.claim.close();
            return;
        }
        if (!found.unsettled.empty()) {
            // A row could not be read, or its keys written: the claim stays,
            // and the next opening checks again.
            check.claim.close();
            failIo(found.unsettled, 0);
        }
        if (!found.problems.empty()) {
            const std::string reason = check.why + "; " + found.problems.front();
            if (check.checkMark && !check.keyAgain)
                nameForReindex(
                    reason,
                    check.named); // the index the check found: the next opening need not check it again
            else if (!withWritableFile([&] { nameAndTell(reason, false); }))
                nameForReindex(reason, identityOf(file_)); // the others find the mark at their next opening
        } else if (check.checkMark) {
            for (const std::string& mark : marksSeen_)
                File::removeAny(mark);
            marksSeen_.clear();
            namedUnwritten_ = false;
            reindexText_.clear();
        }
        if (check.claim.isOpen()) {
            File::removeFile(check.claim.path());
            check.claim.close();
        }
    }
}

} // namespace tp::table::cdx
