#pragma once
// The resource explorer "Resource Management": the categories and resources in a tree, the
// bookings of the selected resource that start within the booking date range in a list, and the
// commands that add, edit and delete bookings. Deleting moves a booking to the "Deleted Items"
// folder, which records its resource in the title; only a super user deletes it from there.
// Every command goes to the main window first, so the main menu works from inside it.
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "booking/common.h"
#include "frame/emptreeview.h"
#include "frame/menus.h"
#include "frame/rebar.h"
#include "frame/windowmakers.h"
#include "platform/runtime/codepage.h"
#include "platform/window/images.h"
#include "platform/window/listview.h"
#include "platform/window/splitwindow.h"
#include "resources/menus/ids.h"

namespace tp {
class ListReader;
}
namespace tp::data {
class BOOKINGSSERVER;
class RESOURCESERVER;
} // namespace tp::data

namespace tp::booking {

// The booking list: a list view whose rows are read back by column name.
class RESOURCELISTVIEW : public window::ListView {
    Q_OBJECT
public:
    explicit RESOURCELISTVIEW(QWidget* parent = nullptr) : window::ListView(parent) {}
};

class RESOURCEEXPLORER : public window::ExplorerWindow,
                         public window::MenuCommandHandler,
                         public RefreshableWindow {
    Q_OBJECT
public:
    static constexpr unsigned CmdAdd = cmd::ExplorerAdd;
    static constexpr unsigned CmdEdit = cmd::ExplorerEdit;
    static constexpr unsigned CmdDelete = cmd::ExplorerDelete;
    static constexpr unsigned CmdDateRange = cmd::ExplorerDateRange;
    static constexpr unsigned CmdRefresh = cmd::ExplorerRefresh;
    static constexpr unsigned CmdClose = cmd::CloseWindow;

    explicit RESOURCEEXPLORER(QWidget* owner);
    ~RESOURCEEXPLORER() override;

    static QString selectResourceText();
    static QString selectToEditText();
    static QString selectToDeleteText();
    static QString notAuthorizedText();

    EMPTREEVIEW* tree() const;
    RESOURCELISTVIEW* list() const;
    REBAR* rebar() const { return rebar_; }
    MenuResource* contextMenu() const { return contextMenu_.get(); }

    const std::string& CURRENTRESID() const { return CURRENTRESID_; }
    const std::string& CURRENTRESNAME() const { return CURRENTRESNAME_; }
    data::BOOKINGSSERVER* bookings() const { return ODBBOOKINGS_.get(); }

    // The tree read again at once from the resources table the window holds (the window's
    // opening and a new date range read it in steps).
    void BUILDTREEVIEW();
    // The categories, the resources or the bookings table are still being read.
    bool filling() const;
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS(const std::string& resId);
    void TREEVIEWSELECTIONCHANGED(const QString& nodeName);
    bool MENUCOMMAND(unsigned id);

public slots:
    void REFRESH() override;
    void DELETELISTVIEWITEMS();
    void BUTTON_ADDBOOKING();
    void BUTTON_EDITBOOKING();
    void BUTTON_DELETEBOOKING();
    void BUTTON_SETDATERANGE();

protected:
    bool menuCommand(const window::MenuCommand& command) override { return MENUCOMMAND(command.id); }
    void closeEvent(QCloseEvent* event) override;

private:
    void CREATEREBAR();
    void closeTables();
    // Opens the tables (those not yet open) and reads the tree in steps from the event loop.
    void readTables();
    // The root, the categories with their resources (by category id), and the deleted items.
    void showTree(const std::vector<NamedId>& categories,
                  const std::map<std::string, std::vector<NamedId>>& resources);
    CodePage bookingsCodePage() const;

    QPointer<QWidget> owner_;
    std::unique_ptr<data::RESOURCESERVER> ODBRESOURCES_;
    std::unique_ptr<data::BOOKINGSSERVER> ODBBOOKINGS_;
    std::string CURRENTRESID_ = "0";
    std::string CURRENTRESNAME_; // table text, as the booking table stores it (a deleted booking's title)
    bool INSTARTUPMODE_ = false;
    REBAR* rebar_ = nullptr;
    std::unique_ptr<MenuResource> contextMenu_;
    std::unique_ptr<window::ImageList> treeImages_;
    std::unique_ptr<ListReader> lists_;
    // The tree was read with every table open (until then Refresh reads it again).
    bool treeWhole_ = true;
};

} // namespace tp::booking
