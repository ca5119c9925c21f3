// ULMAS: copies a board unchanged and appends every record of a route file
// (from ZEMTA) behind its last track point, then corrects `track_count`.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Route Import Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: ULMAS <InFile> <OutFile> <RouteFile>\n"
    " <InFile>    An OrCAD/PCB board file\n"
    " <OutFile>   The modified PCB board file, with the new routes added\n"
    " <RouteFile> File containing the routes to be added (from ZEMTA)\n";
constexpr FileTexts kRouteFileTexts{"ERROR: Cannot open ROUTEFILE [%s]\n", "Unable to close ROUTEFILE...\n"};
constexpr Ending kEnding{.report = CodeReport::none, .final_text = "Done.\n", .walk = {kNotABoard, 1, 1}};
constexpr char kAdding[] = "\n\nAdding routes to end of file... ";
constexpr char kAdded[] = "\n%d points added.\n";
constexpr char kTooMany[] = "\nERROR: The board would hold more than 65535 track points.";
constexpr int kTooManyResult = 8;
constexpr std::uint32_t kMaxTracks = 65535;  // `track_count` is a 16-bit word

class RouteImport : public SectionWalk {
public:
    RouteImport(ByteReader& in, ByteWriter& output, ByteReader& routes)
        : SectionWalk(in, output, kEnding.walk), routes_(routes) {}

private:
    // A route file whose length can be told is refused before anything is
    // written when its records would not fit; one read from a pipe is
    // checked as it comes (on_end).
    int on_header_read(const BoardHeader& h) override {
        const long long length = routes_.length();
        if (length < 0) return 0;
        if (h.track_count() + static_cast<unsigned long long>(length) / TrackRecord::size > kMaxTracks) {
            screen().text(kTooMany);
            return kTooManyResult;
        }
        return 0;
    }

    int on_end() override {
        screen().text(kAdding);
        const std::uint32_t room = kMaxTracks - header().track_count();
        std::uint32_t added = 0;
        TrackRecord track;
        int result = 0;
        // A final remainder shorter than a record is dropped.
        while (routes_.read(track.data(), track.size)) {
            if (added == room) {
                screen().text(kTooMany);
                result = kTooManyResult;
                break;
            }
            output_.write(track.data(), track.size);
            screen().ch('*');
            ++added;
        }
        patch_track_count(output_, static_cast<std::uint16_t>(header().track_count() + added));
        if (result == 0) screen().format(kAdded, static_cast<int>(added));
        return result;
    }

    ByteReader& routes_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    ByteReader& in = con.open_records(1);
    con.input_opened_later(3);
    ByteWriter& output = con.create_records(2);
    ByteReader& routes = con.open_records(3, kRouteFileTexts);
    con.working();
    con.finish(con.walk(RouteImport(in, output, routes)));
}
