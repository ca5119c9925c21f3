// What must be put right however the process ends: a terminal left raw by
// a question, and a new output file that still has a name of its own. While
// either is pending, every signal that would end the process puts it right
// first and then takes its default action.
#pragma once

#include <termios.h>

namespace boardkit {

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

}  // namespace boardkit
