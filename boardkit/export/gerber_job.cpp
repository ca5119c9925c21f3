/*
 * Builds the job file's JSON by hand, as one string in memory that goes to the output in a single
 * write. Each section builder returns its own indented text with the comma that follows it, except
 * the stack-up, which ends without one and so has to stay last. Names and other text from the
 * caller pass through json_quoted, while keys, numbers and fixed words are written as they are.
 */
#include "boardkit/export/gerber_job.h"

#include <cstdio>
#include <ctime>

namespace boardkit {

namespace {

constexpr double kMillimetresPerMil = 0.0254;
// The stack-up's own layers, in millimetres: what a board of the default
// build holds (1 oz copper, liquid mask); the dielectric takes the rest of
// the board's thickness.
constexpr double kCopperThickness = 0.035, kMaskThickness = 0.01;

// Four decimals hold any whole number of mils exactly, since one mil is 0.0254 mm.
std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", v);
    return s;
}

// The fixed Z is true because gmtime_r breaks the time down in UTC, not local time: 0 gives
// 1970-01-01T00:00:00Z.
std::string iso_time(long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char s[40];
    std::strftime(s, sizeof s, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return s;
}

std::string header(const JobSpecs& job) {
    return "  \"Header\": {\n    \"GenerationSoftware\": {\n      \"Vendor\": \"Boardkit\",\n"
           "      \"Application\": \"boardkit\",\n      \"Version\": \"1.0\"\n    },\n    \"CreationDate\": " +
           json_quoted(iso_time(job.created)) + "\n  },\n";
}

std::string general_specs(const JobSpecs& job) {
    std::string s = "  \"GeneralSpecs\": {\n    \"ProjectId\": {\n      \"Name\": " + json_quoted(job.project) +
                    ",\n      \"GUID\": " + json_quoted(job.guid) + ",\n      \"Revision\": " + json_quoted(job.revision) +
                    "\n    },\n";
    // Without a size the key is left out altogether. A width of 4000 mils is written as 101.6000.
    if (job.size)
        s += "    \"Size\": {\n      \"X\": " + number(static_cast<double>(job.size->x) * kMillimetresPerMil) +
             ",\n      \"Y\": " + number(static_cast<double>(job.size->y) * kMillimetresPerMil) + "\n    },\n";
    s += "    \"LayerNumber\": " + std::to_string(job.copper_layers) + ",\n    \"BoardThickness\": " +
         number(job.thickness_mm) + ",\n    \"Finish\": " + json_quoted(job.finish) + "\n  },\n";
    return s;
}

std::string files_attributes(const JobSpecs& job) {
    std::string s = "  \"FilesAttributes\": [\n";
    for (std::size_t i = 0; i < job.files.size(); ++i) {
        const JobFile& f = job.files[i];
        s += "    {\n      \"Path\": " + json_quoted(f.path) + ",\n      \"FileFunction\": " + json_quoted(f.function);
        if (!f.polarity.empty()) s += ",\n      \"FilePolarity\": " + json_quoted(f.polarity);
        // JSON allows no comma after the last element, so only the entries before it get one.
        s += i + 1 < job.files.size() ? "\n    },\n" : "\n    }\n";
    }
    return s + "  ],\n";
}

// A thickness of 0 or a null material drops its key. Name is written last and unconditionally, so
// each optional key can bring its own leading comma. `type` and `material` are not escaped and
// must be plain words.
std::string stack_layer(const char* type, const std::string& name, double thickness, const char* material) {
    std::string s = "    {\n      \"Type\": \"" + std::string(type) + "\"";
    if (thickness > 0) s += ",\n      \"Thickness\": " + number(thickness);
    if (material) s += ",\n      \"Material\": \"" + std::string(material) + "\"";
    return s + ",\n      \"Name\": " + json_quoted(name) + "\n    }";
}

// Top to bottom: the top legend, the masks over the outer copper, each
// copper layer with a dielectric between it and the next.
std::string material_stackup(const JobSpecs& job) {
    const int n = job.copper_layers;
    // Four layers in 1.6 mm leave 1.6 - 0.14 - 0.02 = 1.44, so 0.48 for each of three dielectrics.
    // Copper and masks thicker than the board give 0, and stack_layer then omits the thickness.
    const double dielectric = std::max(job.thickness_mm - n * kCopperThickness - 2 * kMaskThickness, 0.0) / (n - 1);
    std::string s = "  \"MaterialStackup\": [\n" + stack_layer("Legend", "Top Legend", 0, nullptr) + ",\n" +
                    stack_layer("SolderMask", "Top Solder Mask", kMaskThickness, "Liquid Ink") + ",\n";
    for (int layer = 1; layer <= n; ++layer) {
        char name[32];
        std::snprintf(name, sizeof name, "L%d", layer);
        s += stack_layer("Copper", name, kCopperThickness, nullptr);
        s += ",\n";
        // No dielectric lies under the last copper; its comma stands because the bottom mask
        // follows.
        if (layer == n) continue;
        std::snprintf(name, sizeof name, "L%d/L%d", layer, layer + 1);
        s += stack_layer("Dielectric", name, dielectric, "FR4");
        s += ",\n";
    }
    return s + stack_layer("SolderMask", "Bottom Solder Mask", kMaskThickness, "Liquid Ink") + "\n  ]\n";
}

}  // namespace

std::string json_quoted(std::string_view text) {
    std::string s = "\"";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and break both the range
        // test and the four-digit escape.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", u);
            s += e;
        } else {
            s += c;
        }
    }
    return s + "\"";
}

void write_gerber_job(const JobSpecs& job, ByteWriter& out) {
    const std::string s = "{\n" + header(job) + general_specs(job) + files_attributes(job) + material_stackup(job) + "}\n";
    out.write(s.data(), s.size());
}

}  // namespace boardkit
