/*
 * Takes the calling thread's affinity mask and removes its current processor.
 */
#include "boardkit/format/thread_place.h"

namespace boardkit {

bool processors_but_this_one(cpu_set_t& allowed) {
#ifdef __linux__
    cpu_set_t mine;
    const int here = sched_getcpu();
    // With one processor allowed, clearing it would leave an empty mask.
    if (here < 0 || sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < 2) return false;
    CPU_CLR(here, &mine);
    allowed = mine;
    return true;
#else
    (void)allowed;
    return false;
#endif
}

}  // namespace boardkit
