// The TV-out settings as a REGEDIT4 file: what vextctl export writes and vextctl import reads.
//
// The file is one that the system's own registry editor imports as well. Every value is written
// as the driver stores it, a REG_SZ of 50 bytes (the decimal text, its NUL, zeros): a quoted
// string cannot carry the zeros, so the data goes as hex(1): bytes. Line ends are carriage return
// and line feed on every build, so that a file exported on one is byte for byte the file of the
// other.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "tools/tvout_fields.h"

namespace vext::tools {

// The settings of every resolution as one file: the common values once, under the root key,
// then each resolution's scan mode and positions under its subkeys, in the order given. The
// common values are taken from the first record.
std::string writeSettingsFile(const std::vector<TVOutStatus>& records);

// What a settings file holds: for the common values and for each resolution that it names, the
// fields that it sets.
struct SettingsFileContents {
    std::map<const TVOutField*, uint16_t> common;
    // By resolution code: the per-resolution fields (scan mode, positions).
    std::map<uint16_t, std::map<const TVOutField*, uint16_t>> resolutions;
};

// Reads a whole file, or nothing: false, with "line N: what is wrong" in *error, when any line
// is not a REGEDIT4 line, names a key outside the TV-out key or a resolution or scan mode that
// has none, a value that is not a setting of its key, or data that the driver would not read as
// that setting's number (0 to 65535, at most 50 bytes of text). Values may be quoted strings or
// hex(1): bytes, continued over lines as the registry editor writes them.
bool readSettingsFile(const std::string& text, SettingsFileContents* contents, std::string* error);

// The records that importing the contents stores: for each resolution that the file names, its
// record as current() reads it with the file's values over it. A file that sets common values
// but names no resolution stores them through 640x480's record.
std::vector<TVOutStatus> recordsToImport(const SettingsFileContents& contents,
                                         TVOutStatus (*current)(uint16_t code));

}  // namespace vext::tools
