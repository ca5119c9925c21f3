// A folder of outputs that change together, as the files of a fabrication
// set: every file is written into a staging folder inside the folder first,
// and all of them take their names only when every one is complete, so that
// a run that fails or is ended by a signal leaves the folder as it was and a
// board house never gets the copper of one run with the drill of another.
//
// Runs into one folder take turns: each holds a lock on the folder (flock on
// the folder itself, so that no lock file stays behind) from open() to the
// end. What a killed run leaves is only the staging folder, which the next
// run into the folder removes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "boardkit/format/diagnostics.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// Makes the folder `dir` when it is missing, not its parents: answers
// whether it made it, or why it cannot ("DIR is not a folder", "cannot make
// the folder DIR: reason"). Every output folder is made here.
Expected<bool> make_folder(const std::string& dir);

// The staging folder's name: no file of a set ends so.
inline constexpr char kStagingName[] = ".boardkit-staging~";

class StagedFolder {
public:
    StagedFolder() = default;
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;
    // Not committed: the staged files, the staging folder and the folders
    // the run made are removed.
    ~StagedFolder();

    // Makes `dir` and its missing parents, waits for its lock and makes the
    // staging folder; the error when it cannot.
    Expected<void> open(const std::string& dir);
    // A new file of the folder named `name`, or why it cannot be made;
    // `old` is what stands at the name now, as lstat() tells it (nullptr:
    // nothing). The files made before it are written whole by then: they
    // are written out and closed here, so that a set of many files holds
    // one file's buffer at a time (complete() tells of one that was not
    // written whole).
    Expected<ByteWriter*> create(const std::string& name, const struct stat* old);
    // The folder's status, as it was when its lock was taken.
    const struct stat& folder_status() const { return folder_; }
    // The staged files' paths while they are staged, in the order made.
    const std::vector<std::string>& staged() const { return staged_; }
    // Writes out and closes every staged file; the error when one was not
    // written whole.
    Expected<void> complete();
    // Completes the files, then puts each in place; answers the paths in the
    // folder, or the error (and the folder as it was, but for a file that
    // could not be put in place).
    Expected<std::vector<std::string>> commit();

private:
    class Releaser;  // lets go of the files a commit replaces
    bool lock(std::string& error);
    bool make_stage(std::string& error);
    bool place(std::size_t i, Releaser& old_files, std::string& error);
    void remove_stage();
    std::string dir_, stage_;
    int dir_fd_ = -1;
    struct stat folder_ {};
    bool stage_inside_ = false;  // the stage is in dir_ (else in the temporary folder)
    std::vector<std::string> made_;  // the folders the run made, deepest last
    std::vector<std::string> names_, staged_;
    // Writes out and closes the open files; the error when one was not
    // written whole.
    Expected<void> close_open();
    std::vector<std::unique_ptr<ByteWriter>> writers_;  // open until the next is made, or complete()
    std::string not_whole_;  // the first file closed early that was not written whole, why
    // A file that cannot be renamed into place (a link, another user's file
    // in a sticky folder, a stage outside the folder) has its output opened
    // when it is made, and is copied into it at the commit.
    std::vector<std::unique_ptr<ByteWriter>> outputs_;
};

}  // namespace boardkit
