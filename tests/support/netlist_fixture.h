// An OrCAD netlist as the schematic tools write it, in DOS text: a header
// comment, one component line with a pin line each, the closing parenthesis.
#pragma once

#include <string>
#include <vector>

namespace fixture {

struct Component {
    std::string timestamp, module, reference, value;
};

inline std::string netlist(const std::vector<Component>& components) {
    std::string s = "( { OrCAD/SDT PCB netlist }\r\n";
    for (const Component& c : components)
        s += " ( " + c.timestamp + " " + c.module + " " + c.reference + " " + c.value + "\r\n  ( 1 GND )\r\n )\r\n";
    return s + ")\r\n";
}

}  // namespace fixture
