#include "boardkit/zip/zip_archive.h"

#include <dlfcn.h>
#include <zip.h>

namespace boardkit {

namespace {

constexpr time_t kEntryDate = 315532800;  // 1980-01-01 00:00 UTC, the first date a zip entry can hold

// libzip, loaded when an archive is asked for: linked in, it and the
// libraries it needs (libcrypto among them) would be loaded by every run of
// every subcommand, which costs a small board's run more than its work.
struct Libzip {
    decltype(&zip_open) open = nullptr;
    decltype(&zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&zip_error_strerror) error_strerror = nullptr;
    decltype(&zip_error_fini) error_fini = nullptr;
    decltype(&zip_source_file) source_file = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_file_add) file_add = nullptr;
    decltype(&zip_file_set_mtime) file_set_mtime = nullptr;
    decltype(&zip_strerror) strerror = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_close) close = nullptr;

    // False with `error` set when the library or one of its functions is missing.
    bool load(std::string& error) {
        void* library = dlopen(BOARDKIT_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            error = std::string("cannot load libzip (" BOARDKIT_LIBZIP_SONAME "): ") + dlerror();
            return false;
        }
        bool found = true;
        auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function && found) error = std::string("libzip has no ") + name;
            found = found && function;
        };
        take(open, "zip_open");
        take(error_init_with_code, "zip_error_init_with_code");
        take(error_strerror, "zip_error_strerror");
        take(error_fini, "zip_error_fini");
        take(source_file, "zip_source_file");
        take(source_free, "zip_source_free");
        take(file_add, "zip_file_add");
        take(file_set_mtime, "zip_file_set_mtime");
        take(strerror, "zip_strerror");
        take(discard, "zip_discard");
        take(close, "zip_close");
        return found;
    }
};

}  // namespace

bool write_zip_archive(const std::string& zip_path, const std::vector<std::string>& files, std::string& error) {
    Libzip z;
    if (!z.load(error)) return false;
    int code = 0;
    zip_t* archive = z.open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        z.error_init_with_code(&e, code);
        error = "cannot create " + zip_path + ": " + z.error_strerror(&e);
        z.error_fini(&e);
        return false;
    }
    for (const std::string& path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        zip_source_t* source = z.source_file(archive, path.c_str(), 0, -1);
        const zip_int64_t entry = source ? z.file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (entry < 0) {
            if (source) z.source_free(source);
            error = "cannot add " + path + " to " + zip_path + ": " + z.strerror(archive);
            z.discard(archive);
            return false;
        }
        z.file_set_mtime(archive, static_cast<zip_uint64_t>(entry), kEntryDate, 0);
    }
    if (z.close(archive) != 0) {
        error = "cannot write " + zip_path + ": " + z.strerror(archive);
        z.discard(archive);
        return false;
    }
    return true;
}

}  // namespace boardkit
