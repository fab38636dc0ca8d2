/*
 * Caps glibc's malloc arenas by the processors in the affinity mask.
 */
#include "platform/memory_arenas.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sched.h>
#endif

namespace vantro {

bool limitMemoryArenas() {
#if defined(__GLIBC__)
    int processors = 2;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the query fails, 2 stands; one allowed processor also gives 2, eight give 8.
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        processors = std::max(2, CPU_COUNT(&allowed));
    return ::mallopt(M_ARENA_MAX, processors) == 1;
#else
    return false;
#endif
}

} // namespace vantro
