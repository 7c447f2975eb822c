#pragma once
// Index mode in a process of its own: the program itself on a data folder, with a home of
// its own for its per-user settings and no display, as a scheduled job runs it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace tp::test {

struct HelperRun {
    int exitCode = -1;
    QString err;
};

inline HelperRun runIndexHelper(const std::string& folder) {
    QProcess p;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.remove(QStringLiteral("USER"));
    env.remove(QStringLiteral("DBUSER"));
    // A scheduled job has no display, and the program must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TP_TALLYPORT), {"-D", QString::fromStdString(folder), "INDEX"});
    // A run that waits for a person (a box on no screen) is ended, and counts as failed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return {-1, QStringLiteral("(did not end) ") + QString::fromUtf8(p.readAllStandardError())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace tp::test
