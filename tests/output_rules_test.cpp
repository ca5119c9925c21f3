// Where outputs end up and what reaches the screen, in the environments a
// user's shell makes: links, descriptor paths, folders the user cannot
// write, sticky folders, closed descriptors, file size limits, endless
// inputs and terminals. Each case is a few lines of shell in a sandbox of
// its own; the programs and boardkit are $B/NAME.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "boardkit/format/screen_text.h"
#include "tests/support/runner.h"
#include "tests/support/terminal.h"

namespace {

using fixture::RunResult;
using fixture::Sandbox;

// The setup and the check run as the user of the test. Only the run goes through the wrapper,
// which may change the user or the mounts. An empty setup, check or errors is skipped, while the
// status is compared in every case.
struct ShellCase {
    const char* what;
    std::string setup;   // before the run, in the sandbox
    std::string run;     // the run whose status is checked
    int status;
    std::string check;   // after the run: must succeed
    std::string errors = {};  // when set, a part of the run's standard error
};

RunResult shell(const Sandbox& box, const std::string& script, int seconds = 60) {
    const std::string bin = fixture::program_path("boardkit");
    // A set's job file is dated: runs whose sets are compared date theirs alike.
    const std::string prelude =
            "export B=" + fixture::shell_quoted(bin.substr(0, bin.rfind('/'))) + " SOURCE_DATE_EPOCH=1700000000\n";
    return box.run("/bin/sh", {"-c", prelude + script}, "", seconds);
}

// A sandbox with the example files, for one case.
void run_case(const ShellCase& c, const std::string& wrap_run = "%s") {
    Sandbox box;
    // Together with bad.png this puts four files in the sandbox. The checks that expect 5 entries
    // therefore mean these four and the output, with no temporary file left behind.
    for (const char* name : {"demo.brd", "second.brd", "demo.apr"}) box.write(name, fixture::example(name));
    // Just the eight bytes of the PNG signature, an input that is certainly not a board.
    box.write("bad.png", std::string("\x89PNG\r\n\x1a\n", 8));
    // Lets another user, such as nobody in kAsNobody, enter the folder and read from it without
    // being able to create files in it.
    ASSERT_EQ(chmod(box.path("").c_str(), 0755), 0);
    if (!c.setup.empty()) {
        // With set -e the first failing command ends the setup, so a broken setup is reported as
        // such and not as a wrong result of the run.
        const RunResult s = shell(box, "set -e\n" + c.setup);
        ASSERT_EQ(s.status, 0) << c.what << ": setup: " << s.errors;
    }
    std::string run = wrap_run;
    // The whole run becomes one quoted word, the argument of the innermost shell, so its pipes,
    // redirections and ulimit act inside the wrapper. A wrapper must contain %s; without it, find
    // gives npos and replace throws.
    run.replace(run.find("%s"), 2, fixture::shell_quoted(c.run));
    const RunResult r = shell(box, run);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors;
    // Only a part has to match, so a case can give just the end or the beginning of a message.
    if (!c.errors.empty()) {
        EXPECT_NE(r.errors.find(c.errors), std::string::npos) << c.what << "\n" << r.errors;
    }
    if (!c.check.empty()) {
        const RunResult after = shell(box, c.check);
        EXPECT_EQ(after.status, 0) << c.what << ": " << c.check << "\n" << after.output << after.errors;
    }
}

void run_cases(const std::vector<ShellCase>& cases, const std::string& wrap_run = "sh -c %s") {
    // An ASSERT in run_case leaves only that call, so the remaining cases still run after a failed
    // one.
    for (const ShellCase& c : cases) run_case(c, wrap_run);
}

// The effective user counts here, since unshare and setpriv need its privileges to make mounts and
// change the user.
bool is_root() { return ::geteuid() == 0; }

// 255 bytes is the longest file name on common Linux file systems. A temporary name made by adding
// to the output's name would be too long for the folder.
const std::string kLongestName(255, 'n');

TEST(OutputRules, InAnOrdinaryFolder) {
    run_cases({
            {"a link is written through, the link stays",
             "echo old > real.json; ln -s real.json link.json", "$B/boardkit json demo.brd -o link.json", 0,
             "test -L link.json && [ \"$(readlink link.json)\" = real.json ] && $B/boardkit json demo.brd | cmp - real.json"},
            {"a program's output through a relative link into another folder keeps the target's mode",
             "mkdir d; echo old > d/real.brd; chmod 640 d/real.brd; ln -s d/real.brd link.brd",
             "printf yy | $B/MIRTOK demo.brd link.brd", 0,
             "printf yy | $B/MIRTOK demo.brd ref.brd >/dev/null; test -L link.brd && cmp ref.brd d/real.brd && "
             "[ \"$(stat -c %a d/real.brd)\" = 640 ] && [ \"$(ls -A d)\" = real.brd ]"},
            {"a chain of links that ends nowhere: the file is made where it ends",
             "ln -s l2 l1; ln -s new.svg l2", "$B/boardkit svg demo.brd -o l1", 0,
             "test -L l1 && test -L l2 && grep -q '<svg' new.svg"},
            {"a link loop fails as cp fails, the links stay", "ln -s lb la; ln -s la lb",
             "$B/boardkit json demo.brd -o la", 1, "test -L la && test -L lb && [ \"$(ls -A | wc -l)\" = 6 ]",
             "boardkit: error: cannot create la: Too many levels of symbolic links\n"},
            {"a chain of more links than the system follows fails so too",
             "i=0; while [ $i -le 40 ]; do ln -s c$((i + 1)) c$i; i=$((i + 1)); done",
             "$B/boardkit json demo.brd -o c0", 1, "! test -e c41 && test -L c0",
             "boardkit: error: cannot create c0: Too many levels of symbolic links\n"},
            {"the longest name the folder takes, boardkit", "", "$B/boardkit json demo.brd -o " + kLongestName, 0,
             "test -s " + kLongestName + " && [ \"$(ls -A | wc -l)\" = 5 ]"},
            {"the longest name the folder takes, a program", "", "printf yy | $B/FENTO demo.brd " + kLongestName + " GND",
             0, "test -s " + kLongestName + " && [ \"$(ls -A | wc -l)\" = 5 ]"},
            {"a write-protected output is refused", "echo old > p.json; chmod 444 p.json",
             "$B/boardkit json demo.brd -o p.json", 1, "[ \"$(cat p.json)\" = old ]",
             "boardkit: error: p.json is write-protected (--force replaces it)\n"},
            {"--force replaces it and keeps its mode", "echo old > p.json; chmod 444 p.json",
             "$B/boardkit json demo.brd -o p.json --force", 0,
             "$B/boardkit json demo.brd | cmp - p.json && [ \"$(stat -c %a p.json)\" = 444 ]"},
            {"- is standard input", "", "$B/boardkit json - -o out.json < demo.brd", 0,
             "$B/boardkit json demo.brd | cmp - out.json"},
            {"- is standard input for a plot", "", "$B/boardkit gerber --apertures demo.apr - -o out.gbr < /dev/null", 0,
             "grep -q M02 out.gbr"},
            {"standard input is read once", "", "$B/boardkit kicad - --drill - < demo.brd", 1, "",
             "boardkit: error: standard input (-) can be only one of the inputs\n"},
            {"--version after a subcommand", "", "[ \"$($B/boardkit json --version)\" = 'boardkit 1.0' ]", 0, ""},
            {"a closed standard error: the warning does not land in the output",
             "cat demo.brd > trail.brd; printf junk >> trail.brd", "$B/boardkit json trail.brd -o out.json 2>&-", 0,
             "[ \"$(head -c 1 out.json)\" = '{' ]"},
            {"over the file size limit: a message, status 1, the old output stays", "echo old > o.svg",
             "ulimit -f 1; $B/boardkit svg demo.brd -o o.svg", 1, "[ \"$(cat o.svg)\" = old ] && [ \"$(ls -A | wc -l)\" = 5 ]",
             "boardkit: error: cannot write o.svg: File too large\n"},
            {"an endless plot ends at the limit of what boardkit holds", "echo old > out.gbr",
             "(echo 'D10*'; yes 'X100Y100D03*') | $B/boardkit gerber --apertures demo.apr - -o out.gbr", 1,
             "[ \"$(cat out.gbr)\" = old ] && [ \"$(ls -A | wc -l)\" = 5 ]",
             "the most boardkit holds of one input\n"},
    });
}

// The zip z.zip holds the files of the set in set/, whole, and nothing else.
const std::string kWholeZip =
        "unzip -tq z.zip && [ \"$(unzip -Z1 z.zip | wc -l)\" = \"$(ls set | wc -l)\" ] && for f in set/*; do unzip -p z.zip \"${f#set/}\" | cmp - \"$f\" || exit 1; done";

// The files of demo.brd's set in fab/, as a run alone writes them into ref/.
const std::string kDemoSet = "$B/boardkit fab demo.brd -o ref 2>/dev/null && diff -r ref fab";

TEST(OutputRules, TheFabricationSetIsOneChange) {
    const std::string long_name(249, 'n');
    run_cases({
            {"a failed run leaves no file, and no folder it made", "",
             "$B/boardkit fab demo.brd -o new/deep --name " + long_name, 1, "! test -e new && [ \"$(ls -A | wc -l)\" = 4 ]",
             "boardkit: error: cannot create new/deep/" + long_name + "-PTH.drl: File name too long\n"},
            {"a failed run leaves the old set as it was", "$B/boardkit fab second.brd --name demo -o fab; cp -R fab old; mkdir zd",
             "$B/boardkit fab demo.brd -o fab --zip zd", 1, "diff -r old fab",
             "boardkit: error: cannot create zd: Is a directory\n"},
            {"what a killed run left is removed by the next",
             "mkdir -p fab/.boardkit-staging~; echo cut > fab/.boardkit-staging~/demo.GTL",
             "$B/boardkit fab demo.brd -o fab", 0, kDemoSet},
            {"a dangling link in the folder that leads out of it is refused", "mkdir fab; ln -s ../outside.GTL fab/demo.GTL",
             "$B/boardkit fab demo.brd -o fab", 1, "! test -e outside.GTL && [ \"$(ls -A fab)\" = demo.GTL ]",
             "boardkit: error: not writing through fab/demo.GTL: it is a dangling link to a file outside fab\n"},
            {"a file of the set that is the board under another name is refused", "mkdir fab; ln demo.brd fab/demo.ipc",
             "$B/boardkit fab demo.brd -o fab", 1, "cmp demo.brd fab/demo.ipc && [ \"$(ls -A fab)\" = demo.ipc ]",
             "boardkit: error: output fab/demo.ipc is the input demo.brd\n"},
            {"a link in the folder to the board is refused", "mkdir fab; ln -s ../demo.brd fab/demo.GTL",
             "$B/boardkit fab demo.brd -o fab", 1, "test -L fab/demo.GTL && cmp demo.brd fab/demo.GTL",
             "boardkit: error: output fab/demo.GTL is the input demo.brd\n"},
            {"a set made again keeps each old file's mode", "$B/boardkit fab second.brd --name demo -o fab; chmod 600 fab/demo.GTL; "
             "chmod 640 fab/demo.ipc", "$B/boardkit fab demo.brd -o fab", 0,
             kDemoSet + " && [ \"$(stat -c %a fab/demo.GTL fab/demo.ipc fab/demo.GBL | tr '\\n' ' ')\" = '600 640 644 ' ]"},
            {"a link in the folder to a file of its own is written through",
             "mkdir fab; echo old > fab/top.gtl; ln -s top.gtl fab/demo.GTL", "$B/boardkit fab demo.brd -o fab", 0,
             "test -L fab/demo.GTL && $B/boardkit fab demo.brd -o ref 2>/dev/null && cmp ref/demo.GTL fab/top.gtl"},
            {"the zip through a link: the link stays", "ln -s real.zip z.zip", "$B/boardkit fab demo.brd -o set --zip z.zip", 0,
             "test -L z.zip && " + kWholeZip + " && [ \"$(ls -A | grep -c zip)\" = 2 ]"},
            {"a write-protected zip is refused before the set is written", "echo old > z.zip; chmod 444 z.zip",
             "$B/boardkit fab demo.brd -o set --zip z.zip", 1, "! test -e set && [ \"$(cat z.zip)\" = old ]",
             "boardkit: error: z.zip is write-protected (--force replaces it)\n"},
            {"the zip with the longest name the folder takes", "", "$B/boardkit fab demo.brd -o set --zip " + kLongestName, 0,
             "mv " + kLongestName + " z.zip && " + kWholeZip + " && [ \"$(ls -A | wc -l)\" = 6 ]"},
    });
}

// A run ended by a signal at one of several points leaves no file of its
// own, or the whole set (the signal came after the commit); a SIGKILL may
// leave the folder it made and the staging folder in it, beside the files
// already moved when it came in the moves, and the next run puts the whole
// set in place. Counted over the runs the signal stopped, which must be some of
// each. The largest board makes a run long enough to be stopped half-way
// (it has no closed outline and no drill file: the set is cut along its
// copper, its dots taken for dots).
TEST(OutputRules, ASignalLeavesTheWholeSetOrNone) {
    run_case({"SIGINT, SIGTERM, SIGHUP, SIGKILL",
              fixture::shell_quoted(BOARDKIT_BIG_BOARD) + " big.brd && $B/boardkit fab big.brd -o ref --outline-margin 100 --no-vias 2>/dev/null",
              "for sig in INT TERM HUP KILL; do stopped=0; i=0; while [ $i -lt 24 ]; do i=$((i + 1)); rm -rf fab; "
              "env --default-signal $B/boardkit fab big.brd -o fab --outline-margin 100 --no-vias 2>/dev/null & p=$!; "
              "sleep 0.00$((i % 10)); kill -$sig $p 2>/dev/null; wait $p; [ $? -gt 128 ] || continue; "
              "stopped=$((stopped + 1)); left=$(ls -A fab 2>/dev/null | tr '\\n' ' '); "
              "case \"$sig:$left\" in *: | KILL:.boardkit-staging~\\ * ) ;; *) diff -r ref fab >&2 || exit 1;; esac; "
              "if [ $sig = KILL ] && [ -e fab ]; then $B/boardkit fab big.brd -o fab --outline-margin 100 --no-vias 2>/dev/null; diff -r ref fab >&2 || exit 1; fi; "
              "done; echo $sig stopped $stopped >&2; [ $stopped -gt 0 ] || exit 1; done",
              0, ""},
             "sh -c %s");
}

// A text of megabytes, written over an old file and into a new one, holds
// the blocks of its bytes alone (room taken ahead and not given back would
// show) and the bytes the command writes into a pipe.
TEST(OutputRules, ALongOutputKeepsOnlyTheBlocksOfItsBytes) {
    run_case({"json and svg of the largest board",
              fixture::shell_quoted(BOARDKIT_BIG_BOARD) + " big.brd && echo old > big.json",
              "for f in json svg; do $B/boardkit $f big.brd -o big.$f && $B/boardkit $f big.brd | cmp - big.$f || exit 1; "
              "set -- $(stat -c '%b %B %s' big.$f); [ $(($1 * $2)) -le $(($3 + 262144)) ] || { echo $f: $* >&2; exit 1; }; done",
              0, ""},
             "sh -c %s");
}

// Five runs of one board beside five of another under the same name, into
// one folder, in rounds: each round ends with one board's whole set.
TEST(OutputRules, ConcurrentSetsNeverMix) {
    run_case({"5 + 5 runs, 10 rounds",
              "$B/boardkit fab demo.brd -o ra 2>/dev/null; $B/boardkit fab second.brd --name demo -o rb",
              "for r in 1 2 3 4 5 6 7 8 9 10; do rm -rf fab; for i in 1 2 3 4 5; do $B/boardkit fab demo.brd -o fab 2>/dev/null & "
              "$B/boardkit fab second.brd --name demo -o fab & done; wait; "
              "diff -r ra fab >/dev/null || diff -r rb fab >/dev/null || { echo round $r mixed >&2; exit 1; }; done",
              0, ""},
             "sh -c %s");
}

// /dev of its own in a private mount namespace: the links /dev/stdout,
// /dev/stderr and /dev/fd as the system makes them, and /dev/null. The
// machine's /dev is never written; after each run the namespace's links
// must still be links.
const std::string kOwnDev =
        "unshare -m sh -c 'mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && "
        "ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd/2 /dev/stderr && "
        "sh -c \"$1\"; s=$?; test -L /dev/stdout && test -L /dev/stderr || exit 99; exit $s' sh %s";

TEST(OutputRules, DescriptorPathsAreWrittenThroughTheirDescriptor) {
    if (!is_root()) GTEST_SKIP() << "a mount namespace of its own needs root";
    const std::string same_json = "$B/boardkit json demo.brd | cmp - x.json";
    run_cases({
            {"a program's board to /dev/stderr", "", "printf yy | $B/FENTO demo.brd /dev/stderr GND 2> out.brd > screen.txt",
             0, "printf yy | $B/FENTO demo.brd ref.brd GND > /dev/null && cmp ref.brd out.brd"},
            {"/dev/stdout", "", "$B/boardkit json demo.brd -o /dev/stdout > x.json", 0, same_json},
            {"/dev/fd/3", "", "$B/boardkit json demo.brd -o /dev/fd/3 3> x.json", 0, same_json},
            {"/proc/self/fd/3", "", "$B/boardkit json demo.brd -o /proc/self/fd/3 3> x.json", 0, same_json},
            {"a link to /dev/stdout", "ln -s /dev/stdout out.link", "$B/boardkit json demo.brd -o out.link > x.json", 0,
             same_json + " && test -L out.link"},
            {"/dev/stdout as a pipe", "", "$B/boardkit json demo.brd -o /dev/stdout | cat > x.json", 0, same_json},
            {"/dev/stdout appended to", "echo head > x.json", "$B/boardkit json demo.brd -o /dev/stdout >> x.json", 0,
             "$B/boardkit json demo.brd > ref.json && [ \"$(head -n 1 x.json)\" = head ] && tail -n +2 x.json | cmp - ref.json"},
            {"a failed run leaves the file behind /dev/stdout as it was", "echo old > x.json",
             "$B/boardkit json bad.png -o /dev/stdout >> x.json", 1, "[ \"$(cat x.json)\" = old ]"},
            {"a set's zip to /dev/stdout", "", "$B/boardkit fab demo.brd -o set --zip /dev/stdout > z.zip", 0, kWholeZip},
            {"a set's zip to /dev/stderr", "", "$B/boardkit fab second.brd -o set --zip /dev/stderr 2> z.zip", 0, kWholeZip},
            {"a set's zip to /dev/fd/3", "", "$B/boardkit fab demo.brd -o set --zip /dev/fd/3 3> z.zip", 0, kWholeZip},
            {"a set's zip to /proc/self/fd/1", "", "$B/boardkit fab demo.brd -o set --zip /proc/self/fd/1 > z.zip", 0,
             kWholeZip},
    }, kOwnDev);
}

// A temporary folder with no room, in a mount namespace of its own (the
// sandbox stays reachable as the working folder): a long plot's scratch
// file and an in-place output's new file live beside the output, and so
// the runs never need the temporary folder.
//
// The built programs are mounted into the new /tmp first, so that a
// checkout under /tmp runs them as well; the sandbox is the working folder
// and needs no path. `then` wraps the run in the namespace (as `nobody`).
std::string own_tmp(const std::string& options, const std::string& then = "sh -c") {
    return "unshare -m sh -c 'exec 9<\"$B\" && mount -t tmpfs -o " + options + " tmpfs /tmp && mkdir /tmp/.bin && "
           "mount --no-canonicalize --bind /proc/self/fd/9 /tmp/.bin && exec 9<&- && B=/tmp/.bin " + then +
           " \"$1\"' sh %s";
}

TEST(OutputRules, NewFilesLiveBesideTheOutput) {
    if (!is_root()) GTEST_SKIP() << "a mount namespace of its own needs root";
    const std::string full_tmp = own_tmp("size=16k");
    run_cases({
            {"a plot longer than what is held in memory",
             "(echo 'D10*'; yes 'X100Y100D03*' | head -n 300000) > big.pln",
             "$B/boardkit gerber --apertures demo.apr big.pln -o out.gbr", 0,
             "[ \"$(grep -c D03 out.gbr)\" = 300000 ] && [ \"$(ls -A | wc -l)\" = 6 ]"},
            {"a sticky folder's file written in place", "mkdir -m 1777 st; echo old > st/out; chmod 666 st/out",
             "setpriv --reuid=nobody --regid=nogroup --clear-groups $B/boardkit json demo.brd -o st/out", 0,
             "$B/boardkit json demo.brd | cmp - st/out && [ \"$(ls -A st)\" = out ]"},
    }, full_tmp);
}

// A full disk: a folder on a small file system of its own, in a mount
// namespace; each error gives the system's reason, and nothing of the run
// stays on the disk (looked at before the namespace, and the disk, go).
TEST(OutputRules, ErrorsSayWhy) {
    if (!is_root()) GTEST_SKIP() << "a mount namespace of its own needs root";
    const std::string small_disk =
            "unshare -m sh -c 'mount -t tmpfs -o size=32k tmpfs full && sh -c \"$1\"; s=$?; "
            "[ -z \"$(ls -A full)\" ] || { ls -A full >&2; exit 9; }; exit $s' sh %s";
    run_cases({
            {"a plot's scratch file", "mkdir full; (echo 'D10*'; yes 'X100Y100D03*' | head -n 300000) > big.pln",
             "$B/boardkit gerber --apertures demo.apr big.pln -o full/out.gbr", 1, "",
             "boardkit: error: cannot write the scratch file: No space left on device\n"},
            {"a file of the set", "mkdir full",
             "$B/boardkit fab demo.brd -o full/fab 2> err; s=$?; cat err >&2; "
             "grep -q '^boardkit: error: cannot write full/fab/demo[-.][-A-Za-z_.]*: No space left on device$' err || exit 8; exit $s",
             1, ""},
    }, small_disk);
}

// As the unprivileged user `nobody`, in a folder it may not write: the
// outputs are written in place, and only by a run that succeeds.
// Their temporary folder is one of their own, whatever $TMPDIR the tests
// run with.
// The built programs are copied into the sandbox first: a checkout inside a
// folder only its owner may enter (`mktemp -d`) keeps its own out of reach.
const std::string kNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
const std::string kNobodyPrograms = "mkdir -p nobody-bin && cp \"$B\"/* nobody-bin/ && B=$PWD/nobody-bin && ";
const std::string kAsNobody =
        kNobodyPrograms + "mkdir -p tmp-nobody && chown nobody tmp-nobody && TMPDIR=$PWD/tmp-nobody " + kNobody + " sh -c %s";
// Made by root, so nobody can write to ro/out through its mode 666 but cannot add, rename or
// remove entries in ro. The inode number is saved outside ro to keep it out of the count in
// kOldKept. cut.brd holds the first 1000 bytes of a good board.
const std::string kReadOnlyFolder =
        "mkdir ro; cp demo.brd second.brd bad.png ro/; head -c 1000 demo.brd > ro/cut.brd; echo old > ro/out; "
        "chmod 666 ro/out; stat -c %i ro/out > inode\n";
// Checks the content and the count: demo.brd, second.brd, bad.png, cut.brd and out make five, so a
// leftover file fails the case as well.
const std::string kOldKept = "[ \"$(cat ro/out)\" = old ] && [ \"$(ls -A ro | wc -l)\" = 5 ]";

const std::string same_inode = " && [ \"$(stat -c %i ro/out)\" = \"$(cat inode)\" ] && [ \"$(stat -c %a%U ro/out)\" = 666root ]";

TEST(OutputRules, InPlaceOutputsKeepTheOldFileOnFailure) {
    if (!is_root()) GTEST_SKIP() << "running as another user needs root";
    run_cases({
            {"FENTO on a PNG", kReadOnlyFolder, "cd ro && printf yyy | $B/FENTO bad.png out GND", 1, kOldKept},
            {"MIRTOK on a PNG", kReadOnlyFolder, "cd ro && printf yyy | $B/MIRTOK bad.png out", 1, kOldKept},
            {"NUSKAVE on a PNG", kReadOnlyFolder, "cd ro && printf yyy | $B/NUSKAVE bad.png out", 1, kOldKept},
            {"ZEMTA on a PNG", kReadOnlyFolder, "cd ro && printf yyy | $B/ZEMTA bad.png out", 1, kOldKept},
            {"boardkit json on a PNG", kReadOnlyFolder, "$B/boardkit json ro/bad.png -o ro/out", 1, kOldKept},
            {"FENTO on a cut board", kReadOnlyFolder, "cd ro && printf yyy | $B/FENTO cut.brd out GND", 1, kOldKept},
            {"KALIDOTH over the file size limit", kReadOnlyFolder,
             "cd ro && ulimit -f 1 && printf yyy | $B/KALIDOTH demo.brd second.brd out", 1, kOldKept},
            {"boardkit svg over the file size limit", kReadOnlyFolder, "ulimit -f 1; $B/boardkit svg ro/demo.brd -o ro/out",
             1, kOldKept, "boardkit: error: cannot write ro/out: File too large\n"},
            {"a run that succeeds writes the file in place", kReadOnlyFolder,
             "cd ro && printf yy | $B/FENTO demo.brd out GND", 0,
             "printf yy | $B/FENTO ro/demo.brd ref.brd GND > /dev/null && cmp ref.brd ro/out" + same_inode},
            {"boardkit writes it in place too", kReadOnlyFolder, "$B/boardkit json ro/demo.brd -o ro/out", 0,
             "$B/boardkit json ro/demo.brd | cmp - ro/out" + same_inode},
            {"another user's writable file in a sticky folder is written in place",
             "mkdir -m 1777 st; echo old > st/out; chmod 666 st/out", "$B/boardkit json demo.brd -o st/out", 0,
             "$B/boardkit json demo.brd | cmp - st/out && [ \"$(ls -A st)\" = out ]"},
            {"another user's protected file in a sticky folder: the message says why and what can be done",
             "mkdir -m 1777 st; echo old > st/out", "$B/boardkit json demo.brd -o st/out", 1,
             "[ \"$(cat st/out)\" = old ] && [ \"$(ls -A st)\" = out ]",
             "boardkit: error: cannot replace st/out: it is another user's file in a folder with the sticky bit (st), "
             "where only its owner may replace it, and it may not be written; write to another name"},
            {"--force cannot do more there", "mkdir -m 1777 st; echo old > st/out",
             "$B/boardkit json demo.brd -o st/out --force", 1, "[ \"$(cat st/out)\" = old ]",
             "write to another name, or ask its owner to remove it"},
            {"another user's dangling link in a sticky folder is not written through",
             "mkdir -m 1777 st; ln -s ../made st/dl; chown -h daemon st/dl", "$B/boardkit json demo.brd -o st/dl", 1,
             "! test -e made && test -L st/dl",
             "boardkit: error: not writing through st/dl: it is another user's link in a folder with the sticky bit (st), "
             "and it names no file; remove it, or write to another name\n"},
            {"a set's zip in a folder that takes no new file is written in place", kReadOnlyFolder + "mkdir -m 777 set",
             "$B/boardkit fab ro/second.brd -o set --zip ro/out", 0,
             "cp ro/out z.zip && " + kWholeZip + same_inode},
    }, kAsNobody);
}

// No temporary file anywhere: $TMPDIR is /tmp, which takes no file of theirs, the output's
// folder takes no new file. The result is held in memory till the commit.
TEST(OutputRules, InPlaceOutputsWithoutATemporaryFolder) {
    if (!is_root()) GTEST_SKIP() << "running as another user needs root";
    const std::string as_nobody_without_tmp = own_tmp("mode=711", "TMPDIR=/tmp " + kNobody + " sh -c");
    run_cases({
            {"a failed run keeps the old file", kReadOnlyFolder, "$B/boardkit json ro/cut.brd -o ro/out", 1, kOldKept},
            {"a failed program keeps it too", kReadOnlyFolder, "printf yyy | $B/FENTO ro/cut.brd ro/out GND", 1, kOldKept},
            {"a run that succeeds writes it", kReadOnlyFolder, "$B/boardkit json ro/demo.brd -o ro/out", 0,
             "$B/boardkit json ro/demo.brd | cmp - ro/out"},
    }, as_nobody_without_tmp);
}

// Two hundred runs write one file in place at once, half of them a longer
// JSON than the other half: each round ends with one run's whole file.
TEST(OutputRules, ConcurrentInPlaceWritersTakeTurns) {
    if (!is_root()) GTEST_SKIP() << "running as another user needs root";
    run_case({"200 writers, 8 rounds", kReadOnlyFolder,
              "$B/boardkit json ro/demo.brd > a.json && $B/boardkit json ro/second.brd > b.json && for r in 1 2 3 4 5 6 7 8; do "
              "i=0; while [ $i -lt 100 ]; do $B/boardkit json ro/demo.brd -o ro/out & $B/boardkit json ro/second.brd -o ro/out & "
              "i=$((i + 1)); done; wait; cmp -s ro/out a.json || cmp -s ro/out b.json || { echo round $r mixed >&2; exit 1; }; "
              "done", 0, "[ \"$(ls -A ro | wc -l)\" = 5 ]"},
             kNobodyPrograms + "mkdir tmp-nobody && chown nobody tmp-nobody && chmod 777 . && TMPDIR=$PWD/tmp-nobody " + kNobody +
                     " sh -c %s");
}

TEST(OutputRules, ScreenTextShowsControlBytes) {
    // Control bytes below 0x20, except the newline, and DEL take caret notation, so a tab becomes
    // ^I. Bytes 0x80 to 0x9F become \x and two hex digits unless they belong to a whole UTF-8
    // character that is itself no control. The split literals before 2J keep the 2 from being read
    // as a further hex digit.
    const struct {
        std::string text, shown;
    } cases[] = {
            {"plain text\n", "plain text\n"},
            {"a\x1b]0;PW\ab", "a^[]0;PW^Gb"},
            {std::string("\0\t\x7f", 3), "^@^I^?"},
            {"\x9b" "2J", "\\x9B2J"},                      // an 8-bit CSI
            {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},             // the same as a UTF-8 character
            {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 characters stay whole
            {"\xe2\x82", "\xe2\\x82"},                     // a character cut short: its bytes alone
            {"\xff\xa0", "\xff\xa0"},                      // no control in any code page
    };
    for (const auto& c : cases) EXPECT_EQ(boardkit::screen_text(c.text), c.shown) << c.shown;
    // A character cut by the end of a buffer waits for its rest.
    std::string shown;
    // The last argument says that more input follows. The call returns 2, the bytes it used up,
    // and the caller has to offer the remaining two again with the next ones. Without that,
    // screen_text shows the same two bytes at once, the second as \x82.
    EXPECT_EQ(boardkit::append_screen_text(shown, "ab\xe2\x82", true), 2u);
    EXPECT_EQ(shown, "ab");
}

// The board's GND net renamed to a window title sequence and an 8-bit CSI.
fixture::Bytes hostile_board() {
    fixture::Bytes b = fixture::example("demo.brd");
    // Both strings are eight bytes long, so the replacement keeps every offset and length in the
    // board as it was.
    const std::string from = "GND     ", to = "\x1b]0;PW\a\x9b";
    // Adding on the left of the comparison avoids the wrap to a huge number that b.size() -
    // from.size() would give for a file shorter than the name.
    for (std::size_t i = 0; i + from.size() <= b.size(); ++i)
        if (std::equal(from.begin(), from.end(), b.begin() + static_cast<long>(i))) std::copy(to.begin(), to.end(), b.begin() + static_cast<long>(i));
    return b;
}

TEST(OutputRules, NothingFromAnInputReachesATerminalRaw) {
    Sandbox box;
    box.write("esc.brd", hostile_board());
    fixture::Bytes c1 = fixture::example("demo.brd");  // a net named DEL, U+009B (CSI) and "[2J"
    const std::string gnd = "GND     ", csi = "\x7f\xc2\x9b[2J  ";
    std::copy(csi.begin(), csi.end(), std::search(c1.begin(), c1.end(), gnd.begin(), gnd.end()));
    box.write("csi.brd", c1);
    const std::string esc_name = "\x1b[2J.brd";
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string shown;
        std::vector<fixture::Step> steps = {};
    } cases[] = {
            {"boardkit check's net names", "boardkit", {"check", "esc.brd"}, "open net ^[]0;PW^G\\x9B in 3 parts"},
            {"ORVA's board names", "ORVA", {"esc.brd"}, "[^[]0;PW^G\\x9B]=0084"},
            {"a program's file name", "FENTO", {esc_name, "out.brd", "GND"}, "ERROR: Cannot open INFILE [^[[2J.brd]",
             {{"Proceed?", "y"}}},
            {"boardkit's file name", "boardkit", {"json", esc_name}, "boardkit: error: ^[[2J.brd: cannot open"},
            {"boardkit json's net names", "boardkit", {"json", "csi.brd"}, "\"net\":\"^?\\xC2\\x9B[2J\""},
    };
    for (const auto& c : cases) {
        termios before{};
        const fixture::TerminalRun run = fixture::run_on_terminal(box, c.program, c.args, c.steps, &before);
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << c.what;
        EXPECT_EQ(run.output.find('\x9b'), std::string::npos) << c.what;
    }
    // To a pipe the bytes stay the board's.
    const RunResult piped = box.run("boardkit", {"check", "esc.brd"});
    EXPECT_NE(piped.output.find("open net \x1b]0;PW\a\x9b in 3 parts"), std::string::npos);
}

}  // namespace
