#pragma once
// Small pieces the administrator's windows share: the security check every set-up window
// makes itself, the toolbar, and keeping a table's order and row.
#include <QString>

#include <functional>
#include <string>

#include "frame/sharedwindows.h"
#include "platform/table/dbserver.h"
#include "resources/menus/ids.h"

class QWidget;

namespace tp {
class REBAR;
}

namespace tp::admin {

using tp::lockToUpdateText;

// The commands of the Add, Edit and Delete buttons of a set-up window's toolbar.
constexpr unsigned CmdAdd = cmd::SetupAdd;
constexpr unsigned CmdEdit = cmd::SetupEdit;
constexpr unsigned CmdDelete = cmd::SetupDelete;

// A set-up window's toolbar: Add, Edit and Delete, captioned "<verb> <noun>", each
// with the tooltip "<verb> <tipNoun>".
REBAR* createSetupRebar(QWidget* owner, const QString& noun, const QString& tipNoun);
// Runs the toolbar command `id` (Add, Edit or Delete); false for any other command.
bool runSetupCommand(unsigned id, const std::function<void()>& add, const std::function<void()>& edit,
                     const std::function<void()>& remove);

// The help file the set-up windows name.
inline const QString HelpFile = QStringLiteral("TALLYPORT.HLP");

using table::PositionKeeper;

} // namespace tp::admin
