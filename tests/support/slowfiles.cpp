#include "tests/support/slowfiles.h"

#include <algorithm>

#include "platform/runtime/steadyclock.h"
#include "platform/table/file.h"

namespace tp::test {

SlowFileServer::SlowFileServer(long long callMs) : callMs_(callMs) {
    setSteadyClockOverride([this] { return now_; });
    table::File::setCallHook([this] {
        now_ += callMs_;
        ++calls_;
        // Measured as the calls come too, so that a stop whose end no turn follows (the last
        // one of a test) counts all the same.
        longest_ = std::max(longest_, now_ - lastTurn_);
    });
    turn_.setInterval(0);
    QObject::connect(&turn_, &QTimer::timeout, [this] { turned(); });
    turn_.start();
}

SlowFileServer::~SlowFileServer() {
    table::File::setCallHook({});
    setSteadyClockOverride({});
}

void SlowFileServer::turned() {
    longest_ = std::max(longest_, now_ - lastTurn_);
    lastTurn_ = now_;
}

void SlowFileServer::restart() {
    longest_ = 0;
    lastTurn_ = now_;
}

} // namespace tp::test
