// Writes the example files into the folder given as argument:
//   make_examples examples
#include <cstdio>

#include "examples/demo_board.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: make_examples <Folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = examples::write_board_examples(dir) && examples::write_route_examples(dir) &&
              examples::write_netlist_examples(dir) && examples::write_photoplot_examples(dir);
    if (!ok) std::printf("Cannot write the examples into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
