// The reading of a setting's decimal text, which the trace's level shares, and vextctl too.
#include <cctype>

#include "driver/settings.h"

namespace vext {

int32_t parseSettingText(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && text[i] != '\0' && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        ++i;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);
}

}  // namespace vext
