// The exports' text buffer lives with the streams it writes to, so that the
// photoplot writers share it; the exports include it from here.
#pragma once

#include "boardkit/format/text_blocks.h"
