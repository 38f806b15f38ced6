// Fuzz target: any version.ini or version_old.ini content through the launcher's line reader, and
// the value it finds through the check that decides whether it may become part of a path.
#include "fuzz/fuzzcheck.h"
#include "launcher/launcher.h"

#include <regex>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream file(std::string(reinterpret_cast<const char *>(data), size));
    const std::string value = Launcher::iniValueIn(file, "Client version");

    FUZZ_CHECK(value.find('\n') == std::string::npos);
    if (!value.empty()) {
        FUZZ_CHECK(value.find_first_of(" \t:") != 0);
        const char last = value.back();
        FUZZ_CHECK(last != ' ' && last != '\t' && last != '\r');
    }

    // A version folder name is never anything but four decimal numbers: no "..", no "/", no blank.
    const bool accepted = Launcher::isVersionText(value);
    if (accepted || (value.size() <= 64 && value.find_first_not_of("0123456789.") == std::string::npos)) {
        static const std::regex versionForm("[0-9]+(\\.[0-9]+){3}");
        FUZZ_CHECK(accepted == std::regex_match(value, versionForm));
    }
    return 0;
}
