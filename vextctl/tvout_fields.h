// The TV-out settings record as people name and type it: one list of its fields and one reader
// of "RES" and "FIELD=N" words, for every command that shows or changes settings (vextsim tvout
// on the simulation, vextctl on Windows and the simulation alike).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/settings.h"

namespace vext::tools {

struct TVOutField {
    const char* name;
    uint16_t* (*field)(TVOutStatus&);
    // The registry value that holds it, and where: under the root key, the resolution's subkey,
    // or the scan subkey of scan (0 overscan, 1 underscan).
    enum class Place { Root, Resolution, Scan } place;
    int scan;
    const char* valueName;

    uint16_t get(const TVOutStatus& s) const { return *field(const_cast<TVOutStatus&>(s)); }
};

// Every field of the record but the resolution, in the record's order.
constexpr int kTVOutFieldCount = 12;
extern const TVOutField kTVOutFields[kTVOutFieldCount];

// The field of that name, or nullptr.
const TVOutField* findTVOutField(const std::string& name);

// The names of the fields, comma-separated, for messages and help.
std::string tvOutFieldNames();

// A whole unsigned number, decimal or 0x hex, at most max; false on anything else (a sign,
// white space, a character after the digits).
bool parseWholeNumber(const std::string& text, unsigned long max, unsigned long* value);

// A resolution name ("640x480") or the code of a named one (7, 0x7); for a read, also such a code
// with the defaults-only flag (135: what get --defaults prints). False, with the reason in
// *error, otherwise: a code without a name would store under the subkey "Unknown", which no
// mode reads, and a flagged one would read the defaults and store them.
enum class ResolutionUse { Store, Read };
bool parseResolution(const std::string& text, uint16_t* code, std::string* error,
                     ResolutionUse use = ResolutionUse::Store);

// Applies "FIELD=N" words to *status: all of them or, when one is wrong, none, with the reason in
// *error.
bool applyFieldAssignments(const std::vector<std::string>& words, TVOutStatus* status,
                           std::string* error);

// The record as the commands print it: its resolution, then a line per field.
std::string formatTVOutStatus(const TVOutStatus& status);

}  // namespace vext::tools
