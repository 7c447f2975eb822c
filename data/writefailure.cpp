#include "data/writefailure.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/table/dbserver.h"
#include "platform/table/table.h"

namespace tp::data {

namespace {

// A write refused for a reason the system gave no number for (an index page that did not go
// out) on a disk with less room than one index page counts as the full disk it most likely is.
bool folderHasNoRoom(const std::string& path) {
    std::error_code ec;
    const auto space = std::filesystem::space(std::filesystem::path(path).parent_path(), ec);
    return !ec && space.available < 64 * 1024;
}

WriteCause causeOfErrorNumber(int errorNumber, const std::string& path) {
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return WriteCause::DiskFull;
    case ETIMEDOUT: // the table's append lock was held past the wait
        return WriteCause::InUse;
    case EACCES:
    case EPERM:
        return WriteCause::NoRight;
    case EROFS:
        return WriteCause::ReadOnly;
    default:
        return folderHasNoRoom(path) ? WriteCause::DiskFull : WriteCause::Other;
    }
}

WriteCause causeOfIoError(const table::Table& table) {
    return causeOfErrorNumber(table.osError(), table.path());
}

} // namespace

WriteFailure writeFailureOf(const table::Table& table) {
    using table::Status;
    WriteFailure failure;
    failure.path = table.path();
    failure.detail = table.errorText();
    switch (table.status()) {
    case Status::Ok:
        failure.cause = WriteCause::None;
        break;
    case Status::InUse:
        // Not open because another opening held the table alone past the wait (its share lock;
        // an index lock held past the wait is InUse, as for an open table).
        failure.cause = !table.isOpen() && table.netErr() ? WriteCause::HeldAlone : WriteCause::InUse;
        break;
    case Status::BadIndex:
        failure.cause = WriteCause::NeedsReindex;
        break;
    case Status::IoError:
        failure.cause = causeOfIoError(table);
        break;
    case Status::AccessDenied:
        failure.cause = WriteCause::NoRight;
        break;
    case Status::ReadOnly:
        failure.cause = WriteCause::ReadOnly;
        break;
    default:
        failure.cause = WriteCause::Other;
        break;
    }
    if (!table.isOpen() && failure.cause == WriteCause::None) failure.cause = WriteCause::Other;
    return failure;
}

WriteFailure writeFailureOf(const table::DBSERVER& server) {
    return writeFailureOf(server.table());
}

namespace {

// The failure of a write that returned false, never None.
WriteFailure refusedBy(const table::DBSERVER& server) {
    WriteFailure failure = writeFailureOf(server);
    if (!failure) failure.cause = WriteCause::Other;
    return failure;
}

} // namespace

WriteFailure lockRefusalOf(const table::DBSERVER& server) {
    WriteFailure failure = writeFailureOf(server);
    // A refusal that left no other cause behind is the lock another opening holds.
    if (!failure) failure = heldElsewhere(failure.path);
    return failure;
}

WriteFailure heldElsewhere(const std::string& path) {
    return {WriteCause::InUse, path, "locked by another workstation or program"};
}

WriteFailure fileFailure(const std::string& path, int errorNumber, const std::string& detail) {
    return {causeOfErrorNumber(errorNumber, path), path, detail};
}

WriteFailure commitOf(table::DBSERVER& server) {
    if (server.COMMIT()) return {};
    return refusedBy(server);
}

WriteFailure deleteOf(table::DBSERVER& server) {
    if (server.DELETE() && server.COMMIT()) return {};
    return refusedBy(server);
}

WriteFailure appendOf(table::DBSERVER& server) {
    (void)server.openAgain(); // a table that cannot be opened refuses the append below
    if (server.APPEND()) return {};
    return refusedBy(server);
}

} // namespace tp::data
