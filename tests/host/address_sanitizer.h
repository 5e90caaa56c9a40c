// VEXT_ADDRESS_SANITIZER: this build runs under AddressSanitizer, whichever compiler made it (g++
// says so by a macro of its own, clang by a feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VEXT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXT_ADDRESS_SANITIZER 1
#endif
#endif
