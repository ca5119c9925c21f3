/*
 * Plays a table of command lines against one program and compares what it prints, its status and
 * the folder it leaves. The checks are EXPECTs, so a failing case is reported under its `what` and
 * the later cases still run.
 */
#include "tests/support/frame_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fixture {

std::string overwrite_question(const std::string& output) {
    return "\nThe OUTFILE [" + output + "] exists -- overwrite? Y/[N]: ";
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

void check_frame_paths(const FrameFiles& files, const std::vector<FramePath>& cases) {
    const Bytes old_output = bytes_of("old");
    for (const FramePath& c : cases) {
        Sandbox box;
        box.memory_limit = files.memory_limit;
        for (const auto& [name, bytes] : files.inputs) box.write(name, bytes);
        if (c.output_exists) box.write(files.output, old_output);
        RunResult r = box.run(files.program, c.args, c.keys);
        EXPECT_EQ(r.output, files.head + c.output) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.errors, "") << c.what;
        // Collects the names that may be in the folder, to be compared with the real listing; a
        // stray temporary file fails the case.
        std::set<std::string> expected_folder;
        for (const auto& [name, bytes] : files.inputs) {
            EXPECT_EQ(box.read(name), bytes) << c.what << ": " << name;
            expected_folder.insert(name);
        }
        if (c.written) {
            EXPECT_EQ(box.read(files.output), *c.written) << c.what;
        } else {
            // Nothing was to be written, so the output must exist exactly when it was put there
            // before the run, and then still hold "old".
            EXPECT_EQ(box.exists(files.output), c.output_exists) << c.what;
            if (c.output_exists) {
                EXPECT_EQ(box.read(files.output), old_output) << c.what;
            }
        }
        if (c.written || c.output_exists) expected_folder.insert(files.output);
        std::set<std::string> folder;
        for (const auto& e : std::filesystem::directory_iterator(box.path(""))) folder.insert(e.path().filename());
        EXPECT_EQ(folder, expected_folder) << c.what;
    }
}

}  // namespace fixture
