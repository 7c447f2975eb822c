#pragma once
// The resource administration "Resource Management": the resource categories in a drop-down
// list, the resources of the chosen category in a list, and a "Details" page with the chosen
// resource's description, notes, location and status. From it the super user adds and deletes
// resources, changes their details, and reaches the category dialog.
#include <QString>

#include <memory>
#include <string>

#include "data/rowedit.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "resources/menus/ids.h"

class QTabWidget;

namespace tp {
class REBAR;
namespace data {
class RESOURCESERVER;
}
namespace window {
class ComboBox;
class ListView;
} // namespace window
} // namespace tp

namespace tp::booking {

class RESOURCEFORM;

// The "Details" page: shows one resource of the window's table and writes it back on Apply.
class RESOURCETABCONTROL_DETAILS : public window::TabPage {
    Q_OBJECT
public:
    // Apply asks the window that holds the page to rebuild its resource list.
    explicit RESOURCETABCONTROL_DETAILS(QTabWidget* tabs);

    // Shows the resource of that id, or empties and disables the page when there is none.
    void SCATTER(const std::string& id, data::RESOURCESERVER* table);
    const std::string& CURRENTID() const { return CURRENTID_; }
    bool pageEnabled() const;

    QString MDESC() const;
    void MDESC(const QString& text);
    QString MNOTES() const;
    void MNOTES(const QString& text);
    QString MLOCATION() const;
    void MLOCATION(const QString& text);
    QString RBGSTATUS() const;
    void RBGSTATUS(const QString& value);

public slots:
    void BUTTON_SAVE();
    void BUTTON_CANCEL();

protected:
    // A new resource's description is selected when its field takes the focus, so that what
    // the user types replaces it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enablePage(bool on);
    // The page as the resource table would store it (a status of neither button: empty).
    data::FormValues formValues() const;
    std::string CURRENTID_;
    data::RESOURCESERVER* CURRENTDB_ = nullptr;
    // The resource on view as read, so that Apply writes only what was changed here.
    data::EditedRow edited_;
};

class RESOURCEFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit RESOURCEFORM_(QWidget* owner);

    RESOURCETABCONTROL_DETAILS* details() const { return details_; }
    QTabWidget* tabs() const { return tabs_; }
    window::ComboBox* CBRESOURCETYPES() const;
    window::ListView* LISTVIEWRESOURCES() const;

private:
    QTabWidget* tabs_;
    RESOURCETABCONTROL_DETAILS* details_;
};

class RESOURCEFORM : public RESOURCEFORM_, public window::MenuCommandHandler {
    Q_OBJECT
public:
    static constexpr unsigned CmdAdd = cmd::SetupAdd;
    static constexpr unsigned CmdDelete = cmd::SetupDelete;

    // Refuses (says so and ends at once) for a user below security level "1".
    explicit RESOURCEFORM(QWidget* owner);
    ~RESOURCEFORM() override;

    static QString selectCategoryText();
    static QString selectResourceText();
    // Apply on a resource that has been deleted meanwhile.
    static QString goneText();
    // Apply on a resource changed elsewhere, in a detail changed here too, since the page read it.
    static QString changedElsewhereText();
    static QString noFreeIdText();
    // What a refused save names as not saved (the cause follows it).
    static QString notSavedWhat();
    // The description a new resource is added with, for the user to replace.
    static QString newResourceText();

    void BUILDRESTYPES();
    void BUILDLISTVIEWITEMS(const std::string& categoryId);
    void REFRESHLISTVIEWITEMS();
    void SCATTER(const std::string& id);

    const std::string& CURRENTRESTYPEID() const { return CURRENTRESTYPEID_; }
    data::RESOURCESERVER* resources() const { return ODBRESOURCES_.get(); }
    REBAR* rebar() const { return rebar_; }
    bool refused() const { return refused_; }

    bool menuCommand(const window::MenuCommand& command) override;

public slots:
    void RESOURCEADD();
    void RESOURCEDELETE();
    void BUTTON_EDIT();

protected:
    void listBoxSelect(QWidget* list) override;
    void closing() override;

private:
    void CREATEREBAR();
    void BUILDCOLUMNS();
    void LISTVIEWITEMCHANGED();
    // Opens the category dialog (add or edit mode) and fills the category list again after.
    void runCategoryDialog(bool adding);

    std::unique_ptr<data::RESOURCESERVER> ODBRESOURCES_;
    std::string CURRENTRESTYPEID_;
    REBAR* rebar_ = nullptr;
    bool refused_ = false;
    bool building_ = false;
};

} // namespace tp::booking
