// vextctl: the TV-out settings and the live state from a console, on Windows and on the
// simulation alike. Settings go through vextlink's two settings exports, as the panel's do, so
// that a running host gets a live change; the live state is read from the shared sections.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vext::tools {

// Exit codes.
constexpr int kCtlDone = 0;
constexpr int kCtlFailed = 1;        // not stored, not written, no host, or registers that differ
constexpr int kCtlBadInput = 2;      // a word or a file that vextctl does not take; nothing stored
constexpr int kCtlCannotVerify = 3;  // verify could not reach the board or the encoder
constexpr int kCtlCannotSense = 3;   // sense could not reach the board, its encoder or the bus

// Runs one command (the arguments after the program's name), printing to out and err.
int runVextctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// vextctl sense (vextctl_sense.cpp): where a television is connected; kCtlDone when it is on a
// jack that the live outputDevice drives, kCtlFailed when none is or the output leaves its jack
// dark, kCtlCannotSense when the encoder could not be reached.
int senseTelevision(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace vext::tools
