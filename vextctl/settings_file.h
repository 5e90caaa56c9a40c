// The TV-out settings as a REGEDIT4 file: what vextctl export writes and vextctl import reads.
//
// The file is one that the system's own registry editor imports as well. Every value is written
// as the driver stores it, a REG_SZ of 50 bytes (the decimal text, its NUL, zeros): a quoted
// string cannot carry the zeros, so the data goes as hex(1): bytes. Line ends are carriage return
// and line feed on every build, so that a file exported on one is byte for byte the file of the
// other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "vextctl/tvout_fields.h"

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
    // The switch that keeps the driver off the encoder, when the file sets it (a registry
    // editor's export of the whole TV-out key holds it).
    std::optional<uint16_t> ignoreSwitch;
    // What the file holds that is left out, "line N: what", for the user to read.
    std::vector<std::string> notes;
};

// No line of a settings file is longer than this, nor a value continued over lines: reading
// stops at a longer one.
constexpr size_t kSettingsLineLimit = 4096;

// Where a file's bytes come from: fills the buffer with up to size bytes and returns how many,
// 0 at the end (or on an error of the source).
using SettingsFileSource = std::function<size_t(char* buffer, size_t size)>;

// Reads a whole file, or nothing: false, with "line N: what is wrong" in *error, when any line
// is not a REGEDIT4 line, names a key outside the TV-out key or a resolution or scan mode that
// has none, a value that is not a setting of its key, or data that the driver would not read as
// that setting's number (0 to 65535, at most 50 bytes of text); also when the file is cut short
// (its last line has no end, a continued value has no next line, a text value lacks its NUL or
// a value padded to 50 bytes has fewer). Values may be quoted strings or hex(1): bytes, which
// may be continued over lines as the registry editor writes them; a comment is one line,
// whatever it ends with. Reading stops at the first line that no REGEDIT4 file can hold (a NUL
// byte, more than kSettingsLineLimit characters), so any input costs a bounded amount of memory.
bool readSettingsFile(const SettingsFileSource& source, SettingsFileContents* contents,
                      std::string* error);
bool readSettingsFile(const std::string& text, SettingsFileContents* contents, std::string* error);

// No host shows a resolution with TV output (for recordsToImport).
constexpr uint16_t kNoLiveResolution = 0xFFFF;

// The records that importing the contents stores: for each resolution that the file names, its
// record as current() reads it with the file's values over it. Common values reach a running
// host at once only through the record of the resolution that it shows: when the file sets any
// and liveResolution (the resolution that a host shows with TV output) is not among those it
// names, that record is stored too, with the common values over it. A file that sets common
// values only and no host to take them stores them through 640x480's record.
std::vector<TVOutStatus> recordsToImport(const SettingsFileContents& contents,
                                         TVOutStatus (*current)(uint16_t code),
                                         uint16_t liveResolution = kNoLiveResolution);

}  // namespace vext::tools
