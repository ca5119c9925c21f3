#include "boardkit/export/check_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace boardkit {

namespace {

// "1 short, 0 track-net mismatches, 0 NetIds naming no pad; 3 open nets, 3 dangling ends"
std::string hex_id(NetId id) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", static_cast<unsigned>(id));
    return s;
}

}  // namespace

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// Text of the findings, for people and for scripts alike.
class Report {
public:
    Report(const BoardModel& board, const BoardCheck& check) : board_(board), check_(check) {}

    std::string module_name(int m) const {
        const ModelModule& mod = board_.modules[static_cast<std::size_t>(m)];
        if (!mod.names.empty() && !mod.names[0].text.empty()) return mod.names[0].text;
        std::string place = "#";  // no reference: its place among the modules
        return place.append(std::to_string(m + 1));
    }
    const ModelPad& pad(const ModelNetPad& p) const {
        return board_.modules[static_cast<std::size_t>(p.module)].pads[static_cast<std::size_t>(p.pad)];
    }
    std::string pad_name(const ModelNetPad& p) const { return module_name(p.module) + "." + pad(p).name; }
    static std::string net_text(const std::string& net) { return net.empty() ? "(no net)" : net; }
    const ModelTrackPoint& point(int run, int index) const {
        return board_.runs[static_cast<std::size_t>(run)].points[static_cast<std::size_t>(index)];
    }
    static std::string at(const ModelTrackPoint& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + " on layer " + std::to_string(p.layer);
    }
    std::string piece_text(const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        std::string s = "run " + std::to_string(piece.run + 1);
        if (piece.point == 0) return s + " (a dot) at " + at(to);
        const ModelTrackPoint& from = point(piece.run, piece.point - 1);
        return s + " from " + std::to_string(from.x) + "," + std::to_string(from.y) + " to " + at(to);
    }
    int landed_percent() const {
        return check_.track_ends == 0 ? 100 : static_cast<int>(100LL * check_.landed_ends / check_.track_ends);
    }
    bool low_landing() const { return check_.track_ends > 0 && landed_percent() < kLowLandedPercent; }
    std::string low_landing_warning() const {
        return "only " + std::to_string(landed_percent()) +
               "% of the track ends land on a pad or another track: this board's pads and tracks do not meet, "
               "so its positions may be stored another way than this reading assumes; do not trust a picture "
               "or an export of it before that is settled";
    }

    std::string summary(const std::string& path) const {
        std::string s = path + ": " + findings_text(counts_of(check_)) + "; ";
        if (check_.track_ends == 0) return s + "no track ends";
        return s + std::to_string(check_.landed_ends) + " of " + std::to_string(check_.track_ends) + " track ends (" +
               std::to_string(landed_percent()) + "%) land on a pad or another track";
    }

    std::string text(const std::string& path, bool drill, std::size_t most_pads) const {
        TextStyle style{*this, summary(path) + "\n", most_pads};
        if (drill) style.s += plural(static_cast<std::size_t>(check_.vias), "one-point run stands", "one-point runs stand") + " on a hole of the drill file (vias)\n";
        walk_findings(style);
        return style.s;
    }

    std::string json(const std::string& path, bool drill, const std::vector<std::string>& warnings) const {
        std::string j = "{\"board\":" + quote(path) + ",\n\"summary\":{";
        j += "\"errors\":" + std::to_string(check_.errors()) + ",\"shorts\":" + std::to_string(check_.shorts.size()) +
             ",\"mismatches\":" + std::to_string(check_.mismatches.size()) +
             ",\"unknown_net_ids\":" + std::to_string(check_.unknown_ids.size()) +
             ",\"opens\":" + std::to_string(check_.opens.size()) + ",\"dangling_ends\":" + std::to_string(check_.dangling.size()) +
             ",\"track_ends\":" + std::to_string(check_.track_ends) + ",\"landed_ends\":" + std::to_string(check_.landed_ends) +
             ",\"landed_percent\":" + (check_.track_ends ? std::to_string(landed_percent()) : "null") +
             ",\"vias\":" + (drill ? std::to_string(check_.vias) : "null") + "}";
        JsonStyle style{*this, std::move(j)};
        walk_findings(style);
        style.j += "],\n\"warnings\":" + names(warnings) + "}\n";
        return style.j;
    }

private:
    // The findings in their order, a section a kind: shorts, track-net
    // mismatches, NetIds naming no pad, open nets, dangling ends; each
    // style says a section's start and each finding of it.
    template <class Style>
    void walk_findings(Style& style) const {
        section(style, "shorts", check_.shorts);
        section(style, "mismatches", check_.mismatches);
        section(style, "unknown_net_ids", check_.unknown_ids);
        section(style, "opens", check_.opens);
        section(style, "dangling_ends", check_.dangling);
    }
    template <class Style, class Finding>
    static void section(Style& style, const char* name, const std::vector<Finding>& findings) {
        style.section(name);
        for (std::size_t i = 0; i < findings.size(); ++i) style.finding(i, findings[i]);
    }

    // For people: a line or a few a finding.
    struct TextStyle {
        const Report& r;
        std::string s;
        std::size_t most_pads;  // an open net's line names so many pads at most

        void section(const char*) {}
        void finding(std::size_t, const ShortFinding& f) {
            s += "short between ";
            for (std::size_t i = 0; i < f.nets.size(); ++i) s += (i ? ", " : "") + net_text(f.nets[i]);
            s += f.by_net_ids ? " (tracks that touch, reaching no pad; the nets their NetIds name):\n" : ":\n";
            for (const ModelNetPad& p : f.pads)
                s += "  pad " + r.pad_name(p) + " (" + (r.pad(p).net.empty() ? "no net" : r.pad(p).net) + ") at " +
                     std::to_string(r.pad(p).x) + "," + std::to_string(r.pad(p).y) + "\n";
            s += "  " + r.runs_text(f.pieces) + "\n";
        }
        void finding(std::size_t, const MismatchFinding& f) {
            const ModelTrackPoint& p = r.point(f.piece.run, f.piece.point);
            s += "track-net mismatch: " + r.piece_text(f.piece) + ": NetId " + hex_id(p.net) + " names pad " +
                 r.pad_name(f.named) + " (" + r.pad(f.named).net + "), but its copper reaches pads of ";
            for (std::size_t i = 0; i < f.island_nets.size(); ++i) s += (i ? ", " : "") + net_text(f.island_nets[i]);
            s += " only\n";
        }
        void finding(std::size_t, const UnknownNetIdFinding& f) {
            s += "NetId " + hex_id(f.id) + " names no pad: " + plural(static_cast<std::size_t>(f.points), "point", "points") +
                 ", the first at " + at(r.point(f.first.run, f.first.point)) + "; " + run_list(f.runs) + "\n";
        }
        void finding(std::size_t, const OpenFinding& f) {
            s += "open net " + f.net + " in " + std::to_string(f.parts.size()) + " parts:";
            std::size_t named = 0, more = 0;
            for (std::size_t i = 0; i < f.parts.size(); ++i) {
                if (named >= most_pads) {
                    more += std::max<std::size_t>(f.parts[i].size(), 1);
                    continue;
                }
                s += i ? " |" : "";
                for (const ModelNetPad& p : f.parts[i])
                    if (named++ < most_pads) s.append(" ").append(r.pad_name(p));
                    else ++more;
                if (f.parts[i].empty()) s += " (no pad: " + run_list(f.part_runs[i]) + ")";
            }
            if (more > 0) s += " ... and " + grouped(more) + " more";
            s += "\n";
        }
        void finding(std::size_t, const DanglingFinding& f) {
            s += "dangling end: run " + std::to_string(f.piece.run + 1) + " at " + at(r.point(f.piece.run, f.point)) +
                 (r.point(f.piece.run, f.point).zone ? " (zone)" : "") + "\n";
        }
    };

    // For scripts: an array a kind, an object a finding, a line each.
    struct JsonStyle {
        const Report& r;
        std::string j;
        bool first = true;

        void section(const char* name) {
            j.append(first ? "" : "]").append(",\n\"").append(name).append("\":[");
            first = false;
        }
        void finding(std::size_t i, const ShortFinding& f) {
            j += std::string(i ? ",\n" : "\n") + "{\"nets\":" + names(f.nets) +
                 ",\"by_net_ids\":" + (f.by_net_ids ? "true" : "false") + ",\"pads\":[";
            for (std::size_t k = 0; k < f.pads.size(); ++k) j += (k ? "," : "") + r.pad_json(f.pads[k]);
            j += "],\"pieces\":[";
            for (std::size_t k = 0; k < f.pieces.size(); ++k) j += (k ? "," : "") + r.piece_json(f.pieces[k]);
            j += "]}";
        }
        void finding(std::size_t i, const MismatchFinding& f) {
            j += std::string(i ? ",\n" : "\n") + "{\"piece\":" + r.piece_json(f.piece) +
                 ",\"netid\":" + std::to_string(r.point(f.piece.run, f.piece.point).net) + ",\"names\":" + r.pad_json(f.named) +
                 ",\"island_nets\":" + names(f.island_nets) + "}";
        }
        void finding(std::size_t i, const UnknownNetIdFinding& f) {
            const ModelTrackPoint& p = r.point(f.first.run, f.first.point);
            j += std::string(i ? ",\n" : "\n") + "{\"netid\":" + std::to_string(f.id) + ",\"points\":" + std::to_string(f.points) +
                 ",\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + ",\"layer\":" + std::to_string(p.layer) +
                 ",\"runs\":[";
            for (std::size_t k = 0; k < f.runs.size(); ++k) j += (k ? "," : "") + std::to_string(f.runs[k] + 1);
            j += "]}";
        }
        void finding(std::size_t i, const OpenFinding& f) {
            j += std::string(i ? ",\n" : "\n") + "{\"net\":" + quote(f.net) + ",\"parts\":[";
            for (std::size_t k = 0; k < f.parts.size(); ++k) {
                j += k ? ",{\"pads\":[" : "{\"pads\":[";
                for (std::size_t n = 0; n < f.parts[k].size(); ++n) j.append(n ? "," : "").append(r.pad_json(f.parts[k][n]));
                j += "],\"runs\":[";
                for (std::size_t n = 0; n < f.part_runs[k].size(); ++n)
                    j.append(n ? "," : "").append(std::to_string(f.part_runs[k][n] + 1));
                j += "]}";
            }
            j += "]}";
        }
        void finding(std::size_t i, const DanglingFinding& f) {
            const ModelTrackPoint& p = r.point(f.piece.run, f.point);
            j += std::string(i ? ",\n" : "\n") + "{\"piece\":" + r.piece_json(f.piece) + ",\"x\":" + std::to_string(p.x) +
                 ",\"y\":" + std::to_string(p.y) + ",\"layer\":" + std::to_string(p.layer) + "}";
        }
    };

    static std::string quote(const std::string& s) {
        return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    static std::string names(const std::vector<std::string>& list) {
        std::string j = "[";
        for (std::size_t i = 0; i < list.size(); ++i) j += (i ? "," : "") + quote(list[i]);
        return j + "]";
    }
    std::string pad_json(const ModelNetPad& p) const {
        const ModelPad& q = pad(p);
        return "{\"module\":" + quote(module_name(p.module)) + ",\"pad\":" + quote(q.name) + ",\"net\":" + quote(q.net) +
               ",\"x\":" + std::to_string(q.x) + ",\"y\":" + std::to_string(q.y) + "}";
    }
    std::string piece_json(const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        const ModelTrackPoint& from = point(piece.run, piece.point == 0 ? 0 : piece.point - 1);
        return "{\"run\":" + std::to_string(piece.run + 1) + ",\"point\":" + std::to_string(piece.point) + ",\"x1\":" + std::to_string(from.x) + ",\"y1\":" +
               std::to_string(from.y) + ",\"x2\":" + std::to_string(to.x) + ",\"y2\":" + std::to_string(to.y) +
               ",\"layer\":" + std::to_string(to.layer) + ",\"zone\":" + (to.zone ? "true" : "false") + "}";
    }
    // 3412 as "3,412".
    static std::string grouped(std::size_t n) {
        std::string digits = std::to_string(n);
        for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
        return digits;
    }
    static std::string run_list(const std::vector<int>& runs) {
        std::string s = runs.size() == 1 ? "run" : "runs";
        for (std::size_t i = 0; i < runs.size(); ++i) s += (i ? ", " : " ") + std::to_string(runs[i] + 1);
        return s;
    }
    std::string runs_text(const std::vector<RunPiece>& pieces) const {
        std::vector<int> runs;
        for (const RunPiece& p : pieces)
            if (runs.empty() || runs.back() != p.run) runs.push_back(p.run);
        if (runs.empty()) return "no tracks";
        return run_list(runs);
    }

    const BoardModel& board_;
    const BoardCheck& check_;
};

}  // namespace

bool CheckReport::low_landing() const { return Report(board_, check_).low_landing(); }
std::string CheckReport::low_landing_warning() const { return Report(board_, check_).low_landing_warning(); }
std::string CheckReport::summary(const std::string& path) const { return Report(board_, check_).summary(path); }
std::string CheckReport::text(const std::string& path, bool drill, std::size_t most_pads) const {
    return Report(board_, check_).text(path, drill, most_pads);
}
std::string CheckReport::json(const std::string& path, bool drill, const std::vector<std::string>& warnings) const {
    return Report(board_, check_).json(path, drill, warnings);
}

}  // namespace boardkit
