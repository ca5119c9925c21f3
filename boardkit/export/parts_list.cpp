/*
 * Both writers walk the groups that group_parts returns, in that order, numbering them from 1, and
 * turn each group's module indices into references through board.modules. The quantity is the
 * count of those indices, so it agrees with the references listed beside it. All text passes
 * through a TextBlocks set up over the caller's ByteWriter.
 */
#include "boardkit/export/parts_list.h"

#include <string>

#include "boardkit/export/csv_text.h"
#include "boardkit/export/gerber_job.h"
#include "boardkit/model/board_parts.h"

namespace boardkit {

namespace {
constexpr char kReferenceBreak[] = ", ";  // between the references of a row
}

void write_parts_csv(const BoardModel& board, ByteWriter& out) {
    TextBlocks t(out);
    t.text("Item,Qty,Reference(s),Value,Footprint\n");
    std::size_t item = 0;
    std::string references;
    for (const PartGroup& g : group_parts(board)) {
        references.clear();
        for (const int m : g.modules) {
            // Three modules give "C1, C2, C5" as one field; the list holds commas of its own, so
            // it is written by csv_text and not as plain text.
            if (!references.empty()) references += kReferenceBreak;
            references += module_reference(board.modules[static_cast<std::size_t>(m)]);
        }
        t.text(std::to_string(++item));
        t.put(',');
        t.text(std::to_string(g.modules.size()));
        t.put(',');
        csv_text(t, references);
        t.put(',');
        csv_text(t, g.value);
        t.put(',');
        csv_text(t, g.type);
        t.put('\n');
    }
}

void write_parts_json(const BoardModel& board, ByteWriter& out) {
    TextBlocks t(out);
    t.text("{\n  \"board\": ");
    t.text(json_quoted(board.label));
    t.text(",\n  \"parts\": [");
    std::size_t item = 0;
    for (const PartGroup& g : group_parts(board)) {
        // item still counts the rows written so far, as the next statement raises it: 0 means no
        // comma is due.
        t.text(item == 0 ? "\n" : ",\n");
        t.text("    {\"item\": " + std::to_string(++item) + ", \"quantity\": " + std::to_string(g.modules.size()) +
               ", \"references\": [");
        for (std::size_t i = 0; i < g.modules.size(); ++i) {
            if (i != 0) t.text(", ");
            t.text(json_quoted(module_reference(board.modules[static_cast<std::size_t>(g.modules[i])])));
        }
        t.text("], \"value\": " + json_quoted(g.value) + ", \"footprint\": " + json_quoted(g.type) + "}");
    }
    // Without groups the array closes where it opened, as [].
    t.text(item == 0 ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace boardkit
