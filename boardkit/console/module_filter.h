// The optional module type argument of the pad and drill size programs: when
// it is given, only pads of modules whose type name (`filename`) equals it
// are changed.
#pragma once

#include <string>

#include "boardkit/format/board_format.h"
#include "boardkit/console/console.h"

namespace boardkit {

class ModuleFilter {
public:
    // The filter is the last argument of a run with exactly `argi`
    // arguments; with fewer or more, every module is taken. The name is cut
    // at its first blank, to at most 8 characters, and blank-filled.
    ModuleFilter(const Console& con, int argi) : used_(con.arg_count() == argi) {
        if (used_) name_ = name_argument(con.arg(argi));
    }

    bool used() const { return used_; }

    // All 8 bytes of the module's type name are compared: case and blanks count.
    bool takes(const ModuleHeader& module) const { return !used_ || same_name(module.filename(), name_); }

    // The description part that names the filter (`text` holds "%.8s"), or
    // nothing when every module is taken.
    std::string described(const char* text) const { return used_ ? format(text, name_.chars.data()) : std::string(); }

private:
    bool used_;
    NameField name_;
};

}  // namespace boardkit
