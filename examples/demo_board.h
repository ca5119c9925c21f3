// The demo board of the README: an inverter (U1), its decoupling capacitor
// (C1), a pull-up (R1), a connector (J1) and a test point (TP1) on the nets
// VCC, GND, CLK and OUT, with tracks on both layers, a ground zone, free
// texts and a board edge.
#pragma once

#include <string>

#include "tests/support/board_builder.h"

namespace examples {

fixture::Board demo_board();

// A through-hole pad drilled 35 mils, `size` mils square, on `net`.
fixture::Pad pad(const char* name, const char* net, int x, int y, std::uint8_t shape = 1, std::uint16_t size = 60);
// A module with four outline records, its reference and its value.
fixture::Module module(const char* timestamp, const char* type, const char* ref, const char* value, int x, int y);

// Writes bytes or text to a file; false when that fails.
bool write_file(const std::string& path, const fixture::Bytes& bytes);
bool write_file(const std::string& path, const std::string& text);

// The example files of each topic, written into `dir`; false on a failure.
bool write_board_examples(const std::string& dir);
bool write_route_examples(const std::string& dir);
bool write_netlist_examples(const std::string& dir);
bool write_photoplot_examples(const std::string& dir);

}  // namespace examples
