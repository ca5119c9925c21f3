// Where an output's bytes go: the file its path names once the links are
// followed, or the open descriptor of the process it names; and the short
// names of the new files that take an output's place.
#pragma once

#include <string>
#include <sys/stat.h>

namespace boardkit {

struct OutputPlace {
    std::string path;     // the file the output names, its links followed
    int descriptor = -1;  // or, when set, the open descriptor the path names
    bool loop = false;    // the links loop, or are more than the system follows (ELOOP)
    // A link of the chain that the system follows only for its owner: another
    // user's link in a sticky folder anyone may write (/tmp).
    std::string guarded_link;
};

// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N (and a link to one
// of them) name a descriptor the process has open: they are written through
// that descriptor, never renamed over. Any other link is followed to the
// file it names in the end, so that the link stays a link.
OutputPlace resolve_output(const char* path);

// The folder of a path ("." for a bare name).
std::string folder_of(const std::string& path);

// Another user's file in a sticky folder (/tmp): nobody but its owner and
// the folder's owner may rename over it.
bool sticky_protected(const std::string& path, const struct stat& file);
// The same for a file of the folder whose status is `folder`.
bool sticky_protected(const struct stat& folder, const struct stat& file);

// Why an output cannot be opened (errno `error`), in words: "cannot create
// PATH: REASON", or what the sticky folder allows and what can be done.
std::string cannot_open_output(const std::string& path, int error);
// The refusal of an output that no --force can replace: another user's file
// in a sticky folder that the user may not write; "" when it is not one.
std::string sticky_refusal(const std::string& path);
// The same for `path`, a regular file (no link) of status `file` in the
// folder of status `folder`.
std::string sticky_refusal(const std::string& path, const struct stat& file, const struct stat& folder);

// A new file in `folder` named ".bk" and six random letters, short enough
// beside any name the folder may hold; its descriptor, or -1.
int create_short_named(const std::string& folder, std::string& name);
// Gives an unnamed file (O_TMPFILE) such a name; false when it cannot.
bool link_short_named(int fd, const std::string& folder, std::string& name);

// A nameless file in `folder` (none: skipped), else in $TMPDIR, else in
// /tmp, else (`in_memory`) in memory: gone when it is closed, however the
// process ends; -1 when none can be made.
int create_nameless_temp(const std::string& folder, bool in_memory = true);

}  // namespace boardkit
