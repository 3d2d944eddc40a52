#pragma once

#include <cstddef>

// Pools hand out parts of large blocks of their own, which the address checker knows only as
// whole blocks: a write past a pooled object into a free or unused part would go unseen. Under
// the checker those parts are marked poisoned, and each part is unmarked as it is handed out;
// otherwise these cost nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_CHECKS_ADDRESSES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORN_CHECKS_ADDRESSES 1
#endif

#if defined(VORN_CHECKS_ADDRESSES)
#include <sanitizer/asan_interface.h>
#endif

namespace vorn {

inline void poisonMemory([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(VORN_CHECKS_ADDRESSES)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#endif
}

inline void unpoisonMemory([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(VORN_CHECKS_ADDRESSES)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
}

// Whether the address checker takes the byte as poisoned (never without the checker).
inline bool isPoisoned([[maybe_unused]] const void* address) {
#if defined(VORN_CHECKS_ADDRESSES)
    return __asan_address_is_poisoned(address) != 0;
#else
    return false;
#endif
}

// Whether this build marks pools' free parts (tests of the marking skip without it).
inline constexpr bool kChecksAddresses =
#if defined(VORN_CHECKS_ADDRESSES)
    true;
#else
    false;
#endif

} // namespace vorn
