// A run that cannot go on, with the whole message the command shows for
// it: what a command throws to end its run, what a parked body throws when
// its scratch file fails (wherever that happens, the run is over), and what
// a reader deep in a file throws to stop at its first fault before its
// entry point answers it as an error (see diagnostics.h).
#pragma once

#include <stdexcept>
#include <string>

#include "boardkit/format/diagnostics.h"

namespace boardkit {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace boardkit
