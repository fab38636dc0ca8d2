// Leaves the allocations made in a scope out of LeakSanitizer's report at exit.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VANTRO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTRO_LEAK_CHECKED 1
#endif
#endif

#ifdef VANTRO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace vantro::test {

// For what a test leaves on purpose, such as the frames of a request dropped with its store, which
// stay suspended for good.
class LeakCheckOff {
public:
    LeakCheckOff() {
#ifdef VANTRO_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~LeakCheckOff() {
#ifdef VANTRO_LEAK_CHECKED
        __lsan_enable();
#endif
    }
    LeakCheckOff(const LeakCheckOff &) = delete;
    LeakCheckOff &operator=(const LeakCheckOff &) = delete;
};

} // namespace vantro::test

#undef VANTRO_LEAK_CHECKED
