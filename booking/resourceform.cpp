#include "booking/resourceform.h"

#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include "booking/common.h"
#include "booking/resourcecategory.h"
#include "data/conventions.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/rebar.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/booking.h"
#include "resources/icons/icons.h"

namespace tp::booking {

using table::Value;

namespace {

const QString kAddCategoryText = QStringLiteral("- - Add New Resource Category - -");
// The id no resource carries: showing it empties the page.
const std::string kNoResource = "0";

} // namespace

// ---- the Details page ------------------------------------------------------------------------

RESOURCETABCONTROL_DETAILS::RESOURCETABCONTROL_DETAILS(QTabWidget* tabs)
    : window::TabPage(tabs, resources::ResourceDetailsPage()) {
    setObjectName(QStringLiteral("RESOURCETABCONTROL_DETAILS"));
    control<window::MultiLineEdit>(QStringLiteral("MNOTES"))->setLimit(254);
    control<window::MultiLineEdit>(QStringLiteral("MLOCATION"))->setLimit(254);
    control(QStringLiteral("MDESC"))->installEventFilter(this);
}

bool RESOURCETABCONTROL_DETAILS::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = control<QLineEdit>(QStringLiteral("MDESC"));
    if (watched == edit && event->type() == QEvent::FocusIn && MDESC() == RESOURCEFORM::newResourceText()) {
        // After the focus event has been handled through: a click that gave the focus places
        // the cursor (and drops any selection) only once the focus is in.
        QTimer::singleShot(0, edit, [edit] {
            if (edit->hasFocus() && edit->text() == RESOURCEFORM::newResourceText()) edit->selectAll();
        });
    }
    return window::TabPage::eventFilter(watched, event);
}

QString RESOURCETABCONTROL_DETAILS::MDESC() const {
    return control<QLineEdit>(QStringLiteral("MDESC"))->text();
}
void RESOURCETABCONTROL_DETAILS::MDESC(const QString& text) {
    control<QLineEdit>(QStringLiteral("MDESC"))->setText(text);
}
QString RESOURCETABCONTROL_DETAILS::MNOTES() const {
    // Line breaks as CR LF, as other programs on the folder show them.
    return control<window::MultiLineEdit>(QStringLiteral("MNOTES"))->storedText();
}
void RESOURCETABCONTROL_DETAILS::MNOTES(const QString& text) {
    control<window::MultiLineEdit>(QStringLiteral("MNOTES"))->setText(text);
}
QString RESOURCETABCONTROL_DETAILS::MLOCATION() const {
    return control<window::MultiLineEdit>(QStringLiteral("MLOCATION"))->text();
}
void RESOURCETABCONTROL_DETAILS::MLOCATION(const QString& text) {
    control<window::MultiLineEdit>(QStringLiteral("MLOCATION"))->setText(text);
}
QString RESOURCETABCONTROL_DETAILS::RBGSTATUS() const {
    return control<window::RadioGroup>(QStringLiteral("RBGSTATUS"))->value();
}
void RESOURCETABCONTROL_DETAILS::RBGSTATUS(const QString& value) {
    auto* group = control<window::RadioGroup>(QStringLiteral("RBGSTATUS"));
    if (group->setValue(value)) return;
    // A stored status that is neither "A" nor "I" shows neither button.
    group->group()->setExclusive(false);
    for (QRadioButton* b : group->buttons())
        b->setChecked(false);
    group->group()->setExclusive(true);
}

bool RESOURCETABCONTROL_DETAILS::pageEnabled() const {
    return control(QStringLiteral("MDESC"))->isEnabled();
}

void RESOURCETABCONTROL_DETAILS::enablePage(bool on) {
    for (const char* name : {"MDESC", "MNOTES", "MLOCATION", "RBGSTATUS", "RBACTIVE", "RBINACTIVE",
                             "BUTTON_SAVE", "BUTTON_CANCEL"})
        control(QString::fromLatin1(name))->setEnabled(on);
}

data::FormValues RESOURCETABCONTROL_DETAILS::formValues() const {
    const CodePage cp = CURRENTDB_ ? table::codePageOf(*CURRENTDB_) : CodePage::CP437;
    return {
        {"RES_DESC", window::tableText(MDESC(), cp, Trim::Both)},
        {"LOCATION1", window::tableText(MLOCATION(), cp, Trim::Both)},
        {"NOTES", window::tableText(MNOTES(), cp, Trim::Both)},
        {"STATUS_", RBGSTATUS().toStdString()},
    };
}

void RESOURCETABCONTROL_DETAILS::SCATTER(const std::string& id, data::RESOURCESERVER* table) {
    CURRENTID_ = id;
    CURRENTDB_ = table;
    edited_.forget();
    if (table) table->SETORDER(std::string("RES_ID"));
    if (table && id != kNoResource && data::seekKeyedRow(*table, "RES_ID", "RES_ID", id)) {
        const CodePage cp = table::codePageOf(*table);
        MDESC(window::screenText(table->RES_DESC(), cp, Trim::Both));
        MLOCATION(window::screenText(table->LOCATION1(), cp, Trim::Both));
        MNOTES(window::screenText(table->NOTES(), cp, Trim::Both));
        RBGSTATUS(QString::fromStdString(trim(table->STATUS_())));
        enablePage(true);
        edited_.read(*table, formValues());
        return;
    }
    MDESC(QString());
    MLOCATION(QString());
    MNOTES(QString());
    enablePage(false);
}

void RESOURCETABCONTROL_DETAILS::BUTTON_SAVE() {
    if (!CURRENTDB_) return;
    data::RESOURCESERVER& db = *CURRENTDB_;
    db.SETORDER(std::string("RES_ID"));
    if (CURRENTID_.empty() || CURRENTID_ == kNoResource) return;
    // Deleted since the page showed it (here or at another workstation): found no more, or
    // found by the seek and deleted before the lock was had.
    const bool found = data::seekKeyedRow(db, "RES_ID", "RES_ID", CURRENTID_);
    const data::RowLock lock =
        found ? data::lockRowWithId(db, db.RECNO(), "RES_ID", CURRENTID_) : data::RowLock::Gone;
    if (lock == data::RowLock::Refused) {
        // The typed values stay on the page for another try.
        ERROR(this, lockToUpdateText(data::lockRefusalOf(db)));
        return;
    }
    if (lock == data::RowLock::Gone) {
        ERROR(this, RESOURCEFORM::goneText());
        SCATTER(kNoResource, CURRENTDB_);
        if (auto* form = dynamic_cast<RESOURCEFORM*>(window())) form->REFRESHLISTVIEWITEMS();
        return;
    }
    // Only what was changed here is written: a detail another workstation changed meanwhile
    // stays, unless it was changed here too; then nothing is written and the page shows the
    // resource as stored now.
    const data::FormValues typed = formValues();
    const data::EditedRow::Changes changes = edited_.changes(db, typed);
    if (changes.conflict) {
        (void)db.UNLOCK(); // nothing was changed under the lock
        SCATTER(CURRENTID_, CURRENTDB_);
        if (auto* form = dynamic_cast<RESOURCEFORM*>(window())) form->REFRESHLISTVIEWITEMS();
        ERROR(this, RESOURCEFORM::changedElsewhereText());
        return;
    }
    for (const auto& [field, value] : typed) {
        // With neither button chosen (a stored status other than "A" or "I") the status stays.
        if (changes.has(field) && !(field == "STATUS_" && value.empty())) db.FIELDPUT(field, value);
    }
    const data::WriteFailure failure = data::commitOf(db);
    // The row shows what is on file again, not the values that did not land.
    if (failure) db.GOTO(db.RECNO());
    (void)db.UNLOCK(); // the commit above wrote the row or said why not
    if (failure) {
        // The page keeps what the user typed, for another try.
        tellNotSaved(this, RESOURCEFORM::notSavedWhat(), failure);
        return;
    }
    // What is stored now is what the next Apply compares with.
    SCATTER(CURRENTID_, CURRENTDB_);
    if (auto* form = dynamic_cast<RESOURCEFORM*>(window())) form->REFRESHLISTVIEWITEMS();
}

void RESOURCETABCONTROL_DETAILS::BUTTON_CANCEL() {
    SCATTER(CURRENTID_, CURRENTDB_);
}

// ---- the layout half ---------------------------------------------------------------------------

RESOURCEFORM_::RESOURCEFORM_(QWidget* owner) : window::DataDialog(owner, resources::ResourceFormDialog()) {
    setIcons(RESOURCEICON().icon(), RESOURCEICON().icon());
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("RESOURCETABCONTROL"));
    tabs_->setGeometry(units().toPixels(QRect(resources::ResourceTabX, resources::ResourceTabY,
                                              resources::ResourceTabWidth, resources::ResourceTabHeight)));
    details_ = new RESOURCETABCONTROL_DETAILS(tabs_);
    tabs_->addTab(details_, QStringLiteral("Details"));
    tabs_->setCurrentIndex(0);
}

window::ComboBox* RESOURCEFORM_::CBRESOURCETYPES() const {
    return control<window::ComboBox>(QStringLiteral("CBRESOURCETYPES"));
}

window::ListView* RESOURCEFORM_::LISTVIEWRESOURCES() const {
    return control<window::ListView>(QStringLiteral("LISTVIEWRESOURCES"));
}

// ---- the window --------------------------------------------------------------------------------

QString RESOURCEFORM::selectCategoryText() {
    return QStringLiteral("Please select a Resource Category before attempting to add a resource.");
}
QString RESOURCEFORM::selectResourceText() {
    return QStringLiteral("Please select a Resource before you press the delete button.");
}
QString RESOURCEFORM::goneText() {
    // Said also when this window deleted it and its page still shows it.
    return QStringLiteral("This resource has been deleted.");
}
QString RESOURCEFORM::changedElsewhereText() {
    return QStringLiteral("This resource has been changed at another workstation since it was shown here.  "
                          "Nothing was saved: the page now shows the resource as stored.  Make your changes "
                          "again and apply them.");
}
QString RESOURCEFORM::notSavedWhat() {
    return QStringLiteral("The resource");
}

QString RESOURCEFORM::noFreeIdText() {
    return QStringLiteral("No more resource numbers are free.");
}
QString RESOURCEFORM::newResourceText() {
    return QStringLiteral("<New Resource>");
}

RESOURCEFORM::RESOURCEFORM(QWidget* owner) : RESOURCEFORM_(owner) {
    // Every change made here reaches all users: the window checks the level itself.
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    CREATEREBAR();
    ODBRESOURCES_ = std::make_unique<data::RESOURCESERVER>();
    window::useTableCodePage(this, table::codePageOf(*ODBRESOURCES_));
    BUILDCOLUMNS();
    LISTVIEWRESOURCES()->setMultiSelect(false);
    connect(LISTVIEWRESOURCES(), &window::ListView::itemChanged, this,
            [this](int) { LISTVIEWITEMCHANGED(); });
    BUILDRESTYPES();
}

RESOURCEFORM::~RESOURCEFORM() = default;

void RESOURCEFORM::CREATEREBAR() {
    rebar_ = createRebar(this, {
                                   {kMainToolbar, 16, CmdAdd, QStringLiteral("Add Resource"), true,
                                    QStringLiteral("Add Resource")},
                                   {kMainToolbar, 22, CmdDelete, QStringLiteral("Delete Resource"), true,
                                    QStringLiteral("Delete Resource")},
                               });
    attachToolBar(rebar_);
}

void RESOURCEFORM::BUILDCOLUMNS() {
    LISTVIEWRESOURCES()->addColumn(QStringLiteral("RESDESC"), QStringLiteral("RESOURCES"), 25);
    LISTVIEWRESOURCES()->addColumn(QStringLiteral("RESID"), QString(), 0);
}

bool RESOURCEFORM::menuCommand(const window::MenuCommand& command) {
    switch (command.id) {
    case CmdAdd:
        RESOURCEADD();
        return true;
    case CmdDelete:
        RESOURCEDELETE();
        return true;
    default:
        return false;
    }
}

void RESOURCEFORM::BUILDRESTYPES() {
    window::ComboBox* box = CBRESOURCETYPES();
    std::string first;
    QString cut; // the box's text when the categories could not be read whole
    {
        // Filling and selecting raise no selection: the add entry would open the dialog by itself.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addEntry(kAddCategoryText, QString::fromStdString(std::string(data::DeletedItemsId)));
        data::RESTYPESSERVER types;
        types.SETORDER(std::string("RT_DESC"));
        const CodePage cp = table::codePageOf(types);
        std::vector<NamedId> categories;
        const table::RangeWalked walked = table::forEachRow(types, [&] {
            const std::string id = types.RESTYPE_ID();
            if (!trim(id).empty())
                categories.push_back({window::screenText(types.RT_DESC(), cp, Trim::Both), id});
            return true;
        });
        if (!walked.whole) cut = listNotWholeText(types.table().path(), walked.failure);
        (void)types.CLOSE(); // only read
        for (const NamedId& c : byName(std::move(categories))) {
            if (first.empty()) first = c.id;
            box->addEntry(c.name, QString::fromStdString(c.id));
        }
        if (box->count() > 1)
            box->setCurrentIndex(1);
        else
            box->clearSelection();
    }
    CURRENTRESTYPEID_ = first;
    details()->SCATTER(kNoResource, ODBRESOURCES_.get());
    if (!cut.isEmpty()) ERROR(this, cut);
    BUILDLISTVIEWITEMS(CURRENTRESTYPEID_);
}

void RESOURCEFORM::BUILDLISTVIEWITEMS(const std::string& categoryId) {
    window::ListView* list = LISTVIEWRESOURCES();
    building_ = true;
    list->clear();
    // No category: nothing to list (an empty id would match every resource).
    if (ODBRESOURCES_ && !trim(categoryId).empty()) {
        data::RESOURCESERVER& db = *ODBRESOURCES_;
        db.SETORDER(std::string("RESTYPE_ID"));
        const CodePage cp = table::codePageOf(db);
        std::vector<NamedId> resources;
        const table::RangeWalked walked = table::forEachRowUnderKey(
            db, Value(categoryId), [&] { return db.RESTYPE_ID() == categoryId; },
            [&] {
                resources.push_back({window::screenText(db.RES_DESC(), cp, Trim::Both), db.RES_ID()});
            });
        for (const NamedId& r : byName(std::move(resources)))
            list->addRow({{QStringLiteral("RESDESC"), r.name},
                          {QStringLiteral("RESID"), QString::fromStdString(r.id)}});
        if (!walked.whole) {
            list->clearSelection();
            building_ = false;
            ERROR(this, listNotWholeText(db.table().path(), walked.failure));
            return;
        }
    }
    list->clearSelection();
    building_ = false;
}

void RESOURCEFORM::REFRESHLISTVIEWITEMS() {
    BUILDLISTVIEWITEMS(CURRENTRESTYPEID_);
}

void RESOURCEFORM::SCATTER(const std::string& id) {
    details()->SCATTER(id, ODBRESOURCES_.get());
}

void RESOURCEFORM::LISTVIEWITEMCHANGED() {
    if (building_) return;
    window::ListView* list = LISTVIEWRESOURCES();
    const int row = list->nextSelected();
    if (row < 0) return;
    SCATTER(list->text(row, QStringLiteral("RESID")).toStdString());
}

void RESOURCEFORM::listBoxSelect(QWidget* widget) {
    if (widget != CBRESOURCETYPES() || refused_) return;
    LISTVIEWRESOURCES()->clear();
    details()->SCATTER(kNoResource, ODBRESOURCES_.get());
    const QVariant value = CBRESOURCETYPES()->value();
    if (!value.isValid()) return;
    const std::string id = value.toString().toStdString();
    if (id == data::DeletedItemsId) {
        runCategoryDialog(true);
        return;
    }
    CURRENTRESTYPEID_ = id;
    BUILDLISTVIEWITEMS(CURRENTRESTYPEID_);
}

void RESOURCEFORM::runCategoryDialog(bool adding) {
    {
        RESOURCECATEGORY dialog(this);
        if (adding)
            dialog.ADDCATEGORY();
        else
            dialog.EDITCATEGORY(CURRENTRESTYPEID_);
        if (!dialog.isClosed()) dialog.SHOW();
    }
    BUILDRESTYPES();
}

void RESOURCEFORM::BUTTON_EDIT() {
    if (refused_ || trim(CURRENTRESTYPEID_).empty()) return;
    runCategoryDialog(false);
}

void RESOURCEFORM::RESOURCEADD() {
    if (refused_) return;
    window::ComboBox* box = CBRESOURCETYPES();
    if (box->currentIndex() < 1 || trim(CURRENTRESTYPEID_).empty()) {
        ERROR(this, selectCategoryText());
        return;
    }
    if (!YESORNO(this, QStringLiteral("Add Resource"),
                 QStringLiteral("Ok to add a new resource for ") + box->currentText() + QStringLiteral("?")))
        return;
    data::RESOURCESERVER& db = *ODBRESOURCES_;
    db.SETORDER(std::string("RES_ID"));
    // The category's row is held while the resource is added, so that a delete of the category
    // at another workstation (which looks for its resources under that lock) cannot slip between.
    data::RESTYPESSERVER types;
    types.SETORDER(std::string("RESTYPE_ID"));
    const bool found = data::seekKeyedRow(types, "RESTYPE_ID", "RESTYPE_ID", CURRENTRESTYPEID_);
    const data::RowLock category =
        found ? data::lockRowWithId(types, types.RECNO(), "RESTYPE_ID", CURRENTRESTYPEID_)
              : data::RowLock::Gone;
    QString refusal;
    data::WriteFailure failure;
    if (category == data::RowLock::Refused) {
        refusal = lockToUpdateText(data::lockRefusalOf(types));
    } else if (category == data::RowLock::Gone) {
        refusal = RESOURCECATEGORY::deletedElsewhereText();
    } else {
        // Under the table's id lock, past every id any row or booking has named.
        IdLockWaitFeedback waiting;
        data::NewIdError why = data::NewIdError::None;
        if (data::appendWithNewId(db, data::IdRule::Padded, "RES_ID", &why, &failure).empty()) {
            if (!failure)
                refusal =
                    why == data::NewIdError::NoFreeId ? noFreeIdText() : RESOURCECATEGORY::addFailedText();
        } else {
            db.RESTYPE_ID(CURRENTRESTYPEID_);
            db.RES_DESC(window::tableText(newResourceText(), table::codePageOf(db), Trim::None));
            db.STATUS_("A");
            db.SECURED(false);
            failure = data::commitOf(db);
            // The new row without its category goes again; where that is refused too it stays
            // in no category, which no list shows.
            if (failure) [[maybe_unused]]
                const data::WriteFailure left = data::deleteOf(db);
            (void)db.UNLOCK(); // the commits above wrote the row or said why not
        }
    }
    // The category's row was only locked, to keep it from going while the resource is added.
    (void)types.UNLOCK();
    (void)types.CLOSE();
    if (failure) tellNotSaved(this, notSavedWhat(), failure);
    if (!refusal.isEmpty()) ERROR(this, refusal);
    if (category == data::RowLock::Gone) {
        BUILDRESTYPES(); // the categories as the table has them now
        return;
    }
    REFRESHLISTVIEWITEMS();
    if (LISTVIEWRESOURCES()->rowCount() > 0) LISTVIEWRESOURCES()->selectRow(0);
}

void RESOURCEFORM::RESOURCEDELETE() {
    if (refused_) return;
    window::ListView* list = LISTVIEWRESOURCES();
    const int row = list->nextSelected();
    if (row < 0) {
        ERROR(this, selectResourceText());
        return;
    }
    const std::string id = list->text(row, QStringLiteral("RESID")).toStdString();
    const QString name = list->text(row, QStringLiteral("RESDESC"));
    if (!YESORNO(this, QStringLiteral("Delete Resource"),
                 QStringLiteral("Ok to Delete resource ") + name + QStringLiteral("?")))
        return;
    data::RESOURCESERVER& db = *ODBRESOURCES_;
    db.SETORDER(std::string("RES_ID"));
    if (!data::seekKeyedRow(db, "RES_ID", "RES_ID", id)) return;
    // Deleted elsewhere meanwhile: the rebuilt list shows it gone.
    data::WriteFailure notDeleted;
    if (data::deleteRowWithId(db, db.RECNO(), "RES_ID", id, {}, nullptr, {}, {}, &notDeleted) ==
        data::RowLock::Refused)
        ERROR(this, lockToUpdateText(data::lockRefusalOf(db)));
    else if (notDeleted)
        tellNotSaved(this, QStringLiteral("The deletion of resource ") + name, notDeleted);
    REFRESHLISTVIEWITEMS();
}

void RESOURCEFORM::closing() {
    if (ODBRESOURCES_ && ODBRESOURCES_->isOpen())
        (void)ODBRESOURCES_->CLOSE(); // each change committed itself
}

} // namespace tp::booking
