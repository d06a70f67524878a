// Feeds damaged configuration files to the reader; whatever it accepts must
// build back into a file that it accepts again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_file.h"
#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settings_defaults(false);
    if (conf_parse(data, size) == CONF_OK) {
        std::string again = conf_build();
        if (conf_parse(reinterpret_cast<const uint8_t*>(again.data()), again.size()) != CONF_OK)
            std::abort();
        if (conf_build() != again) std::abort();
    }
    return 0;
}
