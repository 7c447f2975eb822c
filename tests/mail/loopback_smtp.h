#pragma once
// A real SMTP server on 127.0.0.1 for tests: tests/mail/smtp_server.py on a free port,
// recording every command it is sent and every message it accepts.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tp::testing {

class LoopbackSmtpServer {
public:
    // mode: "accept", "utf8" (accept, with SMTPUTF8 offered), "refuse-mail", "refuse-rcpt",
    // "refuse-data", "starttls", or one that stops answering: "silent" (never a word), "stall"
    // (greets, then nothing), "stall-data" (nothing from DATA on), "stall-quit" (takes the
    // message, never answers QUIT).
    explicit LoopbackSmtpServer(const QString& mode = "accept") {
        out_ = dir_.filePath("received.jsonl");
        QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        process_.start(python, {QString(TP_SOURCE_DIR) + "/tests/mail/smtp_server.py", mode, out_});
        if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(20000)) {
            ADD_FAILURE() << "the loopback SMTP server did not start: "
                          << process_.readAllStandardError().toStdString();
            return;
        }
        port_ = process_.readLine().trimmed().toInt();
        if (port_ <= 0) ADD_FAILURE() << "the loopback SMTP server gave no port";
    }
    ~LoopbackSmtpServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
    LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

    int port() const { return port_; }
    // In "starttls" mode: the server's self-signed certificate.
    std::string certificateFile() const { return (out_ + ".cert").toStdString(); }

    // Every message the server accepted, decoded by Python's email package.
    std::vector<QJsonObject> messages() const {
        std::vector<QJsonObject> result;
        for (const QByteArray& line : readLines(out_))
            result.push_back(QJsonDocument::fromJson(line).object());
        return result;
    }
    // "CONNECT", "EHLO", "STARTTLS", "MAIL", "RCPT", "DATA", "QUIT" as the client sent them.
    std::vector<std::string> commands() const { return lines(out_ + ".commands"); }
    // How many times a command was sent (connections for "CONNECT").
    size_t count(const std::string& command) const {
        const auto all = commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }
    // Every address given to RCPT, in the order given, refused ones included.
    std::vector<std::string> recipients() const { return lines(out_ + ".rcpts"); }

private:
    static std::vector<std::string> lines(const QString& path) {
        std::vector<std::string> result;
        for (const QByteArray& line : readLines(path))
            result.push_back(line.toStdString());
        return result;
    }
    static std::vector<QByteArray> readLines(const QString& path) {
        std::vector<QByteArray> lines;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed());
        return lines;
    }

    QTemporaryDir dir_;
    QString out_;
    QProcess process_;
    int port_ = 0;
};

// A loopback port on which nothing listens (it was free a moment ago).
inline int unusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace tp::testing
