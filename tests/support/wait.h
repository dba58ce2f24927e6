// Bounded waits for tests, with limits that grow under the sanitizers.
//
// Thread safety: pure functions.
#pragma once

#include <chrono>
#include <functional>

namespace qv::test {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// How much slower a build runs than the plain one (time limits only).
constexpr double kSlowdown = kThreadSanitizer ? 4.0 : kAddressSanitizer ? 2.0 : 1.0;

using Clock = std::chrono::steady_clock;

// `seconds` of the plain build, scaled for the sanitizers.
Clock::duration Limit(double seconds);

// Polls `done` every few milliseconds until it is true or `seconds` (scaled)
// have passed; its last answer.
bool WaitUntil(const std::function<bool()>& done, double seconds);

}  // namespace qv::test
