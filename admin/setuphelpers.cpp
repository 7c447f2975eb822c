/*
 * Builds the Add, Edit and Delete toolbar that the set-up windows share, and turns its three
 * command ids into calls of the window's own handlers. createSetupRebar makes the buttons, and
 * runSetupCommand dispatches their ids.
 */
#include "admin/setuphelpers.h"

#include "data/conventions.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "platform/runtime/text.h"

namespace tp::admin {

REBAR* createSetupRebar(QWidget* owner, const QString& noun, const QString& tipNoun) {
    std::vector<BandItem> items;
    const struct {
        int image;
        unsigned id;
        const char* verb;
    } buttons[] = {{16, CmdAdd, "Add "}, {20, CmdEdit, "Edit "}, {22, CmdDelete, "Delete "}};
    for (const auto& b : buttons)
        items.push_back({kMainToolbar, b.image, b.id, QLatin1String(b.verb) + noun, true,
                         QLatin1String(b.verb) + tipNoun});
    return createRebar(owner, std::move(items));
}

bool runSetupCommand(unsigned id, const std::function<void()>& add, const std::function<void()>& edit,
                     const std::function<void()>& remove) {
    switch (id) {
    case CmdAdd:
        add();
        return true;
    case CmdEdit:
        edit();
        return true;
    case CmdDelete:
        remove();
        return true;
    // Any other id returns false, so the caller can handle the command elsewhere.
    default:
        return false;
    }
}

} // namespace tp::admin
