// Writes the seed inputs of the fuzz target: one file per table and index pair
// found in the given folders (TABLE.DBF beside TABLE.CDX).
//   table_fuzz_seeds OUTDIR FOLDER...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/fuzz/table_fuzz_input.h"

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: table_fuzz_seeds OUTDIR FOLDER...\n";
        return 2;
    }
    fs::create_directories(argv[1]);
    int written = 0;
    for (int a = 2; a < argc; ++a) {
        for (const auto& e : fs::recursive_directory_iterator(argv[a])) {
            if (!e.is_regular_file() || e.path().extension() != ".DBF") continue;
            fs::path cdx = e.path();
            cdx.replace_extension(".CDX");
            if (!fs::exists(cdx) || fs::file_size(e.path()) + fs::file_size(cdx) > (256u << 10)) continue;
            const std::string name =
                e.path().parent_path().filename().string() + "-" + e.path().stem().string();
            std::ofstream out(fs::path(argv[1]) / name, std::ios::binary);
            out << tp::table::fuzz::packInput(slurp(e.path()), slurp(cdx));
            ++written;
        }
    }
    std::cout << written << " seeds\n";
    return written > 0 ? 0 : 1;
}
