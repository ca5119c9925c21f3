#include "boardkit/export/fab_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "boardkit/export/gerber_job.h"
#include "boardkit/export/gerber_writer.h"
#include "boardkit/export/ipc_netlist.h"
#include "boardkit/model/name_place.h"
#include "boardkit/export/stroke_font.h"
#include "boardkit/format/output_path.h"
#include "boardkit/format/staged_folder.h"

namespace boardkit {

namespace {

constexpr int kMostCopperLayers = 16;
constexpr int kOutlineWidth = 4;  // mils: the cut's line, as thin as a viewer still shows it
constexpr char kSoftware[] = "TF.GenerationSoftware,Boardkit,boardkit,1.0";
constexpr char kSameCoordinates[] = "TF.SameCoordinates,Original";
constexpr std::string_view kComponentPad = "ComponentPad", kSmdPad = "SMDPad,CuDef", kViaPad = "ViaPad",
                           kConductor = "Conductor", kNonConductor = "NonConductor", kProfile = "Profile";

struct Position {
    int x = 0, y = 0;
    auto operator<=>(const Position&) const = default;
};

// Copper layers of the set: the header's count and every layer a track or
// text uses.
int copper_layers(const BoardModel& board) {
    int count = std::clamp(board.layers, 2, kMostCopperLayers);
    for (const ModelTrackPoint& p : board.track_points) count = std::max(count, int{p.layer});
    for (const ModelText& t : board.texts) count = std::max(count, t.layer);
    return std::min(count, kMostCopperLayers);
}

// The copper of a pad: a drilled pad that is not SMD on every layer, every
// other on the component side.
bool has_copper(const ModelPad& pad, int layer) { return pad.plated_hole() || layer == 1; }

Aperture pad_aperture(const ModelPad& p, int grow, std::string_view function) {
    const int x = std::max(p.size_x, 0) + grow, y = std::max(p.size_y, 0) + grow;
    if (p.shape == PadShape::round && p.size_x == p.size_y) return {ApertureShape::circle, x, x, function};
    if (p.shape == PadShape::round || p.shape == PadShape::obround) return {ApertureShape::obround, x, y, function};
    return {ApertureShape::rectangle, x, y, function};
}

std::string_view pad_function(const ModelPad& p) { return p.plated_hole() ? kComponentPad : kSmdPad; }

// The width of a text's box: its cells, but the last one's blank side.
int text_box_width(std::size_t characters, int size_h) {
    if (characters == 0) return 0;
    const long units = static_cast<long>(characters - 1) * kFontCell + (kFontCell - 2);
    return static_cast<int>((2 * units * size_h + kFontCell) / (2 * kFontCell));
}

// A text in the stroke font, its strokes drawn with `pen`. A `mirrored`
// one (a bottom text, as it reads from below) fills the same box as it
// would read from above, its strokes mirrored across the box, as KiCad
// and the pictures have it.
void draw_text(GerberWriter& g, std::string_view text, const TextPlace& place, const Aperture& pen, bool mirrored) {
    const int box = text_box_width(text.size(), place.size_h);
    const int turns = place.quarter_turns & 3;
    auto board_point = [&](const FontPoint& p) {
        const long x = mirrored ? box - p.x : p.x, y = p.y;  // in the text's frame
        const long tx = turns == 0 ? x : turns == 1 ? -y : turns == 2 ? -x : y;
        const long ty = turns == 0 ? y : turns == 1 ? x : turns == 2 ? -y : -x;
        return FontPoint{static_cast<int>(place.x + tx), static_cast<int>(place.y + ty)};
    };
    for_each_stroke(text, {0, 0, place.size_h, place.size_v, 0}, [&](const FontPoint* p, std::size_t n) {
        FontPoint from = board_point(p[0]);
        if (n == 1) g.draw(pen, from.x, from.y, from.x, from.y);
        for (std::size_t k = 1; k < n; ++k) {
            const FontPoint to = board_point(p[k]);
            g.draw(pen, from.x, from.y, to.x, to.y);
            from = to;
        }
    });
}

// The name of a file in the set.
struct SetFile {
    std::string extension;
    std::string function;  // X2 file function, empty: no Gerber or drill file
    std::string polarity;
};

std::string copper_function(int layer, int count) {
    if (layer == 1) return "Copper,L1,Top";
    if (layer == 2) return "Copper,L" + std::to_string(count) + ",Bot";
    return "Copper,L" + std::to_string(layer - 1) + ",Inr";
}

// Board house extensions: .GTL top, .GBL bottom, .G1 ... the inner layers.
std::string copper_extension(int layer) {
    if (layer == 1) return ".GTL";
    if (layer == 2) return ".GBL";
    return ".G" + std::to_string(layer - 2);
}

class SetWriter {
public:
    SetWriter(const BoardModel& board, const FabSetOptions& o, StagedFolder& folder, std::vector<std::string>& warnings)
        : board_(board), o_(o), folder_(folder), warnings_(warnings), layers_(copper_layers(board)) {
        if (o.holes) {
            std::vector<Position> pads;
            for (const ModelModule& m : board.modules)
                for (const ModelPad& p : m.pads) pads.push_back({p.x, p.y});
            std::sort(pads.begin(), pads.end());
            // A hole on a pad is the pad's: a drilled pad's drill sizes
            // it, and an SMD pad takes none.
            for (const SizedHole& h : *o.holes)
                if (!std::binary_search(pads.begin(), pads.end(), Position{h.x, h.y})) vias_.push_back(h);
            std::sort(vias_.begin(), vias_.end(), [](const SizedHole& a, const SizedHole& b) {
                return Position{a.x, a.y} < Position{b.x, b.y};
            });
        }
    }

    // Writes every file; false with `error` at the first that cannot be.
    bool write(std::string& error) {
        for (int layer = 1; layer <= layers_; ++layer) {
            const std::string function = copper_function(layer, layers_);
            ByteWriter* out = open(copper_extension(layer), function, "Positive", error);
            if (!out) return false;
            copper(*out, layer, function);
        }
        for (const bool top : {true, false}) {
            const std::string function = top ? "Soldermask,Top" : "Soldermask,Bot";
            ByteWriter* out = open(top ? ".GTS" : ".GBS", function, "Negative", error);
            if (!out) return false;
            mask(*out, top, function);
        }
        if (ByteWriter* out = open(".GTO", "Legend,Top", "Positive", error)) silkscreen(*out);
        else return false;
        if (ByteWriter* out = open(".GKO", "Profile,NP", "Positive", error)) outline(*out);
        else return false;
        const std::string drill_function = "Plated,1," + std::to_string(layers_) + ",PTH";
        if (ByteWriter* out = open(".DRL", drill_function, "Positive", error)) drill(*out, drill_function);
        else return false;
        if (ByteWriter* out = open(".ipc", "", "", error)) write_ipc_netlist(board_, ipc_vias(), o_.base, *out);
        else return false;
        std::vector<JobFile> listed;
        for (const auto& [path, file] : files_)
            if (!file.function.empty()) listed.push_back({o_.base + file.extension, file.function, file.polarity});
        if (ByteWriter* out = open(".gbrjob", "", "", error)) write_gerber_job(o_.base, board_size(), layers_, listed, *out);
        else return false;
        return true;
    }

    // Puts every file in place once all are written (and the zip made).
    bool commit(std::vector<std::string>& paths, std::string& error) {
        return folder_.complete(error) && (!o_.before_commit || o_.before_commit(folder_.staged(), error)) &&
               folder_.commit(paths, error);
    }

private:
    ByteWriter* open(const std::string& extension, const std::string& function, const std::string& polarity,
                     std::string& error) {
        const std::string path = o_.dir + "/" + o_.base + extension;
        for (const std::string& in : o_.inputs)
            if (same_file(path.c_str(), in.c_str())) {
                error = "output " + path + " is the input " + in;
                return nullptr;
            }
        if (error = sticky_refusal(path); !error.empty()) return nullptr;
        if (!o_.force && write_protected(path.c_str())) {
            error = path + " is write-protected (--force replaces it)";
            return nullptr;
        }
        ByteWriter* w = folder_.create(o_.base + extension, error);
        if (w) files_.push_back({path, {extension, function, polarity}});
        return w;
    }

    GerberWriter gerber(ByteWriter& out, const std::string& function, const char* polarity) {
        const std::string f = "TF.FileFunction," + function, p = std::string("TF.FilePolarity,") + polarity;
        GerberWriter g(out, o_.x2_blocks, {kSoftware, kSameCoordinates, f, p});
        g.comment("Board " + board_.label + ", " + function);
        return g;
    }

    bool on_via(int x, int y) const {
        return std::binary_search(vias_.begin(), vias_.end(), SizedHole{x, y, 0}, [](const SizedHole& a, const SizedHole& b) {
            return Position{a.x, a.y} < Position{b.x, b.y};
        });
    }

    void copper(ByteWriter& out, int layer, const std::string& function) {
        GerberWriter g = gerber(out, function, "Positive");
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (has_copper(p, layer)) g.flash(pad_aperture(p, 0, pad_function(p)), p.x, p.y);
        for (const ModelRun& r : board_.runs) {
            const std::span<const ModelTrackPoint> pts = r.points;
            if (pts.size() == 1) {
                // A dot on a via's hole is the via's pad: copper on every
                // layer the plated hole passes, as a drilled pad's.
                const bool via = on_via(pts[0].x, pts[0].y);
                if (via || pts[0].layer == layer)
                    g.flash({ApertureShape::circle, pts[0].width, pts[0].width, via ? kViaPad : kConductor}, pts[0].x, pts[0].y);
                continue;
            }
            for (std::size_t i = 1; i < pts.size(); ++i)
                if (pts[i].layer == layer)
                    g.draw({ApertureShape::circle, pts[i].width, pts[i].width, kConductor}, pts[i - 1].x, pts[i - 1].y,
                           pts[i].x, pts[i].y);
        }
        for (const ModelText& t : board_.texts) {
            if (t.layer != layer) continue;
            const int pen = stroke_width(t.size_v);
            draw_text(g, t.text, {t.x, t.y, t.size_h, t.size_v, t.orient}, {ApertureShape::circle, pen, pen, kNonConductor},
                      layer == 2);
        }
        g.finish();
    }

    void mask(ByteWriter& out, bool top, const std::string& function) {
        GerberWriter g = gerber(out, function, "Negative");
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (top || p.plated_hole()) g.flash(pad_aperture(p, o_.mask_guard, pad_function(p)), p.x, p.y);
        g.finish();
    }

    // Each module's reference, where every picture and export puts it.
    void silkscreen(ByteWriter& out) {
        GerberWriter g = gerber(out, "Legend,Top", "Positive");
        for (const ModelModule& m : board_.modules) {
            if (m.names.empty() || m.names[0].text.empty()) continue;
            const NamePlace at = place_name(m, 0);
            const std::string& text = m.names[0].text;
            const int box = text_box_width(text.size(), at.width);
            const int pen = stroke_width(at.height);
            draw_text(g, text, {at.x - box / 2, at.y - at.height / 2, at.width, at.height, 0},
                      {ApertureShape::circle, pen, pen, {}}, false);
        }
        g.finish();
    }

    // The closed polylines of the edge; an open one is no cut, and is told
    // of (the first by its number, the rest counted).
    void outline(ByteWriter& out) {
        GerberWriter g = gerber(out, "Profile,NP", "Positive");
        const Aperture pen{ApertureShape::circle, kOutlineWidth, kOutlineWidth, kProfile};
        std::size_t open = 0, first_open = 0;
        for (std::size_t e = 0; e < board_.edges.size(); ++e) {
            const std::span<const ModelEdgePoint> pts = board_.edges[e].points;
            if (!closed(pts)) {
                if (open++ == 0) first_open = e;
                continue;
            }
            for (std::size_t i = 1; i < pts.size(); ++i) g.draw(pen, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        }
        g.finish();
        if (open == 0) return;
        const std::span<const ModelEdgePoint> pts = board_.edges[first_open].points;
        char w[200];
        std::snprintf(w, sizeof w, "edge polyline %zu (%zu points, from %d,%d) is open%s: left out of the outline",
                      first_open + 1, pts.size(), pts.empty() ? 0 : pts[0].x, pts.empty() ? 0 : pts[0].y,
                      open == 1 ? "" : (", as are " + std::to_string(open - 1) + " more").c_str());
        warnings_.push_back(w);
    }

    static bool closed(std::span<const ModelEdgePoint> pts) {
        return pts.size() >= 3 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
    }

    std::optional<JobBoardSize> board_size() const {
        long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (const ModelEdge& e : board_.edges) {
            if (!closed(e.points)) continue;
            for (const ModelEdgePoint& p : e.points) {
                if (!any) x0 = x1 = p.x, y0 = y1 = p.y;
                any = true;
                x0 = std::min<long>(x0, p.x), x1 = std::max<long>(x1, p.x);
                y0 = std::min<long>(y0, p.y), y1 = std::max<long>(y1, p.y);
            }
        }
        if (!any) return std::nullopt;
        return JobBoardSize{x1 - x0, y1 - y0};
    }

    // Every plated hole: the drilled pads', then the vias', a tool a size.
    void drill(ByteWriter& out, const std::string& function) {
        struct Hole {
            long size = 0;  // tenths of a mil
            int x = 0, y = 0;
        };
        std::vector<Hole> holes;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (p.plated_hole()) holes.push_back({p.drill * 10L, p.x, p.y});
        for (const SizedHole& h : vias_) holes.push_back({std::lround(h.inches * 10000), h.x, h.y});
        std::stable_sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.size < b.size; });
        std::string head = "M48\n; DRILL file of board " + board_.label + ", written by boardkit\n" +
                           "; FORMAT={-:-/ absolute / inch / decimal}\n; #@! " + kSoftware + "\n; #@! TF.FileFunction," +
                           function + "\nFMAT,2\nINCH,LZ\n";
        std::vector<long> sizes;
        for (const Hole& h : holes)
            if (sizes.empty() || sizes.back() != h.size) sizes.push_back(h.size);
        for (std::size_t t = 0; t < sizes.size(); ++t) {
            char line[48];
            std::snprintf(line, sizeof line, "T%zuC%ld.%04ld\n", t + 1, sizes[t] / 10000, sizes[t] % 10000);
            head += line;
        }
        // A drill file without a tool is no drill file to some readers
        // (gerbv among them): a board without holes gets one that drills none.
        if (sizes.empty()) head += "; no holes on this board: the tool below drills none\nT1C0.0100\n";
        head += "%\nG90\nG05\n";
        out.write(head.data(), head.size());
        std::size_t tool = 0;
        for (std::size_t i = 0; i < holes.size(); ++i) {
            char line[48];
            char* p = line;
            if (i == 0 || holes[i].size != holes[i - 1].size) p += std::snprintf(p, 16, "T%zu\n", ++tool);
            *p++ = 'X';
            p = decimal_inches(p, holes[i].x);
            *p++ = 'Y';
            p = decimal_inches(p, holes[i].y);
            *p++ = '\n';
            out.write(line, static_cast<std::size_t>(p - line));
        }
        out.write("M30\n", 4);
    }

    // The vias the netlist lists: one-point runs standing on a via's hole.
    std::vector<IpcVia> ipc_vias() const {
        std::vector<IpcVia> vias;
        for (const ModelRun& r : board_.runs) {
            if (r.points.size() != 1) continue;
            const ModelTrackPoint& p = r.points[0];
            auto h = std::lower_bound(vias_.begin(), vias_.end(), Position{p.x, p.y},
                                      [](const SizedHole& a, const Position& b) { return Position{a.x, a.y} < b; });
            if (h == vias_.end() || h->x != p.x || h->y != p.y) continue;
            vias.push_back({p.x, p.y, p.width, static_cast<int>(std::lround(h->inches * 1000)), p.net_index});
        }
        return vias;
    }

    const BoardModel& board_;
    const FabSetOptions& o_;
    StagedFolder& folder_;
    std::vector<std::string>& warnings_;
    const int layers_;
    std::vector<SizedHole> vias_;  // the drill file's holes on no pad, by position
    std::vector<std::pair<std::string, SetFile>> files_;
};

}  // namespace

bool write_fab_set(const BoardModel& board, const FabSetOptions& options, std::vector<std::string>& files,
                   std::vector<std::string>& warnings, std::string& error) {
    StagedFolder folder;  // not committed: what the run wrote, and the folders it made, go
    if (!folder.open(options.dir, error)) return false;
    SetWriter set(board, options, folder, warnings);
    return set.write(error) && set.commit(files, error);
}

}  // namespace boardkit
