// Where a second thread of a run is placed.
#pragma once

#include <sched.h>

namespace boardkit {

// The processors a thread the run hands work to may take: the run's own
// but the one it is on now. Started or woken there, the thread waits until
// the run gives the processor up (the system here queues a new or woken
// thread on its starter's processor), which a busy run seldom does. False,
// `allowed` untouched, when there is no other processor to give it.
bool processors_but_this_one(cpu_set_t& allowed);

}  // namespace boardkit
