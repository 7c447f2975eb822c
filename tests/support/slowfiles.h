#pragma once
// A slow file server for the tests: every call the table layer makes to the file system (an
// open, a read, a lock, a listing, ...) takes its time on the program's steady clock, which
// this replaces, so that nobody waits and every run counts the same; and a timer that fires at
// every turn of the event loop records the longest time the loop stood still between two turns.
// The longest stop is the calls made without a turn of the loop times the time of one call.
#include <QTimer>

namespace tp::test {

class SlowFileServer {
public:
    explicit SlowFileServer(long long callMs = 20);
    ~SlowFileServer();
    SlowFileServer(const SlowFileServer&) = delete;
    SlowFileServer& operator=(const SlowFileServer&) = delete;

    // The longest time between two turns of the event loop since the start (or restart()).
    long long longestStopMs() const { return longest_; }
    // The calls made so far.
    long calls() const { return calls_; }
    void restart();

private:
    void turned();

    long long callMs_;
    long long now_ = 1000000;
    long long lastTurn_ = 1000000;
    long long longest_ = 0;
    long calls_ = 0;
    QTimer turn_;
};

} // namespace tp::test
