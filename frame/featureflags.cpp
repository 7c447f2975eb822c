/*
 * Reads an ini feature key's value as on or off by that key's own prefix rule.
 */
#include "frame/featureflags.h"

#include <string>

#include "platform/runtime/text.h"

namespace tp {

bool iniFlagOn(std::string_view key, std::string_view value) {
    const std::string v = upper(trim(value));
    const std::string k = upper(trim(key));
    if (k == "CALENDAR" || k == "HISTORY LOG") return v.empty() || v[0] != 'N';
    // A prefix test: "NONE" turns it off.
    if (k == "RESOURCES") return v.rfind("NO", 0) != 0;
    if (k == "AUTOCLOSE") return v.rfind("YES", 0) == 0;
    return false;
}

} // namespace tp
