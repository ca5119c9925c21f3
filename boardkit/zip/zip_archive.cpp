#include "boardkit/zip/zip_archive.h"

#include <zip.h>

namespace boardkit {

namespace {
constexpr time_t kEntryDate = 315532800;  // 1980-01-01 00:00 UTC, the first date a zip entry can hold
}

bool write_zip_archive(const std::string& zip_path, const std::vector<std::string>& files, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = "cannot create " + zip_path + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    for (const std::string& path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        const zip_int64_t entry = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (entry < 0) {
            if (source) zip_source_free(source);
            error = "cannot add " + path + " to " + zip_path + ": " + zip_strerror(archive);
            zip_discard(archive);
            return false;
        }
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(entry), kEntryDate, 0);
    }
    if (zip_close(archive) != 0) {
        error = "cannot write " + zip_path + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace boardkit
