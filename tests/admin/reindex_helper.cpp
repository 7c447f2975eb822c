// A second program for the re-index tests.
//   admin_reindex_helper <folder>             index mode: failures on stderr, exit status
//   admin_reindex_helper <folder> --progress  prints "start N" before each table (N in the
//                                             tables' order) so that a test can kill it there
#include <QApplication>

#include <cstring>
#include <iostream>

#include "admin/reindex.h"
#include "platform/table/table.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto& s = tp::table::tableSettings();
    s.searchPath = argv[1];
    s.deletedHidden = true;
    if (argc > 2 && std::strcmp(argv[2], "--progress") == 0) {
        tp::admin::ReindexProgress progress;
        progress.starting = [](size_t i) { std::cout << "start " << i << std::endl; };
        return tp::admin::reindexAll(progress).empty() ? 0 : 1;
    }
    QApplication app(argc, argv);
    return tp::admin::runIndexMode(nullptr, std::cerr);
}
