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
    decltype(&zip_source_buffer_create) buffer_create = nullptr;
    decltype(&zip_open_from_source) open_from_source = nullptr;
    decltype(&zip_source_keep) keep = nullptr;
    decltype(&zip_source_open) source_open = nullptr;
    decltype(&zip_source_read) source_read = nullptr;
    decltype(&zip_source_close) source_close = nullptr;
    decltype(&zip_source_error) source_error = nullptr;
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
        take(buffer_create, "zip_source_buffer_create");
        take(open_from_source, "zip_open_from_source");
        take(keep, "zip_source_keep");
        take(source_open, "zip_source_open");
        take(source_read, "zip_source_read");
        take(source_close, "zip_source_close");
        take(source_error, "zip_source_error");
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

// Every file under its own name; false with `error` set.
bool add_files(const Libzip& z, zip_t* archive, const std::vector<std::string>& files, std::string& error) {
    for (const std::string& path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        zip_source_t* source = z.source_file(archive, path.c_str(), 0, -1);
        const zip_int64_t entry = source ? z.file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (entry < 0) {
            if (source) z.source_free(source);
            error = "cannot add " + name + " to the zip archive: " + z.strerror(archive);
            return false;
        }
        z.file_set_mtime(archive, static_cast<zip_uint64_t>(entry), kEntryDate, 0);
    }
    return true;
}

// The bytes the closed archive left in its memory source.
bool read_source(const Libzip& z, zip_source_t* source, std::string& archive, std::string& error) {
    if (z.source_open(source) != 0) {
        error = std::string("cannot read the zip archive back: ") + z.error_strerror(z.source_error(source));
        return false;
    }
    archive.clear();
    char block[1 << 16];
    zip_int64_t got;
    while ((got = z.source_read(source, block, sizeof block)) > 0) archive.append(block, static_cast<std::size_t>(got));
    if (got < 0) error = std::string("cannot read the zip archive back: ") + z.error_strerror(z.source_error(source));
    z.source_close(source);
    return got == 0;
}

// The archive of `files` into `archive`; false with `error` set.
bool pack(const std::vector<std::string>& files, std::string& archive, std::string& error) {
    Libzip z;
    if (!z.load(error)) return false;
    zip_error_t e{};
    zip_source_t* source = z.buffer_create(nullptr, 0, 0, &e);
    if (!source) {
        error = std::string("cannot make the zip archive: ") + z.error_strerror(&e);
        z.error_fini(&e);
        return false;
    }
    zip_t* zip = z.open_from_source(source, ZIP_TRUNCATE, &e);
    if (!zip) {
        error = std::string("cannot make the zip archive: ") + z.error_strerror(&e);
        z.error_fini(&e);
        z.source_free(source);
        return false;
    }
    z.keep(source);  // it outlives the archive, which writes into it at the close
    bool done = add_files(z, zip, files, error);
    if (done && z.close(zip) != 0) {
        error = std::string("cannot make the zip archive: ") + z.strerror(zip);
        done = false;
    }
    if (!done) z.discard(zip);
    done = done && read_source(z, source, archive, error);
    z.source_free(source);
    return done;
}

}  // namespace

Expected<std::string> make_zip_archive(const std::vector<std::string>& files) {
    std::string archive, error;
    if (!pack(files, archive, error)) return unexpected("", error);
    return archive;
}

}  // namespace boardkit
