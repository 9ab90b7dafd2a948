#pragma once
// How long a test waits for what comes by itself (a game's end, a peer's
// bytes, a worker's answer, a window on the screen) before it takes it for a
// hang. Every wait ends as soon as what it waits for has come, so only a hang
// ever reaches the limit: it is far beyond what the slowest wait takes on a
// machine kept busy by other work, and four times as long on the sanitizer
// build, which runs several times slower. tests/CMakeLists.txt reads the two
// figures below for each case's own limit in CTest.
#include <chrono>

namespace fwtest {

inline constexpr int kPlainHangSeconds = 90;
inline constexpr int kSanitizerHangFactor = 4;
#if defined(FW_SANITIZE)
inline constexpr int kHangSeconds = kPlainHangSeconds * kSanitizerHangFactor;
#else
inline constexpr int kHangSeconds = kPlainHangSeconds;
#endif
inline constexpr int kHangMs = kHangSeconds * 1000;
inline constexpr std::chrono::seconds kHangLimit{kHangSeconds};

} // namespace fwtest
