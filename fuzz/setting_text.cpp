// The settings value parser against a reference written from the store's rule: the data ends at
// its first NUL or at its length; white space, an optional sign and decimal digits follow, and
// the number wraps in 32 bits. The reference takes the number apart nine digits at a time, not
// digit by digit as the driver does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/settings.h"

namespace {

uint32_t reference(const std::string& data) {
    const std::string text = data.substr(0, data.find('\0'));
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) {
        return 0;
    }
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    const std::string digits = text.substr(i, text.find_first_not_of("0123456789", i) - i);
    constexpr uint64_t kModulus = uint64_t{1} << 32;
    uint64_t value = 0;
    for (size_t at = 0; at < digits.size(); at += 9) {
        const std::string chunk = digits.substr(at, 9);
        uint64_t scale = 1;
        for (size_t k = 0; k < chunk.size(); ++k) {
            scale *= 10;
        }
        value = (value * scale + std::stoull(chunk)) % kModulus;
    }
    return static_cast<uint32_t>(negative ? (kModulus - value) % kModulus : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The driver reads at most 50 bytes, but the parser takes any length: give it all, in the
    // fuzzer's own buffer of exactly that size, so that a read past the end is caught.
    const auto* chars = reinterpret_cast<const char*>(data);
    const std::string text(chars, size);
    const auto got = static_cast<uint32_t>(vext::parseSettingText(chars, size));
    const uint32_t want = reference(text);
    if (got != want) {
        std::fprintf(stderr, "parseSettingText gave %u, the reference %u\n", got, want);
        std::abort();
    }
    return 0;
}
