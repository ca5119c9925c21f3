/*
 * Builds a KiCad project folder from a board model and puts its files in place together.
 * write_kicad_project settles the name, makes the folder and its library folder, then has
 * write_files fill one writer after another, which ProjectFiles owns until its commit. The board
 * is written first because that step yields the design rules the project file needs. One footprint
 * library, worked out once, names both the footprints in the board and the library's files, so the
 * two agree.
 */
#include "boardkit/export/kicad_project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "boardkit/export/gerber_job.h"
#include "boardkit/export/kicad_board.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/format/staged_folder.h"

namespace boardkit {

namespace {

// KiCad's project file, as much of it as the board gives: the design rules
// (the rest stands at KiCad's defaults) and the Default net class.
std::string project_text(const std::string& name, const KicadRules& r) {
    // The lengths go into the JSON bare, as numbers in millimetres: 2540 units come out as 0.254.
    auto mm = [](long long units) { return kicad_mm(units); };
    return "{\n"
           "  \"board\": {\n"
           "    \"design_settings\": {\n"
           "      \"rules\": {\n"
           "        \"min_clearance\": " + mm(r.clearance) + ",\n"
           "        \"min_copper_edge_clearance\": " + mm(r.edge_clearance) + ",\n"
           "        \"min_hole_clearance\": " + mm(r.hole_clearance) + ",\n"
           "        \"min_hole_to_hole\": " + mm(r.hole_to_hole_min) + ",\n"
           "        \"min_silk_clearance\": 0,\n"
           "        \"min_through_hole_diameter\": " + mm(r.hole_min) + ",\n"
           "        \"min_track_width\": " + mm(r.track_min) + ",\n"
           "        \"min_via_annular_width\": " + mm(r.annulus_min) + ",\n"
           "        \"min_via_diameter\": " + mm(r.via_min) + "\n"
           "      }\n"
           "    }\n"
           "  },\n"
           "  \"meta\": {\n"
           "    \"filename\": " + json_quoted(name + ".kicad_pro") + ",\n"
           "    \"version\": 1\n"
           "  },\n"
           "  \"net_settings\": {\n"
           "    \"classes\": [\n"
           "      {\n"
           "        \"clearance\": " + mm(r.clearance) + ",\n"
           "        \"name\": \"Default\",\n"
           "        \"track_width\": " + mm(r.track_width) + ",\n"
           "        \"via_diameter\": 0.8,\n"
           "        \"via_drill\": 0.4,\n"
           "        \"microvia_diameter\": 0.3,\n"
           "        \"microvia_drill\": 0.1\n"
           "      }\n"
           "    ],\n"
           "    \"meta\": {\n"
           "      \"version\": 2\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The project's footprint library table: the board's library beside it.
std::string library_table(const std::string& name) {
    // KiCad replaces ${KIPRJMOD} with the project's folder, so the project can be moved whole. The
    // name here must equal the nickname given to write_kicad_board, or the board's footprints
    // would not find their library.
    const std::string quoted = kicad_quoted(name), uri = kicad_quoted("${KIPRJMOD}/" + name + ".pretty");
    return "(fp_lib_table\n  (lib (name " + quoted + ")(type \"KiCad\")(uri " + uri +
           ")(options \"\")(descr \"The board's own footprints\"))\n)\n";
}

// The files of the project, each written to a new file first.
class ProjectFiles {
public:
    explicit ProjectFiles(const KicadProjectOptions& o) : o_(o) {}

    // Gives a writer for `path`, or null with `error` set. The writer stays owned here, and its
    // pointer stays good as more files are opened, since a growing vector moves the unique_ptr and
    // not what it points to.
    ByteWriter* open(const std::string& path, std::string& error) {
        // Two spellings can lead to one file, so unequal text alone does not clear a path.
        for (const std::string& in : o_.inputs)
            if (!in.empty() && (path == in || same_file(path.c_str(), in.c_str()))) {
                error = "output " + path + " is the input " + in;
                return nullptr;
            }
        // A new file that takes an old one's name is not stopped by the old one's protection, so
        // that is asked here, before a writer is made.
        if (!o_.force && write_protected(path.c_str())) {
            error = path + " is write-protected (--force replaces it)";
            return nullptr;
        }
        std::unique_ptr<ByteWriter> w = ByteWriter::create(path.c_str());
        if (!w) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        // Both lists grow together: index i is the same file in each, which commit relies on for
        // its messages and answers.
        paths_.push_back(path);
        writers_.push_back(std::move(w));
        return writers_.back().get();
    }

    // Puts every file in place once all are written.
    bool commit(std::vector<std::string>& files, std::string& error) {
        // All files are flushed and checked before the first takes its name, so a disk that fills
        // up during writing is noticed while the old files still stand.
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            writers_[i]->flush();
            if (writers_[i]->lost_data()) {
                error = "cannot write " + paths_[i];
                return false;
            }
        }
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            if (!writers_[i]->commit()) {
                error = "cannot write " + paths_[i];
                return false;
            }
            files.push_back(paths_[i]);
        }
        return true;
    }

private:
    // Held by reference: the options must outlive this object.
    const KicadProjectOptions& o_;
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<ByteWriter>> writers_;
};

bool write_files(const BoardModel& board, const KicadProjectOptions& o, ProjectFiles& files, const WarningSink& warn,
                 std::string& error) {
    const std::string base = o.dir + "/" + o.name;
    const FootprintLibrary library = footprint_library(board);
    // Zeros until write_kicad_board fills them in, so project_text must come after it.
    KicadRules rules;
    ByteWriter* pcb = files.open(base + ".kicad_pcb", error);
    if (!pcb) return false;
    write_kicad_board(board, o.holes, *pcb, warn, {o.name, &library}, &rules);
    ByteWriter* pro = files.open(base + ".kicad_pro", error);
    if (!pro) return false;
    const std::string project = project_text(o.name, rules);
    pro->write(project.data(), project.size());
    ByteWriter* table = files.open(o.dir + "/fp-lib-table", error);
    if (!table) return false;
    const std::string table_text = library_table(o.name);
    table->write(table_text.data(), table_text.size());
    // One file for each shape, drawn from the first module that has it. With entry_of {0, 0, 1},
    // first is {0, 2}: modules 0 and 2 are written, and module 1 shares entry 0.
    for (std::size_t e = 0; e < library.names.size(); ++e) {
        ByteWriter* entry = files.open(base + ".pretty/" + library.names[e] + ".kicad_mod", error);
        if (!entry) return false;
        write_kicad_footprint(board.modules[library.first[e]], library.names[e], *entry);
    }
    return true;
}

}  // namespace

Expected<std::vector<std::string>> write_kicad_project(const BoardModel& board, const KicadProjectOptions& given,
                                                       const WarningSink& warn) {
    // The library's nickname is the project's name: KiCad parts "name:entry" at the first ':'.
    KicadProjectOptions options = given;
    // From here on the cleaned name serves for paths and nickname alike: "amp:2" becomes "amp_2".
    options.name = kicad_name(given.name);
    bool made_dir = false, made_library = false;
    std::string error;
    std::vector<std::string> files;
    const Expected<bool> dir = make_folder(options.dir);
    if (!dir) return Unexpected{dir.error()};
    // True only if the folder was made by this call, so that a failure leaves a folder that stood
    // before.
    made_dir = *dir;
    const Expected<bool> library = make_folder(options.dir + "/" + options.name + ".pretty");
    bool done = static_cast<bool>(library);
    if (!library) error = library.error().message();
    else made_library = *library;
    if (done) {
        // The block ends the writers' lives before the rmdir calls below, which remove only empty
        // folders.
        ProjectFiles project(options);
        done = write_files(board, options, project, warn, error) && project.commit(files, error);
    }  // the files not committed are thrown away here
    if (!done) {
        // The inner folder goes first, as it would keep the outer one from being empty.
        if (made_library) rmdir((options.dir + "/" + options.name + ".pretty").c_str());
        if (made_dir) rmdir(options.dir.c_str());
        return unexpected("", error);
    }
    return files;
}

}  // namespace boardkit
