#include "frame/options.h"

namespace tp {

ProgramOptions& programOptions() {
    static ProgramOptions options;
    return options;
}

} // namespace tp
