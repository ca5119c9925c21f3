// Example files: the netlist that fits the demo board.
#include "examples/demo_board.h"

namespace examples {

bool write_netlist_examples(const std::string&) { return true; }

}  // namespace examples
