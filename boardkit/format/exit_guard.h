// What must be put right however the process ends: a terminal left raw by
// a question, and a new output file that still has a name of its own. While
// either is pending, every signal that would end the process by its default
// action puts it right first and then takes that action, and a crash puts it
// right before the crash handler already there (a sanitizer's) reports it; a
// signal the process ignores, or handles itself and lives on, is left as it
// is.
#pragma once

#include <termios.h>

namespace boardkit {

// The first step of every program: a closed standard descriptor is opened
// on /dev/null (else the next file opened would take its place, and the
// screen text or a message would land in an output), and a closed pipe or an
// output over the file size limit becomes a failed write, reported at the
// end, not a death half-way through the output (SIGPIPE, SIGXFSZ ignored).
void ready_process();

// The terminal is raw until guard_terminal_off(); `saved` is put back if the
// process is ended by a signal meanwhile.
void guard_terminal(const struct termios& saved);
void guard_terminal_off();

// A named temporary output: removed if the process is ended by a signal
// before guard_temp_off() (renamed into place, or removed).
void guard_temp(const char* name);
void guard_temp_off(const char* name);
// Removes every named temporary output now (the process is about to end).
void remove_guarded_temps();

// A folder the run made: removed if the process is ended by a signal
// before guard_folder_off(). With `emptied`, the files in it go first (the
// staging folder of a set); without, it is removed only when empty (a
// folder made for the outputs). The last guarded goes first.
void guard_folder(const char* path, bool emptied);
void guard_folder_off(const char* path);

}  // namespace boardkit
