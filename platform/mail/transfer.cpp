#include "platform/mail/transfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

namespace tp::mail {

namespace {

// One easy handle on a multi handle of its own, driven by the event loop of the thread that
// runs it. Lives on the stack of performOnEventLoop; everything libcurl calls back into is
// alive until its destructor has cleaned the multi handle up.
class LoopTransfer {
public:
    explicit LoopTransfer(CURL* easy) : easy_(easy), multi_(curl_multi_init()) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        if (!multi_) return;
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &LoopTransfer::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &LoopTransfer::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &LoopTransfer::openSocket);
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &LoopTransfer::closeSocket);
        curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
    }

    ~LoopTransfer() {
        if (multi_) {
            // libcurl says goodbye (SMTP's QUIT) when it closes a connection that is not broken,
            // finished or not, and waits for the answer without returning to the event loop: a
            // server that stalls would hold the thread until a time-out. Whatever the exchange
            // came to is settled by now, so its connections are shut down first and the goodbye
            // fails at once.
            for (curl_socket_t socket : open_)
                ::shutdown(socket, SHUT_RDWR);
            if (added_) curl_multi_remove_handle(multi_, easy_);
            curl_multi_cleanup(multi_);
        }
        curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, nullptr);
        curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, nullptr);
    }

    LoopTransfer(const LoopTransfer&) = delete;
    LoopTransfer& operator=(const LoopTransfer&) = delete;

    CURLcode run() {
        if (!multi_ || !QCoreApplication::instance()) return CURLE_FAILED_INIT;
        QEventLoop loop;
        loop_ = &loop;
        // Started from inside the loop: a loop that was told to end before it began (the
        // program is ending) returns at once, and the transfer never starts.
        QTimer::singleShot(0, &context_, [this] { start(); });
        loop.exec();
        loop_ = nullptr;
        return done_ ? result_ : CURLE_ABORTED_BY_CALLBACK;
    }

private:
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    // The sockets libcurl opens for this transfer, so that exactly those are shut down at the end.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
        const curl_socket_t socket =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD) static_cast<LoopTransfer*>(self)->open_.insert(socket);
        return socket;
    }

    static int closeSocket(void* self, curl_socket_t socket) {
        static_cast<LoopTransfer*>(self)->open_.erase(socket);
        return ::close(socket);
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<LoopTransfer*>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* self) {
        QTimer& timer = static_cast<LoopTransfer*>(self)->timer_;
        // libcurl must not be called from inside this callback: a time-out of 0 runs it from
        // the loop at once.
        if (milliseconds < 0)
            timer.stop();
        else
            timer.start(static_cast<int>(std::min<long>(milliseconds, INT_MAX)));
        return 0;
    }

    void start() {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            finish(CURLE_FAILED_INIT);
            return;
        }
        added_ = true;
    }

    void watch(curl_socket_t socket, int what) {
        Notifiers& n = notifiers_[socket];
        if (what == CURL_POLL_REMOVE) {
            retire(n.read);
            retire(n.write);
            notifiers_.erase(socket);
            return;
        }
        watchFor(n.read, socket, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0);
        watchFor(n.write, socket, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0);
    }

    void watchFor(QSocketNotifier*& notifier, curl_socket_t socket, QSocketNotifier::Type type, bool on) {
        if (!notifier && on) {
            notifier = new QSocketNotifier(socket, type, &context_);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(notifier, &QSocketNotifier::activated, &context_,
                             [this, socket, events] { act(socket, events); });
        }
        if (notifier) notifier->setEnabled(on);
    }

    // Switched off, not deleted: libcurl may drop a socket from inside that socket's own
    // notification. The notifier goes with the transfer.
    static void retire(QSocketNotifier*& notifier) {
        if (notifier) notifier->setEnabled(false);
        notifier = nullptr;
    }

    void act(curl_socket_t socket, int events) {
        if (done_ || !added_) return;
        int running = 0;
        curl_multi_socket_action(multi_, socket, events, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) finish(message->data.result);
    }

    void finish(CURLcode result) {
        done_ = true;
        result_ = result;
        timer_.stop();
        if (loop_) loop_->quit();
    }

    CURL* easy_;
    CURLM* multi_;
    QObject context_; // parent of the notifiers and receiver of every callback of the loop
    QTimer timer_;
    std::map<curl_socket_t, Notifiers> notifiers_;
    std::set<curl_socket_t> open_;
    QEventLoop* loop_ = nullptr;
    bool added_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
};

} // namespace

CURLcode performOnEventLoop(CURL* easy) {
    LoopTransfer transfer(easy);
    return transfer.run();
}

} // namespace tp::mail
