/*
 * Sends one composed mail message to an SMTP server through libcurl. Process-wide default port and
 * time-outs live in atomics; each new CSMTP copies them when it is built. SENDMAIL checks the
 * message, host and port, then calls exchange() up to twice: first with certificate checks, then
 * without them only when verification failed. Each exchange builds its own easy handle, recipient
 * list, upload buffer and message id, and runs the transfer on the calling thread's event loop
 * through performOnEventLoop. exchange() writes the reason for a failure into error_.
 */
#include "platform/mail/smtp.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

#include <curl/curl.h>
#include <unistd.h>

#include "platform/mail/transfer.h"

namespace tp {

namespace {

// These are shared by the whole process and read by every constructor and static getter. They are
// atomic, so setting them on one thread and reading them on another is not a data race.
std::atomic<int> g_defaultPort{25};
// The starting values come from the member defaults of Timeouts, so they always match the header.
std::atomic<long> g_connectMs{CSMTP::Timeouts{}.connectMs};
std::atomic<long> g_exchangeMs{CSMTP::Timeouts{}.exchangeMs};

struct Upload {
    std::string data;
    size_t offset = 0;
};

// This is the libcurl read callback. It copies at most size*count bytes, starting where the last
// call stopped. It returns 0 once offset reaches the end, which ends the upload. Example: with a
// 10-byte message and a 4-byte buffer, the calls return 4, 4, 2 and then 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData) {
    auto* up = static_cast<Upload*>(userData);
    size_t n = std::min(size * count, up->data.size() - up->offset);
    std::memcpy(buffer, up->data.data() + up->offset, n);
    up->offset += n;
    return n;
}

// The left part joins microseconds since the epoch, the process id, a per-process counter and a
// random number with dots. The counter keeps two ids made in the same microsecond apart. The
// domain comes from after the sender's last '@' only when isValidHost accepts it; otherwise a
// fixed fallback domain is used.
std::string messageId(const std::string& from) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    std::string domain = "tallyport.invalid";
    if (auto at = from.rfind('@'); at != std::string::npos && mail::isValidHost(from.substr(at + 1)))
        domain = from.substr(at + 1);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "." +
           std::to_string(getpid()) + "." + std::to_string(counter++) + "." + std::to_string(rd()) + "@" +
           domain;
}

// This owns the easy handle and the recipient list of one exchange. Its destructor releases both
// on every return path of exchange().
struct CurlHandle {
    CURL* h;
    curl_slist* recipients = nullptr;
    CurlHandle() : h(curl_easy_init()) {}
    ~CurlHandle() {
        curl_slist_free_all(recipients);
        if (h) curl_easy_cleanup(h);
    }
};

} // namespace

namespace mail {
bool isValidHost(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // A bracketed address needs at least two characters inside the brackets: "[::]" passes,
        // "[1]" fails. Only hex digits, ':' and '.' may appear between them.
        if (host.size() < 4 || host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            char c = host[i];
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        return true;
    }
    // Only characters are checked, not structure, so "a..b" passes. Characters that would change
    // the URL, such as '/', '@' or a second ':', are refused.
    for (char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    }
    return true;
}
} // namespace mail

// The defaults are copied here. A later setDefaultPort or setDefaultTimeouts call does not change
// senders that already exist.
CSMTP::CSMTP(CEMAIL mail) : PORT(g_defaultPort.load()), timeouts(defaultTimeouts()), mail_(std::move(mail)) {}

int CSMTP::defaultPort() {
    return g_defaultPort.load();
}
void CSMTP::setDefaultPort(int port) {
    g_defaultPort.store(port);
}

CSMTP::Timeouts CSMTP::defaultTimeouts() {
    return {g_connectMs.load(), g_exchangeMs.load()};
}
void CSMTP::setDefaultTimeouts(Timeouts timeouts) {
    g_connectMs.store(timeouts.connectMs);
    g_exchangeMs.store(timeouts.exchangeMs);
}

// The checks run in order (message, host, port). The first one that fails sets error_ and returns
// before any connection is made.
bool CSMTP::SENDMAIL() {
    error_.clear();
    if (std::string why = mail::checkMessage(mail_); !why.empty()) {
        error_ = "refused: " + why;
        return false;
    }
    if (!mail::isValidHost(REMOTEHOST)) {
        error_ = REMOTEHOST.empty() ? "no mail server given" : "the mail server name is not a host name";
        return false;
    }
    if (PORT <= 0 || PORT > 65535) {
        error_ = "the port is out of range";
        return false;
    }

    static std::once_flag globalInit;
    // curl_global_init runs at most once per process, before the first easy handle is made.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    for (bool verify : {true, false}) {
        const int rc = exchange(verify);
        if (rc == CURLE_OK) {
            error_.clear();
            return true;
        }
        // Only a certificate that cannot be verified is worth a second try; it goes
        // encrypted all the same.
        if (rc != CURLE_PEER_FAILED_VERIFICATION) break;
    }
    return false;
}

// Each call starts from nothing, so a second attempt gets a fresh handle, a new message id and a
// new timestamp.
int CSMTP::exchange(bool verifyCertificate) {
    CurlHandle curl;
    if (!curl.h) {
        error_ = "the mail library could not start";
        return CURLE_FAILED_INIT;
    }
    // Recipients are added in order: first DESTLIST, then CCLIST, each wrapped in angle brackets.
    for (const auto* list : {&mail_.DESTLIST, &mail_.CCLIST})
        for (const std::string& to : *list)
            curl.recipients = curl_slist_append(curl.recipients, ("<" + to + ">").c_str());

    // The upload lives on this frame and libcurl reads it through READDATA. This works because
    // performOnEventLoop returns only after the transfer has ended.
    Upload upload;
    upload.data = mail::composeMessage(
        mail_,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count(),
        messageId(mail_.FROMADDRESS));

    std::string url = "smtp://" + REMOTEHOST + ":" + std::to_string(PORT);
    std::string from = "<" + mail_.FROMADDRESS + ">";
    // The buffer is zero-filled, so an empty first byte means libcurl left no detailed message and
    // curl_easy_strerror is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl.h, CURLOPT_NOSIGNAL, 1L);
    // With TRY, STARTTLS is used when the server offers it, and the message goes in plain text
    // otherwise.
    curl_easy_setopt(curl.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!verifyCertificate) {
        curl_easy_setopt(curl.h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl.h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(curl.h, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    curl_easy_setopt(curl.h, CURLOPT_TIMEOUT_MS, timeouts.exchangeMs);
    curl_easy_setopt(curl.h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.h, CURLOPT_MAIL_RCPT, curl.recipients);
    curl_easy_setopt(curl.h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl.h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.h, CURLOPT_UPLOAD, 1L);
    // The exact length is given so that the upload ends with the data that readUpload hands over.
    curl_easy_setopt(curl.h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    curl_easy_setopt(curl.h, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!caFile.empty()) curl_easy_setopt(curl.h, CURLOPT_CAINFO, caFile.c_str());

    const CURLcode rc = mail::performOnEventLoop(curl.h);
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        error_ = "the program is ending";
    else if (rc != CURLE_OK)
        error_ = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return rc;
}

} // namespace tp
