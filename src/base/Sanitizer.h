// Whether this build is checked by AddressSanitizer. GCC says so with
// __SANITIZE_ADDRESS__; clang (the fuzz build) only through __has_feature.
// Code that keeps memory of its own (caches, pools, mappings) gives it to the
// sanitizer's checks where FW_ADDRESS_SANITIZER is 1.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef FW_ADDRESS_SANITIZER
#define FW_ADDRESS_SANITIZER 0
#endif
