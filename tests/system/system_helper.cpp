// A second workstation for the tests: runs one ini or registry operation (or a
// burst of them) in its own process and reports through its output and exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/profile.h"
#include "platform/system/registry.h"

using namespace tp::sys;

namespace {
int usage() {
    std::fprintf(stderr, "usage: system_helper <operation> ...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string op = argv[1];
    auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };

    if (op == "ini-write" && argc == 6) { // path section prefix count: keys <prefix><i> = v<i>
        int n = std::atoi(argv[5]);
        for (int i = 1; i <= n; ++i) {
            std::string key = arg(4) + std::to_string(i);
            if (!writeProfileString(arg(2), arg(3), key, "v" + std::to_string(i))) return 1;
        }
        return 0;
    }
    if (op == "ini-count" && argc == 4) { // path count: adds 1 to key N of section S, count times
        int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            const auto step = [](std::string_view text) -> std::optional<std::vector<ProfileEntry>> {
                const std::optional<std::string> v = ini::findValue(text, "S", "N");
                return std::vector<ProfileEntry>{
                    {"S", "N", std::to_string(std::atoi(v.value_or("0").c_str()) + 1)}};
            };
            if (updateProfile(arg(2), step) != ProfileUpdate::Written) return 1;
        }
        return 0;
    }
    if (op == "ini-read" && argc == 5) { // path section key
        auto v = readProfileString(arg(2), arg(3), arg(4));
        std::printf("%s", v ? v->c_str() : "<missing>");
        return 0;
    }
    if (op == "ini-create" && argc == 3) { // path: exit 0 when this process created it
        return createProfile(arg(2), {{"SETUP", "HISTORY LOG", "Yes"}, {"SETUP", "CALENDAR", "Yes"}}) ? 0 : 3;
    }
    if (op == "ini-flip" && argc == 4) { // path count: rewrite BIG with 600 "A"s, then 600 "B"s, ...
        int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i)
            if (!writeProfileString(arg(2), "S", "BIG", std::string(600, i % 2 ? 'B' : 'A'))) return 1;
        return 0;
    }
    if (op == "ini-watch" && argc == 4) { // path count: every read must be whole
        int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            auto v = readProfileString(arg(2), "S", "BIG");
            if (!v || !(*v == std::string(600, 'A') || *v == std::string(600, 'B'))) {
                std::printf("torn read %d: %zu bytes\n", i, v ? v->size() : 0);
                return 1;
            }
            if (!readProfileString(arg(2), "S", "LAST")) {
                std::printf("key LAST lost at read %d\n", i);
                return 1;
            }
        }
        return 0;
    }
    if (op == "reg-write" && argc == 6) { // key name text|number value
        int32_t rc = arg(4) == "number"
                         ? writeRegistryNumber(RegistryRoot::CurrentUser, arg(2), arg(3), std::atoi(argv[5]))
                         : writeRegistryText(RegistryRoot::CurrentUser, arg(2), arg(3), arg(5));
        return rc == regerr::Success ? 0 : 1;
    }
    if (op == "reg-read" && argc == 4) { // key name: prints "<type>:<value>"
        RegistryValue v = readRegistryValue(RegistryRoot::CurrentUser, arg(2), arg(3));
        if (v.type == RegistryType::Number)
            std::printf("number:%d", v.number);
        else if (v.type == RegistryType::Text)
            std::printf("text:%s", v.text.c_str());
        else
            std::printf("error:%d", v.error);
        return 0;
    }
    return usage();
}
