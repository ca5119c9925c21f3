// A small RS-274-X writer: inches in the 2.4 format, standard apertures
// (circle, rectangle, obround) defined as they are first used, flashes and
// draws. Positions and sizes are given in mils, as the board model holds
// them; a mil is 10 units of the 2.4 format, so nothing is rounded.
//
// The X2 attributes of the file and its apertures are written either as
// real attribute blocks (%TF...*%) or as the comments that carry them for
// readers that know only X1 (G04 #@! TF...*).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "boardkit/format/file_stream.h"
#include "boardkit/photoplot/plot_number.h"

namespace boardkit {

enum class ApertureShape { circle, rectangle, obround };

struct Aperture {
    ApertureShape shape = ApertureShape::circle;
    int x = 0, y = 0;  // mils; a circle's diameter is x
    std::string_view function;  // its X2 function ("ComponentPad"), empty for none
    auto operator<=>(const Aperture&) const = default;
};

class GerberWriter {
public:
    // Writes the file's attributes (each "TF.Name,values" without the
    // leading '.') and the format blocks.
    GerberWriter(ByteWriter& out, bool x2_blocks, std::initializer_list<std::string_view> attributes);

    void comment(std::string_view text);
    // A flash of `a` at (x, y).
    void flash(const Aperture& a, int x, int y);
    // A draw with `a` from (x0, y0) to (x1, y1): a move first unless the
    // last draw ended there with the same aperture.
    void draw(const Aperture& a, int x0, int y0, int x1, int y1);
    // The end of the file (M02); the text goes to the output.
    void finish();

private:
    // The longest block a step writes at once: a point, a selection.
    static constexpr std::size_t kLongestBlock = 128;
    // Room for kLongestBlock characters at the text's end; put() says where they end.
    char* room() {
        if (used_ >= kStreamBufferSize) hand_over();
        return buffer_.get() + used_;
    }
    void put(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    void hand_over();  // a whole buffer's worth to the output, the rest kept
    void select(const Aperture& a);
    void attribute(std::string_view text);  // "TA.AperFunction,..." or "TD"
    void point(int x, int y, const char* operation);
    void text(std::string_view s);

    ByteWriter& out_;
    // The file's text is gathered here and handed to the output in blocks
    // of its buffer's size, which it writes without copying them.
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool x2_blocks_;
    std::map<Aperture, int> codes_;
    int current_ = 0;  // selected aperture code, 0 none
    Aperture current_aperture_;
    int x_ = 0, y_ = 0;  // the current point, once placed_
    bool placed_ = false;
    bool at_end_of_draw_ = false;
};

}  // namespace boardkit
