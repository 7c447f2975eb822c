#include "frame/writefailure.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "frame/helpers.h"
#include "frame/rebar.h"
#include "frame/startupcheck.h"
#include "platform/table/dbserver.h"
#include "platform/table/table.h"
#include "resources/menus/ids.h"

namespace tp {

namespace {

QString fileName(const data::WriteFailure& failure) {
    return failure.path.empty() ? QStringLiteral("the table")
                                : QString::fromStdString(table::baseFileName(failure.path));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Why a change did not land, and what the user can do about it, apart.
struct CauseWords {
    QString reason;
    QString advice;
};

CauseWords causeWords(const data::WriteFailure& failure) {
    const QString file = fileName(failure);
    const QString folder = QString::fromStdString(folderOf(failure.path));
    switch (failure.cause) {
    case data::WriteCause::None:
        return {};
    case data::WriteCause::DiskFull:
        return {QStringLiteral("The disk that holds the data folder ") + folder + QStringLiteral(" is full."),
                QStringLiteral("Ask the administrator to make room on it, then try again.")};
    case data::WriteCause::InUse:
        return {QStringLiteral("Another workstation or program is using ") + file +
                    QStringLiteral(" and did not let go in time."),
                QStringLiteral("Please try again in a moment.")};
    case data::WriteCause::HeldAlone:
        return {heldAloneReason(failure.path), heldAloneAdvice()};
    case data::WriteCause::NeedsReindex:
        return {QStringLiteral("The index of ") + file +
                    QStringLiteral(" needs a re-index and takes no change until then."),
                QStringLiteral("A super user runs it from ") + toolbarCommandPath(cmd::ReindexFiles) +
                    QStringLiteral(" (or with INDEX on the command line) while no other workstation has the "
                                   "tables open; then try again.")};
    case data::WriteCause::NoRight: {
        // The file may be writable while the folder is not (the change's work file cannot be
        // made there): name the one that stops it.
        const bool fileWritable = !failure.path.empty() && ::access(failure.path.c_str(), W_OK) == 0;
        const QString where =
            fileWritable ? QStringLiteral("make files in the folder ") + folder
                         : QStringLiteral("write the file ") +
                               QString::fromStdString(failure.path.empty() ? folderOf(".") : failure.path);
        return {QStringLiteral("The account ") + QString::fromStdString(accountName()) +
                    QStringLiteral(" may not ") + where + QStringLiteral("."),
                QStringLiteral("Have the data folder's owner give this account the right to write the "
                               "folder's files and make files in it, then try again.")};
    }
    case data::WriteCause::ReadOnly:
        return {file + QStringLiteral(" cannot be written: the data folder ") + folder +
                    QStringLiteral(" is read-only here."),
                QStringLiteral("Ask the administrator to make it writable, then try again.")};
    case data::WriteCause::Other:
        break;
    }
    return {file + QStringLiteral(" could not be written (") + QString::fromStdString(failure.detail) +
                QStringLiteral(")."),
            QStringLiteral("Check that the file server can be reached, then try again.")};
}

} // namespace

QString heldAloneReason(const std::string& path) {
    const QString file =
        path.empty() ? QStringLiteral("The table") : QString::fromStdString(table::baseFileName(path));
    return file + QStringLiteral(" is being re-indexed or used alone by another program");
}

QString heldAloneAdvice() {
    return QStringLiteral("try again when it is done.");
}

QString heldAloneText(const std::string& path) {
    return heldAloneReason(path) + QStringLiteral("; ") + heldAloneAdvice();
}

bool tableAtHand(QWidget* owner, const table::DBSERVER& table) {
    if (table.isOpen()) return true;
    const data::WriteFailure why = data::writeFailureOf(table);
    if (why.cause == data::WriteCause::HeldAlone) ERROR(owner, heldAloneText(why.path));
    return false;
}

bool openedOrTold(QWidget* owner, table::DBSERVER& table) {
    (void)table.openAgain(); // looked at below
    return tableAtHand(owner, table);
}

QString writeCauseText(const data::WriteFailure& failure) {
    if (failure.cause == data::WriteCause::HeldAlone) return heldAloneText(failure.path);
    const CauseWords words = causeWords(failure);
    if (words.reason.isEmpty()) return {};
    return words.reason + QStringLiteral(" ") + words.advice;
}

QString writeCauseReason(const data::WriteFailure& failure) {
    QString reason = causeWords(failure).reason;
    if (failure.cause == data::WriteCause::HeldAlone) reason += QStringLiteral(".");
    return reason;
}

QString settingsWriteCauseText(const std::string& path, const sys::ProfileFailure& failure) {
    using Step = sys::ProfileFailure::Step;
    const QString file = QString::fromStdString(path);
    const QString folder = QString::fromStdString(folderOf(path));
    const QString account = QString::fromStdString(accountName());
    if (failure.error == ENOSPC || failure.error == EDQUOT)
        return QStringLiteral("The disk that holds ") + folder +
               QStringLiteral(" is full. Ask the administrator to make room on it, then try again.");
    switch (failure.step) {
    case Step::LockHeld:
        return QStringLiteral("Another workstation is writing ") + file +
               QStringLiteral(" and kept its lock (") + file +
               QStringLiteral(".lock) past the wait. Please try again in a moment.");
    case Step::Protected:
        return file + QStringLiteral(" is write-protected for the account ") + account +
               QStringLiteral(". Ask the administrator to let this account write it, then try again.");
    case Step::LockFile:
    case Step::WorkFile:
    case Step::Rename:
        if (failure.error == EACCES || failure.error == EPERM || failure.error == EROFS)
            return QStringLiteral("The account ") + account +
                   QStringLiteral(" may not make files in the folder ") + folder +
                   QStringLiteral(
                       " (a change is written to a work file there, beside its lock file, and then put "
                       "in place of the file itself, so the folder must be writable, not only the "
                       "file). Ask the administrator for the right to write the folder, then try again.");
        break;
    case Step::None:
    case Step::Read:
        break;
    }
    return file + QStringLiteral(" could not be written") +
           (failure.error ? QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(failure.error)) +
                                QStringLiteral(")")
                          : QString()) +
           QStringLiteral(". Check that the folder can be reached, then try again.");
}

QString textWithCause(const QString& words, const data::WriteFailure& failure) {
    if (!failure) return words;
    return words + QStringLiteral("\r\n \r\n") + writeCauseText(failure);
}

QString notSavedText(const QString& what, const data::WriteFailure& failure) {
    return textWithCause(what + QStringLiteral(" was not saved."), failure);
}

void tellNotSaved(QWidget* owner, const QString& what, const data::WriteFailure& failure) {
    ERROR(owner, notSavedText(what, failure));
}

QString unflushedText(const data::WriteFailure& failure) {
    return QStringLiteral("Your change to ") + fileName(failure) +
           QStringLiteral(
               " was saved in the file, but the file server did not confirm that its disk has it (") +
           QString::fromStdString(failure.detail) +
           QStringLiteral(
               ").\r\n \r\nDo not make the change again. Ask the administrator to look at the file "
               "server: should it stop before its disk has the change, the change may be lost.");
}

} // namespace tp
