#include "boardkit/export/fab_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <tuple>

#include "boardkit/export/assembly_drawing.h"
#include "boardkit/export/drill_map.h"
#include "boardkit/export/fab_checks.h"
#include "boardkit/export/fab_geometry.h"
#include "boardkit/export/gerber_job.h"
#include "boardkit/export/ipc_netlist.h"
#include "boardkit/export/pad_aperture.h"
#include "boardkit/export/parts_list.h"
#include "boardkit/export/paste_layer.h"
#include "boardkit/export/placement.h"
#include "boardkit/export/set_readme.h"
#include "boardkit/export/stroke_font.h"
#include "boardkit/format/output_path.h"
#include "boardkit/format/staged_folder.h"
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
// The board file names neither a revision nor a finish: the job file says
// so in the words board houses' forms take.
constexpr char kRevision[] = "rev?", kFinish[] = "None";

// Ordered by x, then y. The sorts and binary searches over pads and vias compare through it and so
// share one order.
struct Position {
    int x = 0, y = 0;
    auto operator<=>(const Position&) const = default;
};

std::string_view pad_function(const ModelPad& p) { return p.plated_hole() ? kComponentPad : kSmdPad; }

void draw_text(GerberWriter& g, std::string_view text, const TextPlace& place, const DrawnAperture& pen, bool mirrored) {
    TextPlace drawn = place;
    drawn.mirrored = mirrored;
    for_each_text_segment(text, drawn, [&](int x0, int y0, int x1, int y1) { g.draw(pen, x0, y0, x1, y1); });
}

// The model numbers the bottom 2, while X2 counts from the top down, so the bottom takes the
// highest number and the inner layers move up by one. With 4 layers, 1, 2, 3, 4 become L1, L4, L2,
// L3.
std::string copper_function(int layer, int count) {
    if (layer == 1) return "Copper,L1,Top";
    if (layer == 2) return "Copper,L" + std::to_string(count) + ",Bot";
    return "Copper,L" + std::to_string(layer - 1) + ",Inr";
}

// Board house extensions: .GTL top, .GBL bottom, .G1 ... the inner layers.
std::string copper_extension(int layer) {
    if (layer == 1) return ".GTL";
    if (layer == 2) return ".GBL";
    // Layer 3, the first inner one, gives .G1, although its X2 name is L2.
    return ".G" + std::to_string(layer - 2);
}

// What a hole of the set is for; its tool says so.
enum class HoleUse { component, via, other };

// A hole the set drills: its size, its use and its place.
struct SetHole {
    long size = 0;  // tenths of a mil
    HoleUse use = HoleUse::component;
    int x = 0, y = 0;
};

std::string tool_function(bool plated, HoleUse use) {
    if (plated) return use == HoleUse::via ? "Plated,PTH,ViaDrill" : "Plated,PTH,ComponentDrill";
    return use == HoleUse::other ? "NonPlated,NPTH,OtherDrill" : "NonPlated,NPTH,ComponentDrill";
}

// A GUID from the board's content, so that a set made again from the same
// board names the same project: two 64-bit multiply-and-xor sums of the
// board's items (a word at a time: a board holds a million bytes of
// them), as an RFC 9562 version 8 (own-made) UUID.
class ContentGuid {
public:
    void add(long v) {
        const auto u = static_cast<std::uint64_t>(v);
        a_ = (a_ ^ u) * 0x100000001b3ULL;
        b_ = ((b_ ^ u) * 0x9E3779B97F4A7C15ULL) ^ (b_ >> 29);
    }
    void add(std::string_view s) {
        add(static_cast<long>(s.size()));
        for (const char c : s) add(static_cast<unsigned char>(c));
    }
    std::string text() const {
        const std::uint64_t hi = (a_ & ~0xF000ULL) | 0x8000ULL, lo = (b_ & ~(3ULL << 62)) | (2ULL << 62);
        char s[40];
        std::snprintf(s, sizeof s, "%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(hi >> 32),
                      static_cast<unsigned long long>((hi >> 16) & 0xFFFF), static_cast<unsigned long long>(hi & 0xFFFF),
                      static_cast<unsigned long long>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
        return s;
    }

private:
    std::uint64_t a_ = 0xcbf29ce484222325ULL, b_ = 0x84222325cbf29ce4ULL;
};

std::string board_guid(const BoardModel& board) {
    ContentGuid g;
    g.add(board.label);
    g.add(board.layers);
    for (const ModelModule& m : board.modules) {
        g.add(m.x), g.add(m.y), g.add(m.type);
        for (const ModelName& n : m.names) g.add(n.text);
        for (const ModelPad& p : m.pads) {
            g.add(p.name), g.add(p.net), g.add(p.x), g.add(p.y);
            g.add(p.size_x), g.add(p.size_y), g.add(p.drill), g.add(p.shape_code);
        }
    }
    for (const ModelTrackPoint& p : board.track_points) g.add(p.x), g.add(p.y), g.add(p.layer), g.add(p.width);
    for (const ModelEdgePoint& p : board.edge_points) g.add(p.x), g.add(p.y);
    for (const ModelText& t : board.texts) g.add(t.text), g.add(t.x), g.add(t.y);
    return g.text();
}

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
    layers.push_back({".GTP", "Paste,Top", kPositive, SetSide::top, SetPainter::paste});
    layers.push_back({".GBP", "Paste,Bot", kPositive, SetSide::bottom, SetPainter::paste});
    const std::string span = "1," + std::to_string(copper_layers);
    layers.push_back({"-PTH.drl", "Plated," + span + ",PTH", kPositive, SetSide::whole, SetPainter::plated_drill});
    layers.push_back({"-NPTH.drl", "NonPlated," + span + ",NPTH", kPositive, SetSide::whole, SetPainter::unplated_drill});
    layers.push_back({".ipc", "Other,IPC-D-356A", "", SetSide::whole, SetPainter::netlist});
    layers.push_back({kPartsCsvEnding, "Other,Parts list CSV", "", SetSide::whole, SetPainter::parts_csv});
    layers.push_back({kPartsJsonEnding, "Other,Parts list JSON", "", SetSide::whole, SetPainter::parts_json});
    layers.push_back({kPlacementEnding, "Other,Placement CSV", "", SetSide::top, SetPainter::placement});
    layers.push_back({kDrillMapEnding, "Drillmap", "", SetSide::whole, SetPainter::drill_map});
    layers.push_back({kAssemblyDrawingEnding, "AssemblyDrawing,Top", "", SetSide::top, SetPainter::assembly_drawing});
    layers.push_back({kReadmeEnding, "Other,Readme", "", SetSide::whole, SetPainter::readme});
    layers.push_back({".gbrjob", "", "", SetSide::whole, SetPainter::job});
    return layers;
}

namespace {

class SetWriter {
public:
    SetWriter(const BoardModel& board, const FabSetOptions& o, const Extent& cut, StagedFolder& folder,
              std::vector<std::string>& warnings)
        : board_(board), o_(o), folder_(folder), warnings_(warnings),
          layers_(fab_set_layers(copper::board_copper_layers(board))), copper_count_(copper::board_copper_layers(board)),
          guid_(board_guid(board)), project_(project_attribute()), via_run_(board.runs.size(), false), cut_(cut) {
        for (const std::string& in : o.inputs) {
            struct stat st {};
            inputs_.push_back(input_status(in.c_str(), st) ? std::optional<struct stat>(st) : std::nullopt);
        }
        if (o.holes) {
            vias_ = o.holes->vias;
            for (const Via& v : vias_) via_run_[static_cast<std::size_t>(v.run)] = true;
        }
        gather_holes();
        for (const std::string& q : fab_queries(board, vias_, cut)) warnings_.push_back(q);
    }

    // Writes every file; false with `error` at the first that cannot be.
    bool write(std::string& error) {
        for (const SetLayer& layer : layers_) {
            ByteWriter* out = open(layer.extension, error);
            if (!out) return false;
            paint(layer, *out);
        }
        return true;
    }

    // Puts every file in place once all are written (and the zip made).
    bool commit(std::vector<std::string>& paths, std::string& error) {
        if (const Expected<void> completed = folder_.complete(); !completed) {
            error = completed.error().message();
            return false;
        }
        if (o_.before_commit)
            if (const Expected<void> ready = o_.before_commit(folder_.staged()); !ready) {
                error = ready.error().message();
                return false;
            }
        Expected<std::vector<std::string>> placed = folder_.commit();
        if (!placed) error = placed.error().message();
        else paths = std::move(*placed);
        return static_cast<bool>(placed);
    }

private:
    ByteWriter* open(const std::string& extension, std::string& error) {
        const std::string path = o_.dir + "/" + o_.base + extension;
        struct stat old {};
        const bool exists = ::lstat(path.c_str(), &old) == 0;
        if (error = refusal(path, exists ? &old : nullptr); !error.empty()) return nullptr;
        const Expected<ByteWriter*> file = folder_.create(o_.base + extension, exists ? &old : nullptr);
        if (!file) error = file.error().message();
        return file ? *file : nullptr;
    }

    // Why the file at `path` may not be replaced ("" when it may): it is an
    // input, or another user's file that no --force replaces, or
    // write-protected without --force. `old` is what lstat() found there
    // (nullptr: nothing); a plain file is judged from it and the inputs'
    // status taken at the start, anything else (a link) by its path.
    std::string refusal(const std::string& path, const struct stat* old) const {
        if (!old) return {};
        const bool plain = S_ISREG(old->st_mode);
        for (std::size_t i = 0; i < o_.inputs.size(); ++i)
            if (plain ? inputs_[i] && inputs_[i]->st_dev == old->st_dev && inputs_[i]->st_ino == old->st_ino
                      : same_file(path.c_str(), o_.inputs[i].c_str()))
                return "output " + path + " is the input " + o_.inputs[i];
        if (std::string sticky = plain ? sticky_refusal(path, *old, folder_.folder_status()) : sticky_refusal(path);
            !sticky.empty())
            return sticky;
        if (!o_.force && (plain ? write_protected(path.c_str(), *old) : write_protected(path.c_str())))
            return path + " is write-protected (--force replaces it)";
        return {};
    }

    void paint(const SetLayer& layer, ByteWriter& out) {
        switch (layer.painter) {
            case SetPainter::copper: return copper(out, layer);
            case SetPainter::mask: return mask(out, layer);
            case SetPainter::legend: return silkscreen(out, layer);
            case SetPainter::outline: return outline(out, layer);
            case SetPainter::plated_drill: return drill(out, layer, plated_);
            case SetPainter::unplated_drill: return drill(out, layer, unplated_);
            case SetPainter::netlist: return write_ipc_netlist(board_, ipc_vias(), o_.base, out);
            case SetPainter::paste: return paste(out, layer);
            case SetPainter::parts_csv: return write_parts_csv(board_, out);
            case SetPainter::parts_json: return write_parts_json(board_, out);
            case SetPainter::placement: return write_placement_csv(board_, out);
            case SetPainter::drill_map: return write_drill_map(board_, map_tools(), out);
            case SetPainter::assembly_drawing: return write_assembly_drawing(board_, names(), out);
            case SetPainter::readme: return readme(out);
            case SetPainter::job: return job(out);
        }
    }

    // The project each file belongs to, as the job file names it.
    std::string project_attribute() const {
        return "TF.ProjectId," + gerber_string(o_.base, true) + "," + guid_ + "," + kRevision;
    }

    GerberWriter gerber(ByteWriter& out, const SetLayer& layer) {
        const std::string f = "TF.FileFunction," + layer.function, p = "TF.FilePolarity," + layer.polarity;
        return GerberWriter(out, o_.x2_blocks, {kSoftware, project_, kSameCoordinates, f, p},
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

    // The openings of a mask, each a pad's (or with --via-openings a via's)
    // sizes grown by the guard: a mask's apertures are openings, not pads,
    // so they carry no pad function.
    void openings(GerberWriter& g, bool top) {
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (top || p.plated_hole()) g.flash(pad_aperture(p, o_.mask_guard, {}), p.x, p.y);
        if (!o_.via_openings) return;
        for (const Via& v : vias_) {
            const ModelTrackPoint& p = board_.runs[static_cast<std::size_t>(v.run)].points[0];
            const int size = std::max<int>(p.width, 0) + o_.mask_guard;
            g.flash({ApertureShape::round, size, size, {}}, p.x, p.y);
        }
    }

    void mask(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        openings(g, layer.side == SetSide::top);
        g.finish();
    }

    void paste(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        plot_paste(board_, layer.side == SetSide::top, g);
    }

    // Each module's reference, where every picture and export puts it,
    // cleared where the top mask opens: ink does not stay on bare copper.
    void silkscreen(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        const BoardNames& names = this->names();
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            if (m.names.empty() || m.names[0].text.empty()) continue;
            const NamePlace& at = names.at(mi, 0);
            const std::string& text = m.names[0].text;
            const NameBox box = name_box(at, text.size());
            const int pen = stroke_width(at.height);
            draw_text(g, text, {box.x0, box.y0, at.width, at.height, 0},
                      {ApertureShape::round, pen, pen, {}}, false);
        }
        for (std::string& w : crowded_name_warnings(board_, names)) warnings_.push_back(std::move(w));
        g.clear(true);
        openings(g, true);
        g.finish();
    }

    // The modules' names where every picture puts them, placed the first
    // time a file asks: the legend and the assembly drawing show the same.
    const BoardNames& names() {
        if (!names_) names_ = place_names(board_);
        return *names_;
    }

    // The closed polylines of the edge; an open one is no cut, and is told
    // of (the first by its number, the rest counted).
    void outline(ByteWriter& out, const SetLayer& layer) {
        GerberWriter g = gerber(out, layer);
        const DrawnAperture pen{ApertureShape::round, kOutlineWidth, kOutlineWidth, kProfile};
        std::size_t open = 0, first_open = 0;
        for (std::size_t e = 0; e < board_.edges.size(); ++e) {
            const std::span<const ModelEdgePoint> pts = board_.edges[e].points;
            if (!closed_edge(pts)) {
                if (open++ == 0) first_open = e;
                continue;
            }
            for (std::size_t i = 1; i < pts.size(); ++i) g.draw(pen, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        }
        if (!outline_extent(board_)) {  // the copper's extent and a margin, as asked
            const int x0 = static_cast<int>(cut_.x0), y0 = static_cast<int>(cut_.y0), x1 = static_cast<int>(cut_.x1),
                      y1 = static_cast<int>(cut_.y1);
            g.draw(pen, x0, y0, x1, y0), g.draw(pen, x1, y0, x1, y1), g.draw(pen, x1, y1, x0, y1), g.draw(pen, x0, y1, x0, y0);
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

    // The holes in their two files: plated where copper stands round the
    // hole (a drilled pad with a ring, a via), non-plated where none does
    // (a pad's hole as wide as the pad, a hole of the drill file on no pad
    // and under no via).
    void gather_holes() {
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads)
                if (p.plated_hole()) (plated_pad_hole(p) ? plated_ : unplated_).push_back({p.drill * 10L, HoleUse::component, p.x, p.y});
        for (const Via& v : vias_) plated_.push_back({std::lround(v.hole.inches * 10000), HoleUse::via, v.hole.x, v.hole.y});
        if (o_.holes) loose_holes();
        for (std::vector<SetHole>* holes : {&plated_, &unplated_})
            std::stable_sort(holes->begin(), holes->end(), [](const SetHole& a, const SetHole& b) {
                return std::tie(a.size, a.use) < std::tie(b.size, b.use);
            });
    }

    // The drill file's holes that are no via's stand on no pad.
    void loose_holes() {
        std::vector<Position> vias;
        for (const Via& v : vias_) vias.push_back({v.hole.x, v.hole.y});
        std::sort(vias.begin(), vias.end());
        for (const SizedHole& h : o_.holes->drilled)
            if (!std::binary_search(vias.begin(), vias.end(), Position{h.x, h.y}))
                unplated_.push_back({std::lround(h.inches * 10000), HoleUse::other, h.x, h.y});
    }

    void drill(ByteWriter& out, const SetLayer& layer, const std::vector<SetHole>& holes) {
        const bool plated = layer.painter == SetPainter::plated_drill;
        std::vector<ExcellonTool> tools;
        auto new_tool = [&](std::size_t i) { return starts_tool(holes, i); };
        for (std::size_t i = 0; i < holes.size(); ++i)
            if (new_tool(i))
                tools.push_back({static_cast<unsigned>(tools.size() + 1), static_cast<double>(holes[i].size) / 10000,
                                 tool_function(plated, holes[i].use)});
        std::vector<std::string> comments = {"DRILL file of board " + gerber_string(board_.label, false) + ", written by boardkit",
                                             "FORMAT={-:-/ absolute / inch / decimal}", std::string("#@! ") + kSoftware,
                                             "#@! " + project_, "#@! TF.FileFunction," + layer.function,
                                             "#@! TF.FilePolarity," + layer.polarity};
        // A drill file without a tool is no drill file to some readers
        // (gerbv among them): a set without such holes gets one that drills none.
        if (tools.empty()) {
            comments.push_back(std::string("no ") + (plated ? "plated" : "non-plated") + " holes: the tool below drills none");
            tools.push_back({1, kEmptyDrillTool, {}});
        }
        const std::string head = excellon_head(comments, tools);
        out.write(head.data(), head.size());
        std::size_t tool = 0;
        for (std::size_t i = 0; i < holes.size(); ++i) {
            char line[16 + kLongestExcellonHole];
            char* p = line;
            if (new_tool(i)) {
                const std::string t = excellon_tool(static_cast<unsigned>(++tool)) + "\n";
                p = std::copy(t.begin(), t.end(), p);
            }
            p = excellon_hole(p, holes[i].x, holes[i].y);
            out.write(line, static_cast<std::size_t>(p - line));
        }
        out.write(kExcellonEnd, sizeof kExcellonEnd - 1);
    }

    // A hole that starts a tool of its drill file: a new size or use.
    static bool starts_tool(const std::vector<SetHole>& holes, std::size_t i) {
        return i == 0 || holes[i].size != holes[i - 1].size || holes[i].use != holes[i - 1].use;
    }

    // The tools of both drill files with their holes, as the files number them.
    std::vector<DrillMapTool> map_tools() const {
        std::vector<DrillMapTool> tools;
        for (const bool plated : {true, false}) {
            const std::vector<SetHole>& holes = plated ? plated_ : unplated_;
            unsigned number = 0;
            for (std::size_t i = 0; i < holes.size(); ++i) {
                if (starts_tool(holes, i)) tools.push_back({plated, ++number, holes[i].size, {}});
                tools.back().holes.push_back({holes[i].x, holes[i].y});
            }
        }
        return tools;
    }

    // The readme lists every file of the set, itself too.
    void readme(ByteWriter& out) {
        const SetFacts facts{JobBoardSize{cut_.x1 - cut_.x0, cut_.y1 - cut_.y0}, copper_count_, o_.thickness_mm,
                             plated_.size() + unplated_.size(), map_tools().size()};
        std::vector<JobFile> files;
        for (const SetLayer& l : layers_) files.push_back({o_.base + l.extension, l.function, l.polarity});
        write_set_readme(board_, facts, files, out);
    }

    // The vias the netlist lists.
    std::vector<IpcVia> ipc_vias() const {
        std::vector<IpcVia> vias;
        for (const Via& v : vias_) {
            const ModelTrackPoint& p = board_.runs[static_cast<std::size_t>(v.run)].points[0];
            vias.push_back({p.x, p.y, p.width, static_cast<int>(std::lround(v.hole.inches * 1000)), p.net_index, !o_.via_openings});
        }
        return vias;
    }

    void job(ByteWriter& out) {
        JobSpecs job;
        job.project = o_.base;
        job.guid = guid_;
        job.revision = kRevision;
        job.created = o_.created;
        job.size = JobBoardSize{cut_.x1 - cut_.x0, cut_.y1 - cut_.y0};
        job.copper_layers = copper_count_;
        job.thickness_mm = o_.thickness_mm;
        job.finish = kFinish;
        for (const SetLayer& l : layers_)
            if (!l.function.empty()) job.files.push_back({o_.base + l.extension, l.function, l.polarity});
        write_gerber_job(job, out);
    }

    const BoardModel& board_;
    const FabSetOptions& o_;
    StagedFolder& folder_;
    std::vector<std::string>& warnings_;
    std::vector<std::optional<struct stat>> inputs_;  // by o_.inputs: each one's status, when it has one
    const std::vector<SetLayer> layers_;
    const int copper_count_;
    const std::string guid_, project_;  // the project's GUID and its attribute
    std::vector<Via> vias_;           // the board's vias, in run order
    std::vector<bool> via_run_;       // by run: a via's dot
    const Extent cut_;                // the outline's box
    std::vector<SetHole> plated_, unplated_;  // by size and use
    std::optional<BoardNames> names_;         // once placed
};

}  // namespace

long fab_creation_time() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long t = std::strtol(epoch, &end, 10);
        if (*end == '\0' && t >= 0) return t;
    }
    return static_cast<long>(std::time(nullptr));
}

Expected<std::vector<std::string>> write_fab_set(const BoardModel& board, const FabSetOptions& options,
                                                 const WarningSink& warn) {
    const std::optional<Extent> cut = cut_extent(board, options);
    std::string error = fab_refusal(board, options, cut);
    if (!error.empty()) return unexpected("", error);
    StagedFolder folder;  // not committed: what the run wrote, and the folders it made, go
    if (const Expected<void> opened = folder.open(options.dir); !opened) return Unexpected{opened.error()};
    std::vector<std::string> warnings, files;
    SetWriter set(board, options, *cut, folder, warnings);
    const bool written = set.write(error) && set.commit(files, error);
    for (std::string& w : warnings) warn({"", 0, std::move(w)});
    if (!written) return unexpected("", error);
    return files;
}

}  // namespace boardkit
