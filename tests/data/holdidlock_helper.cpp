// A second workstation that holds a table's id lock until told to let go.
// Usage: data_holdidlock_helper <folder> <table class> <ready-file> <release-file>
// Takes the id lock, creates <ready-file>, and exits (releasing the lock) once <release-file>
// exists, or after a minute should the test that started it be gone. Exit 1 when the lock
// could not be had.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/factory.h"
#include "data/ids.h"
#include "platform/table/table.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    auto& settings = tp::table::tableSettings();
    settings.searchPath = argv[1];
    settings.deletedHidden = true;
    settings.exclusiveByDefault = false;
    auto server = tp::data::makeServer(argv[2]);
    if (!server || !server->isOpen()) return 1;
    tp::data::IdLock lock(*server);
    if (!lock.held()) return 1;
    std::ofstream(argv[3]).put('x');
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(argv[4]) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}
