#include "boardkit/export/gerber_job.h"

#include <cstdio>

namespace boardkit {

namespace {
constexpr double kMillimetresPerMil = 0.0254;
}

std::string json_quoted(std::string_view text) {
    std::string s = "\"";
    for (const char c : text) {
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

void write_gerber_job(std::string_view project, const std::optional<JobBoardSize>& size, int copper_layers,
                      const std::vector<JobFile>& files, ByteWriter& out) {
    std::string s = "{\n  \"Header\": {\n    \"GenerationSoftware\": {\n      \"Vendor\": \"Boardkit\",\n"
                    "      \"Application\": \"boardkit\",\n      \"Version\": \"1.0\"\n    }\n  },\n"
                    "  \"GeneralSpecs\": {\n    \"ProjectId\": {\n      \"Name\": " +
                    json_quoted(project) + "\n    },\n";
    if (size) {
        char line[96];
        std::snprintf(line, sizeof line, "    \"Size\": {\n      \"X\": %.4f,\n      \"Y\": %.4f\n    },\n",
                      static_cast<double>(size->x) * kMillimetresPerMil, static_cast<double>(size->y) * kMillimetresPerMil);
        s += line;
    }
    s += "    \"LayerNumber\": " + std::to_string(copper_layers) + "\n  },\n  \"FilesAttributes\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        s += "    {\n      \"Path\": " + json_quoted(files[i].path) + ",\n      \"FileFunction\": " +
             json_quoted(files[i].function);
        if (!files[i].polarity.empty()) s += ",\n      \"FilePolarity\": " + json_quoted(files[i].polarity);
        s += "\n    }";
        s += i + 1 < files.size() ? ",\n" : "\n";
    }
    s += "  ]\n}\n";
    out.write(s.data(), s.size());
}

}  // namespace boardkit
