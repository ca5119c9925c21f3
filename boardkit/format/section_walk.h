// The section walk: a board streamed record by record from input to output,
// with change points where a program looks at or changes a record before it
// is written. The walk owns reading, checking and writing; a program
// overrides only the change points it needs.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "boardkit/format/board_format.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

inline constexpr char kNotABoard[] = "ERROR: Not an OrCAD/PCB v2.0x file.";
inline constexpr char kNotAModule[] = "ERROR: Not an OrCAD/PCB module.";
inline constexpr char kCorrupt[] = "\nERROR: PCB file is corrupt.";

// Result of a walk that met a board ending inside an announced record, or a
// module block or text running past its section's end.
inline constexpr int kCorruptResult = 9;

// What stops a walk on a bad board: a header that is no board's, a module
// block without its mark, or a corrupt board (a record cut short by the end
// of the file, a module block or text running past its section's end). The
// walk tells which; the program's frame shows its text.
enum class WalkError { none, not_a_board, not_a_module, corrupt };

// A program's reaction to a bad file: its message and results.
struct WalkRules {
    const char* bad_header = kNotABoard;
    int bad_header_result = 1;
    int bad_module_result = 2;
};

enum class Section { modules, texts, edges, tracks };

class SectionWalk {
public:
    SectionWalk(ByteReader& in, ByteWriter& output, WalkRules rules = {});
    virtual ~SectionWalk();

    // The whole walk: header, the four sections, the end step. Answers 0 or
    // the first error's result; on an error the walk stops there (and the
    // frame does not put such an output in place).
    int run();

    // The steps of run(), for a program that interleaves two walks.
    int read_header();  // reads and checks, writes nothing
    void write_header();  // header change point, then the 48 bytes
    int walk_modules();
    int walk_texts();
    int walk_edges();
    int walk_tracks();

    BoardHeader& header() { return header_; }
    const SectionEnds& ends() const { return ends_; }
    // Input position at which the record just read began.
    std::uint32_t record_position() const { return record_position_; }
    // Why the walk stopped on a bad board, none when it did not.
    WalkError error() const { return error_; }
    // The message of that error, by the walk's rules; empty when there is none.
    const char* error_text() const;

protected:
    // After the header has been read and checked, before anything is
    // written; a non-zero answer stops the walk with that result (a program
    // that must refuse the board as a whole, leaving the output empty).
    virtual int on_header_read(const BoardHeader&) { return 0; }
    // Change points; each gets the record image before it is written.
    virtual void on_header(BoardHeader&) {}
    // Before the first record of a section; a non-zero answer stops the walk
    // with that result.
    virtual int on_section(Section) { return 0; }
    // After the last record of a complete section (the counts a program
    // shows for it); a non-zero answer stops the walk with that result.
    virtual int on_section_end(Section) { return 0; }
    virtual void on_module(ModuleHeader&, const BlockCounts&) {}
    virtual void on_outline(OutlineRecord&) {}
    // `number` counts from 1; the module header is not written yet and may
    // still be changed.
    virtual void on_name(NameRecord&, int /*number*/, ModuleHeader&) {}
    virtual void on_pad(PadRecord&, NetId, const ModuleHeader&) {}
    virtual void on_module_end(const ModuleHeader&) {}
    virtual void on_text(TextRecord&, std::uint8_t* /*chars*/) {}
    virtual void on_edge(EdgeRecord&) {}
    // Answer false to keep the record out of the output (it is moved elsewhere).
    virtual bool on_track(TrackRecord&) { return true; }
    // After the track section: records to append, the header patch.
    virtual int on_end() { return 0; }
    // Stops the walk on a corrupt board: answers kCorruptResult.
    int corrupt();

    ByteReader& in_;
    ByteWriter& output_;

private:
    int walk_module();

    WalkRules rules_;
    BoardHeader header_;
    SectionEnds ends_;
    std::uint32_t record_position_ = 0;
    WalkError error_ = WalkError::none;
    std::unique_ptr<std::uint8_t[]> block_;  // one module block, read whole
};

// The NetIds of the pads of a net. Holds every NetId a board can have;
// membership is exact and O(1); 0 is never a member.
class NetIdList {
public:
    void add(NetId id);
    bool contains(NetId id) const { return id != 0 && members_.test(id); }
    std::size_t count() const { return count_; }
    // The first and second NetId added, 0 when there is none.
    NetId first() const { return first_; }
    NetId second() const { return second_; }

private:
    std::bitset<65536> members_;
    std::size_t count_ = 0;
    NetId first_ = 0, second_ = 0;
};

// Rewrites `track_count` in an output whose records have all been written.
void patch_track_count(ByteWriter& output, std::uint16_t track_count);

}  // namespace boardkit
