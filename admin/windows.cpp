/*
 * Registers each administrator window under its class name with the window maker chosen for it, so
 * that a command naming the class opens that window.
 */
#include "admin/windows.h"

#include "admin/companysetup.h"
#include "admin/deptsetup.h"
#include "admin/empsetup.h"
#include "admin/purgehistory.h"
#include "admin/reindex.h"
#include "admin/statuscodessetup.h"
#include "frame/windowmakers.h"

namespace tp::admin {

void registerWindows() {
    registerWindowMaker("COMPANYSETUP", showModalCentred<COMPANYSETUP>);
    registerWindowMaker("DEPTSETUP", showModalCentred<DEPTSETUP>);
    // Purge and reindex use their own placement makers; the set-up windows share the modal,
    // centred one.
    registerWindowMaker("PURGE_HISTORY", showBeside<PURGE_HISTORY>);
    registerWindowMaker("EMPSETUP", showModalCentred<EMPSETUP>);
    registerWindowMaker("STATUSCODESSETUP", showModalCentred<STATUSCODESSETUP>);
    registerWindowMaker("REINDEXFILES", showOnOwner<REINDEXFILES>);
}

} // namespace tp::admin
