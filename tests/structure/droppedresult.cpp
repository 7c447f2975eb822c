// Built only by the test Build.ADroppedWriteResultStopsTheBuild (tests/structure/CMakeLists.txt),
// once as it stands and once with TP_DROP_RESULT: a write whose result is dropped must stop the
// build whatever warnings are otherwise errors, and the same write looked at must build.
#include "data/writefailure.h"
#include "platform/table/dbserver.h"

bool written(tp::table::DBSERVER& server) {
#ifdef TP_DROP_RESULT
    server.COMMIT();
    tp::data::commitOf(server);
    return true;
#else
    return server.COMMIT() && !tp::data::commitOf(server);
#endif
}
