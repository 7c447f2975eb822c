// A second workstation: adds categories to the category table of a data folder.
// Usage: data_addcategories_helper <folder> <count> <name> [<start-file>]
// Waits until <start-file> exists, so that several helpers start at once; prints
// each new id on its own line and exits 0 when every add succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "data/ids.h"
#include "data/tables.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    auto& settings = tp::table::tableSettings();
    settings.searchPath = argv[1];
    settings.deletedHidden = true;
    settings.exclusiveByDefault = false;
    settings.hardCommit = false;
    const int count = std::atoi(argv[2]);
    if (argc > 4)
        while (!std::filesystem::exists(argv[4]))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int failures = 0;
    tp::data::RESTYPESSERVER types;
    for (int i = 0; i < count; ++i) {
        std::string id = tp::data::appendWithNewId(types, tp::data::IdRule::Padded, "RESTYPE_ID");
        if (id.empty()) {
            ++failures;
            continue;
        }
        types.RT_DESC(std::string(argv[3]) + " " + std::to_string(i));
        if (!types.COMMIT() || !types.UNLOCK()) {
            ++failures;
            continue;
        }
        std::printf("%s\n", id.c_str());
    }
    return failures == 0 ? 0 : 1;
}
