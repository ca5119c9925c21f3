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
#include "boardkit/export/ipc_netlist.h"
#include "boardkit/export/stroke_font.h"
#include "boardkit/model/board_copper.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/model/name_place.h"
#include "boardkit/photoplot/excellon.h"
#include "boardkit/photoplot/gerber_writer.h"

namespace boardkit {

namespace {

constexpr int kOutlineWidth = 4;  // mils: the cut's line, as thin as a viewer still shows it
constexpr char kSoftware[] = "TF.GenerationSoftware,Boardkit,boardkit,1.0";
constexpr char kSameCoordinates[] = "TF.SameCoordinates,Original";
constexpr std::string_view kComponentPad = "ComponentPad", kSmdPad = "SMDPad,CuDef", kViaPad = "ViaPad",
                           kConductor = "Conductor", kNonConductor = "NonConductor", kProfile = "Profile";
constexpr char kPositive[] = "Positive", kNegative[] = "Negative";
constexpr double kEmptyDrillTool = 0.010;  // inches: the tool a drill file without holes names

struct Position {
    int x = 0, y = 0;
    auto operator<=>(const Position&) const = default;
};

DrawnAperture pad_aperture(const ModelPad& p, int grow, std::string_view function) {
    const int x = std::max(p.size_x, 0) + grow, y = std::max(p.size_y, 0) + grow;
    if (p.shape == PadShape::round && p.size_x == p.size_y) return {ApertureShape::round, x, x, function};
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
void draw_text(GerberWriter& g, std::string_view text, const TextPlace& place, const DrawnAperture& pen, bool mirrored) {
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

// A hole the set drills: its size and place.
struct SetHole {
    long size = 0;  // tenths of a mil
    int x = 0, y = 0;
};

}  // namespace

std::vector<SetLayer> fab_set_layers(int copper_layers) {
    std::vector<SetLayer> layers;
    for (int layer = 1; layer <= copper_layers; ++layer) {
        const SetSide side = layer == 1 ? SetSide::top : layer == 2 ? SetSide::bottom : SetSide::inner;
        layers.push_back({copper_extension(layer), copper_function(layer, copper_layers), kPositive, side,
                          SetPainter::copper, layer});
    }
    layers.push_back({".GTS", "Soldermask,Top", kNegative, SetSide::top, SetPainter::mask});
    layers.push_back({".GBS", "Soldermask,Bot", kNegative, SetSide::bottom, SetPainter::mask});
    layers.push_back({".GTO", "Legend,Top", kPositive, SetSide::top, SetPainter::legend});
    layers.push_back({".GKO", "Profile,NP", kPositive, SetSide::whole, SetPainter::outline});
    layers.push_back({".DRL", "Plated,1," + std::to_string(copper_layers) + ",PTH", kPositive, SetSide::whole,
                      SetPainter::drill});
    layers.push_back({".ipc", "Other,IPC-D-356A", "", SetSide::whole, SetPainter::netlist});
    layers.push_back({".gbrjob", "", "", SetSide::whole, SetPainter::job});
    return layers;
}

namespace {

class SetWriter {
public:
    SetWriter(const BoardModel& board, const FabSetOptions& o, std::vector<std::string>& warnings)
        : board_(board), o_(o), warnings_(warnings), layers_(fab_set_layers(copper::board_copper_layers(board))),
          copper_count_(copper::board_copper_layers(board)), via_run_(board.runs.size(), false) {
        if (!o.holes) return;
        vias_ = find_vias(board, *o.holes);
        for (const Via& v : vias_) via_run_[static_cast<std::size_t>(v.run)] = true;
        // A hole of the drill file on no pad and under no via is drilled
        // all the same; one on a pad is the pad's (a drilled pad's drill
        // sizes it, and an SMD pad takes none).
        std::vector<Position> taken;
        for (const ModelModule& m : board.modules)
            for (const ModelPad& p : m.pads) taken.push_back({p.x, p.y});
        for (const Via& v : vias_) taken.push_back({v.hole.x, v.hole.y});
        std::sort(taken.begin(), taken.end());
        for (const SizedHole& h : *o.holes)
            if (h.inches > 0 && !std::binary_search(taken.begin(), taken.end(), Position{h.x, h.y})) loose_.push_back(h);
    }

    // Writes every file; false with `error` at the first that cannot be.
    bool write(std::string& error) {
        for (const SetLayer& layer : layers_) {
            ByteWriter* out = open(layer.extension, layer.function, layer.polarity, error);
            if (!out) return false;
            paint(layer, *out);
        }
        return true;
    }

    // Puts every file in place once all are written.
    bool commit(std::vector<std::string>& paths, std::string& error) {
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            writers_[i]->flush();
            if (writers_[i]->lost_data()) {
                error = "cannot write " + files_[i];
                return false;
            }
        }
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            if (!writers_[i]->commit()) {
                error = "cannot write " + files_[i];
                return false;
            }
            paths.push_back(files_[i]);
        }
        return true;
    }

private:
    ByteWriter* open(const std::string& extension, const std::string& function, const std::string& polarity,
                     std::string& error) {
        (void)function, (void)polarity;  // the table says them; the job file lists them from it
        const std::string path = o_.dir + "/" + o_.base + extension;
        for (const std::string& in : o_.inputs)
            if (same_file(path.c_str(), in.c_str())) {
                error = "output " + path + " is the input " + in;
                return nullptr;
            }
        if (!o_.force && write_protected(path.c_str())) {
            error = path + " is write-protected (--force replaces it)";
            return nullptr;
        }
        std::unique_ptr<ByteWriter> w = ByteWriter::create(path.c_str());
        if (!w) {
            error = "cannot create " + path;
            return nullptr;
        }
        files_.push_back(path);
        writers_.push_back(std::move(w));
        return writers_.back().get();
    }

    void paint(const SetLayer& layer, ByteWriter& out) {
        switch (layer.painter) {
            case SetPainter::copper: return copper(out, layer);
            case SetPainter::mask: return mask(out, layer);
            case SetPainter::legend: return silkscreen(out, layer);
            case SetPainter::outline: return outline(out, layer);
            case SetPainter::drill: return drill(out, layer);
            case SetPainter::netlist: return write_ipc_netlist(board_, ipc_vias(), o_.base, out);
            case SetPainter::job: return job(out);
        }
    }

    GerberWriter gerber(ByteWriter& out, const SetLayer& layer) {
        const std::string f = "TF.FileFunction," + layer.function, p = "TF.FilePolarity," + layer.polarity;
        return GerberWriter(out, o_.x2_blocks, {kSoftware, kSameCoordinates, f, p},
                            "Board " + board_.label + ", " + layer.function);
    }

    void copper(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        const int n = layer.layer;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (copper::pad_on_layer(p, n)) g.flash(pad_aperture(p, 0, pad_function(p)), p.x, p.y);
        for (std::size_t r = 0; r < board_.runs.size(); ++r) {
            const std::span<const ModelTrackPoint> pts = board_.runs[r].points;
            if (pts.size() == 1) {
                // A via's dot is its pad: copper on every layer the plated
                // hole passes, as a drilled pad's.
                const bool via = via_run_[r];
                if (via || pts[0].layer == n)
                    g.flash({ApertureShape::round, pts[0].width, pts[0].width, via ? kViaPad : kConductor}, pts[0].x,
                            pts[0].y);
                continue;
            }
            for (std::size_t i = 1; i < pts.size(); ++i)
                if (pts[i].layer == n)
                    g.draw({ApertureShape::round, pts[i].width, pts[i].width, kConductor}, pts[i - 1].x, pts[i - 1].y,
                           pts[i].x, pts[i].y);
        }
        for (const ModelText& t : board_.texts) {
            if (t.layer != n) continue;
            const int pen = stroke_width(t.size_v);
            draw_text(g, t.text, {t.x, t.y, t.size_h, t.size_v, t.orient}, {ApertureShape::round, pen, pen, kNonConductor},
                      n == 2);
        }
        g.finish();
    }

    void mask(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        const bool top = layer.side == SetSide::top;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (top || p.plated_hole()) g.flash(pad_aperture(p, o_.mask_guard, pad_function(p)), p.x, p.y);
        g.finish();
    }

    // Each module's reference, where every picture and export puts it.
    void silkscreen(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        for (const ModelModule& m : board_.modules) {
            if (m.names.empty() || m.names[0].text.empty()) continue;
            const NamePlace at = place_name(m, 0);
            const std::string& text = m.names[0].text;
            const int box = text_box_width(text.size(), at.width);
            const int pen = stroke_width(at.height);
            draw_text(g, text, {at.x - box / 2, at.y - at.height / 2, at.width, at.height, 0},
                      {ApertureShape::round, pen, pen, {}}, false);
        }
        g.finish();
    }

    // The closed polylines of the edge; an open one is no cut, and is told
    // of (the first by its number, the rest counted).
    void outline(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        const DrawnAperture pen{ApertureShape::round, kOutlineWidth, kOutlineWidth, kProfile};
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

    // Every plated hole: the drilled pads', the vias', then the drill
    // file's others, a tool a size.
    void drill(ByteWriter& out, const SetLayer& layer) {
        std::vector<SetHole> holes;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (p.plated_hole()) holes.push_back({p.drill * 10L, p.x, p.y});
        for (const Via& v : vias_) holes.push_back({std::lround(v.hole.inches * 10000), v.hole.x, v.hole.y});
        for (const SizedHole& h : loose_) holes.push_back({std::lround(h.inches * 10000), h.x, h.y});
        std::stable_sort(holes.begin(), holes.end(), [](const SetHole& a, const SetHole& b) { return a.size < b.size; });
        std::vector<ExcellonTool> tools;
        for (const SetHole& h : holes)
            if (tools.empty() || std::lround(tools.back().inches * 10000) != h.size)
                tools.push_back({static_cast<unsigned>(tools.size() + 1), static_cast<double>(h.size) / 10000, {}});
        std::vector<std::string> comments = {"DRILL file of board " + gerber_string(board_.label, false) + ", written by boardkit",
                                             "FORMAT={-:-/ absolute / inch / decimal}", std::string("#@! ") + kSoftware,
                                             "#@! TF.FileFunction," + layer.function, "#@! TF.FilePolarity," + layer.polarity};
        // A drill file without a tool is no drill file to some readers
        // (gerbv among them): a board without holes gets one that drills none.
        if (tools.empty()) {
            comments.push_back("no holes on this board: the tool below drills none");
            tools.push_back({1, kEmptyDrillTool, {}});
        }
        const std::string head = excellon_head(comments, tools);
        out.write(head.data(), head.size());
        std::size_t tool = 0;
        for (std::size_t i = 0; i < holes.size(); ++i) {
            char line[16 + kLongestExcellonHole];
            char* p = line;
            if (i == 0 || holes[i].size != holes[i - 1].size) {
                const std::string t = excellon_tool(static_cast<unsigned>(++tool)) + "\n";
                p = std::copy(t.begin(), t.end(), p);
            }
            p = excellon_hole(p, holes[i].x, holes[i].y);
            out.write(line, static_cast<std::size_t>(p - line));
        }
        out.write(kExcellonEnd, sizeof kExcellonEnd - 1);
    }

    // The vias the netlist lists.
    std::vector<IpcVia> ipc_vias() const {
        std::vector<IpcVia> vias;
        for (const Via& v : vias_) {
            const ModelTrackPoint& p = board_.runs[static_cast<std::size_t>(v.run)].points[0];
            vias.push_back({p.x, p.y, p.width, static_cast<int>(std::lround(v.hole.inches * 1000)), p.net_index});
        }
        return vias;
    }

    void job(ByteWriter& out) {
        std::vector<JobFile> listed;
        for (const SetLayer& l : layers_)
            if (!l.function.empty()) listed.push_back({o_.base + l.extension, l.function, l.polarity});
        write_gerber_job(o_.base, board_size(), copper_count_, listed, out);
    }

    const BoardModel& board_;
    const FabSetOptions& o_;
    std::vector<std::string>& warnings_;
    const std::vector<SetLayer> layers_;
    const int copper_count_;
    std::vector<Via> vias_;           // the board's vias, in run order
    std::vector<bool> via_run_;       // by run: a via's dot
    std::vector<SizedHole> loose_;    // the drill file's holes on no pad and under no via
    std::vector<std::string> files_;  // the paths opened
    std::vector<std::unique_ptr<ByteWriter>> writers_;
};

// Makes `dir` and its missing parents; `made` gets those made, deepest last.
bool make_folder(const std::string& dir, std::vector<std::string>& made, std::string& error) {
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = part + " is not a folder";
                return false;
            }
            continue;
        }
        if (mkdir(part.c_str(), 0777) != 0) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        made.push_back(part);
    }
    return true;
}

}  // namespace

bool write_fab_set(const BoardModel& board, const FabSetOptions& options, std::vector<std::string>& files,
                   std::vector<std::string>& warnings, std::string& error) {
    std::vector<std::string> made;
    if (!make_folder(options.dir, made, error)) return false;
    bool done = false;
    {
        SetWriter set(board, options, warnings);
        done = set.write(error) && set.commit(files, error);
    }  // the files not committed are thrown away here
    if (!done)
        for (auto d = made.rbegin(); d != made.rend(); ++d) rmdir(d->c_str());
    return done;
}

}  // namespace boardkit
