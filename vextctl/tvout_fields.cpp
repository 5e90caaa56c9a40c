/*
 * Holds the one table of the record's twelve fields and the helpers that name, parse and print
 * them, all walking that table in record order. Each entry pairs a name with an accessor into a
 * TVOutStatus plus the registry place and value name, so one lookup serves both typed words and
 * settings files. parseWholeNumber is the number reader that parseResolution and
 * applyFieldAssignments share, each with a cap of 0xFFFF.
 */
#include "vextctl/tvout_fields.h"

#include <cstdio>

#include "driver/tables.h"

namespace vext::tools {

namespace {

using Place = TVOutField::Place;

}  // namespace

// underscan sits under the resolution's subkey, while each position sits under a scan subkey:
// position[0] with scan 0 (overscan), position[1] with scan 1 (underscan).
const TVOutField kTVOutFields[kTVOutFieldCount] = {
    {"enable", [](TVOutStatus& s) { return &s.enable; }, Place::Root, 0, kEnableValue},
    {"outputDevice", [](TVOutStatus& s) { return &s.outputDevice; }, Place::Root, 0,
     kOutputDeviceValue},
    {"dotCrawl", [](TVOutStatus& s) { return &s.dotCrawl; }, Place::Root, 0, kDotCrawlValue},
    {"flickerFilter", [](TVOutStatus& s) { return &s.flickerFilter; }, Place::Root, 0,
     kFlickerFilterValue},
    {"tvOnly", [](TVOutStatus& s) { return &s.tvOnly; }, Place::Root, 0, kTVOnlyValue},
    {"underscan", [](TVOutStatus& s) { return &s.underscan; }, Place::Resolution, 0,
     kUnderscanValue},
    {"contrast", [](TVOutStatus& s) { return &s.contrast; }, Place::Root, 0, kContrastValue},
    {"brightness", [](TVOutStatus& s) { return &s.brightness; }, Place::Root, 0, kBrightnessValue},
    {"overH", [](TVOutStatus& s) { return &s.position[0].horizontal; }, Place::Scan, 0,
     kHorizontalValue},
    {"overV", [](TVOutStatus& s) { return &s.position[0].vertical; }, Place::Scan, 0,
     kVerticalValue},
    {"underH", [](TVOutStatus& s) { return &s.position[1].horizontal; }, Place::Scan, 1,
     kHorizontalValue},
    {"underV", [](TVOutStatus& s) { return &s.position[1].vertical; }, Place::Scan, 1,
     kVerticalValue},
};

const TVOutField* findTVOutField(const std::string& name) {
    for (const TVOutField& f : kTVOutFields) {
        if (name == f.name) {
            return &f;
        }
    }
    return nullptr;
}

std::string tvOutFieldNames() {
    std::string names;
    for (const TVOutField& f : kTVOutFields) {
        if (!names.empty()) {
            names += ", ";
        }
        names += f.name;
    }
    return names;
}

bool parseWholeNumber(const std::string& text, unsigned long max, unsigned long* value) {
    // Decimal, or hex after 0x; no sign, no white space and no octal: "010" is ten.
    size_t i = 0;
    unsigned base = 10;
    // The prefix needs at least one digit after it: "0x" alone stays decimal and then fails at the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    // Only empty text reaches here with i equal to the size, since a hex prefix needs three
    // characters.
    if (i == text.size()) {
        return false;
    }
    unsigned long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Checks before multiplying, so v never wraps: with max 65535, v 6553 takes digit 5
        // ((65535-5)/10 is 6553) but not 6 ((65535-6)/10 is 6552). The digit test keeps max -
        // digit from wrapping when max is small.
        if (digit > max || v > (max - digit) / base) {
            return false;
        }
        v = v * base + digit;
    }
    *value = v;
    return true;
}

bool parseResolution(const std::string& text, uint16_t* code, std::string* error,
                     ResolutionUse use) {
    for (const ResolutionName& row : ResolutionNameTable) {
        // Names are tried first, so "640x480" never reaches the number reader.
        if (text == row.name) {
            *code = static_cast<uint16_t>(row.code);
            return true;
        }
    }
    unsigned long number = 0;
    if (!parseWholeNumber(text, 0xFFFF, &number)) {
        *error = "unknown resolution '" + text + "' (a name such as 640x480, or a code from 0 to " +
                 std::to_string(kResolutionCount - 1) + ")";
        return false;
    }
    // Flagged means every bit outside the code mask equals the defaults-only flag; per the message
    // that adds 128, 135 names code 7. A store refuses flagged codes.
    const bool flagged = (number & ~kResolutionCodeMask) == kDefaultsOnlyFlag;
    const unsigned long named = flagged ? number & kResolutionCodeMask : number;
    if (named >= kResolutionCount || (flagged && use != ResolutionUse::Read)) {
        *error = "resolution code " + text + " has no name (codes 0 to " +
                 std::to_string(kResolutionCount - 1) + " have" +
                 (use == ResolutionUse::Read ? ", with 128 added for the defaults" : "") + ")";
        return false;
    }
    *code = static_cast<uint16_t>(number);
    return true;
}

bool applyFieldAssignments(const std::vector<std::string>& words, TVOutStatus* status,
                           std::string* error) {
    // Changes go to a copy, so a later bad word leaves *status as it was. A field named twice
    // takes its last value.
    TVOutStatus changed = *status;
    for (const std::string& word : words) {
        // The first '=' splits, so "contrast=1=2" passes "1=2" to the number reader, which refuses
        // it.
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            *error = "expected FIELD=N, got '" + word + "'";
            return false;
        }
        const TVOutField* field = findTVOutField(word.substr(0, eq));
        if (field == nullptr) {
            *error =
                "unknown field '" + word.substr(0, eq) + "' (fields: " + tvOutFieldNames() + ")";
            return false;
        }
        unsigned long value = 0;
        if (!parseWholeNumber(word.substr(eq + 1), 0xFFFF, &value)) {
            *error = std::string(field->name) + " takes a number from 0 to 65535, got '" +
                     word.substr(eq + 1) + "'";
            return false;
        }
        *field->field(changed) = static_cast<uint16_t>(value);
    }
    *status = changed;
    return true;
}

std::string formatTVOutStatus(const TVOutStatus& status) {
    char line[64];
    std::snprintf(line, sizeof line, "resolution %u (%s)\n", status.resolution,
                  resolutionName(status.resolution & 0x7F));
    std::string text = line;
    for (const TVOutField& f : kTVOutFields) {
        // The width of 14 is wider than the longest name, flickerFilter, so the values line up in
        // one column.
        std::snprintf(line, sizeof line, "  %-14s %u\n", f.name, f.get(status));
        text += line;
    }
    return text;
}

}  // namespace vext::tools
