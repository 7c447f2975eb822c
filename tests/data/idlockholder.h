#pragma once
// Starts data_holdidlock_helper: another workstation that holds a table's id lock from the
// moment holding() is true until release() (or the end of the object).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace tp::test {

class IdLockHolder {
public:
    IdLockHolder(const std::string& helper, const std::string& folder, const std::string& tableClass)
        : ready_(folder + "/idlock-ready-" + tableClass), release_(folder + "/idlock-release-" + tableClass) {
        std::filesystem::remove(ready_);
        std::filesystem::remove(release_);
        std::vector<std::string> args = {helper, folder, tableClass, ready_, release_};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            return;
        }
        // Bounded: a helper that cannot take the lock ends at once.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(ready_) && std::chrono::steady_clock::now() < giveUp) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        holding_ = std::filesystem::exists(ready_);
    }
    ~IdLockHolder() { release(); }
    IdLockHolder(const IdLockHolder&) = delete;
    IdLockHolder& operator=(const IdLockHolder&) = delete;

    bool holding() const { return holding_; }
    // Tells the helper to let go, without waiting for it to end.
    void letGo() { std::ofstream(release_).put('x'); }
    // Lets go and waits until the helper has ended (the lock is free then).
    void release() {
        letGo();
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
        }
        holding_ = false;
    }

private:
    std::string ready_;
    std::string release_;
    pid_t pid_ = 0;
    bool holding_ = false;
};

} // namespace tp::test
