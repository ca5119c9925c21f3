// RS-274-X as Boardkit writes it, for every plot it makes: the fold of a
// CAD plot and its aperture list, and the fabrication set drawn from the
// board. The pieces they share are here: the format blocks, an aperture's
// definition, an X2 attribute and a board's text made safe for a Gerber
// string. GerberWriter draws a whole plot from board items: inches in the
// 2.4 format, standard apertures defined as they are first used, flashes
// and draws, positions and sizes in mils as the board model holds them (a
// mil is 10 units of the 2.4 format, so nothing is rounded).
//
// The X2 attributes of a file and its apertures are written either as real
// attribute blocks (%TF...*%) or as the comments that carry them for
// readers that know only X1 (G04 #@! TF...*).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "boardkit/format/file_stream.h"
#include "boardkit/format/text_blocks.h"
#include "boardkit/photoplot/aperture_list.h"

namespace boardkit {

// A board's text (its label, a reference) as it may stand in a G04 comment
// or, with `field`, in an X2 attribute's field: the bytes that end a block
// or a parameter (*, %), the escape's own backslash, control bytes, bytes
// from 0x7F up and in a field its separator (,) as the format's \uXXXX
// escapes.
std::string gerber_string(std::string_view text, bool field);

// The format and unit blocks: absolute coordinates in inches with
// `integer_digits` and `decimals` digits ("%FSLAX23Y23*%\n%MOIN*%\n").
std::string gerber_format(int integer_digits, int decimals);

// "%ADD<code>C,<x>*%" for a round aperture, R or O with "<x>X<y>" for a
// rectangle or an obround, the sizes as given.
std::string aperture_definition(unsigned code, ApertureShape shape, std::string_view x, std::string_view y);

// `attribute` ("TF.FileFunction,Copper,L1,Top") as a block or as a comment.
std::string gerber_attribute(std::string_view attribute, bool block);

// An aperture of a drawn plot: its shape, sizes in mils (a round one's
// diameter is x) and its X2 function ("ComponentPad"), empty for none.
struct DrawnAperture {
    ApertureShape shape = ApertureShape::round;
    int x = 0, y = 0;
    std::string_view function;
    auto operator<=>(const DrawnAperture&) const = default;
};

class GerberWriter {
public:
    // Writes the file's attributes (each "TF.Name,values" without the
    // leading '.'), the format blocks and `title` as a comment.
    GerberWriter(ByteWriter& out, bool x2_blocks, std::initializer_list<std::string_view> attributes,
                 std::string_view title);

    void comment(std::string_view text);  // the text escaped
    // A flash of `a` at (x, y).
    void flash(const DrawnAperture& a, int x, int y);
    // A draw with `a` from (x0, y0) to (x1, y1): a move first unless the
    // last draw ended there with the same aperture.
    void draw(const DrawnAperture& a, int x0, int y0, int x1, int y1);
    // What follows clears (%LPC) what came before, or again darkens (%LPD).
    void clear(bool clearing);
    // The end of the file (M02); the text goes to the output.
    void finish();

private:
    void select(const DrawnAperture& a);
    [[gnu::noinline]] void select_another(const DrawnAperture& a);
    void attribute(std::string_view text);  // "TA.AperFunction,..." or "TD"
    void point(int x, int y, const char* operation);

    TextBlocks out_;
    bool x2_blocks_;
    std::map<DrawnAperture, int> codes_;
    int current_ = 0;  // selected aperture code, 0 none
    DrawnAperture current_aperture_;
    int x_ = 0, y_ = 0;  // the current point, once placed_
    bool placed_ = false;
    bool at_end_of_draw_ = false;
};

}  // namespace boardkit
