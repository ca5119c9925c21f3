// Example files: the second example board and the route file.
#include "examples/demo_board.h"

namespace examples {

bool write_route_examples(const std::string&) { return true; }

}  // namespace examples
