#include "vextctl/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/tables.h"

namespace vext::tools {

namespace {

using Place = TVOutField::Place;

constexpr const char* kHeader = "REGEDIT4";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kMachineRoot = "HKEY_LOCAL_MACHINE";
constexpr const char* kMachineRootShort = "HKLM";
// The registry editor keeps its lines to 80 columns; a continued line starts with two blanks.
constexpr size_t kLineWidth = 80;
constexpr uint16_t kCommonOnlyResolution = 7;  // 640x480
// The subkey under which the driver stores a record whose resolution code has no name.
constexpr const char* kUnnamedResolutionKey = "Unknown";

// ---- writing ----

std::string keyLine(const std::string& subkey) {
    std::string line = std::string("[") + kMachineRoot + "\\" + kTVOutRootKey;
    if (!subkey.empty()) {
        line += "\\" + subkey;
    }
    return line + "]" + kLineEnd;
}

// "NAME"=hex(1):.. with the value's 50 bytes, continued with ",\" and two blanks before the
// line would pass the width.
std::string valueLine(const char* name, uint16_t value) {
    char data[kSettingDataSize] = {};
    std::snprintf(data, sizeof data, "%u", static_cast<unsigned>(value));
    std::string text = std::string("\"") + name + "\"=hex(1):";
    size_t lineStart = 0;
    for (size_t i = 0; i < sizeof data; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
        const bool last = i + 1 == sizeof data;
        // Room for the byte, its comma and the backslash that continues the line.
        if (text.size() - lineStart + 4 > kLineWidth - 1) {
            text += "\\";
            text += kLineEnd;
            lineStart = text.size();
            text += "  ";
        }
        text += byte;
        if (!last) {
            text += ",";
        }
    }
    return text + kLineEnd;
}

void appendValues(std::string* text, const TVOutStatus& record, Place place, int scan) {
    for (const TVOutField& f : kTVOutFields) {
        if (f.place == place && f.scan == scan) {
            *text += valueLine(f.valueName, f.get(record));
        }
    }
}

// ---- reading ----

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Strips the given prefix, compared without regard to case; false when it is not there.
bool stripPrefix(std::string* text, const std::string& prefix) {
    if (text->size() < prefix.size() || !equalsIgnoreCase(text->substr(0, prefix.size()), prefix)) {
        return false;
    }
    text->erase(0, prefix.size());
    return true;
}

// Where a key's values go: the root key, a resolution's subkey or one of its scan subkeys; or
// nowhere, for the subkey "Unknown" and its scan subkeys.
struct KeyPlace {
    Place place = Place::Root;
    uint16_t code = 0;
    int scan = 0;
    bool leftOut = false;
};

bool parseKey(std::string path, KeyPlace* key, std::string* error) {
    *key = KeyPlace{};
    if (!stripPrefix(&path, std::string(kMachineRoot) + "\\") &&
        !stripPrefix(&path, std::string(kMachineRootShort) + "\\")) {
        *error = "the key is not under HKEY_LOCAL_MACHINE";
        return false;
    }
    if (!stripPrefix(&path, kTVOutRootKey) || (!path.empty() && path[0] != '\\')) {
        *error = std::string("the key is not the TV-out key HKEY_LOCAL_MACHINE\\") + kTVOutRootKey +
                 " or below it";
        return false;
    }
    if (path.empty()) {
        key->place = Place::Root;
        return true;
    }
    path.erase(0, 1);
    const size_t slash = path.find('\\');
    const std::string resolution = path.substr(0, slash);
    bool found = false;
    for (const ResolutionName& row : ResolutionNameTable) {
        if (equalsIgnoreCase(resolution, row.name)) {
            key->code = static_cast<uint16_t>(row.code);
            found = true;
        }
    }
    // Where the driver stores a record whose resolution code has no name: no mode reads it.
    if (!found && equalsIgnoreCase(resolution, kUnnamedResolutionKey)) {
        key->leftOut = true;
        found = true;
    }
    if (!found) {
        *error = "no resolution is named '" + resolution + "'";
        return false;
    }
    if (slash == std::string::npos) {
        key->place = Place::Resolution;
        return true;
    }
    const std::string scan = path.substr(slash + 1);
    for (int i = 0; i < 2; ++i) {
        if (equalsIgnoreCase(scan, scanName(static_cast<uint32_t>(i)))) {
            key->place = Place::Scan;
            key->scan = i;
            return true;
        }
    }
    *error = "'" + scan + "' is no scan mode (OverScan or UnderScan)";
    return false;
}

// A quoted string from *pos (at the opening quote) with the editor's \\ and \" escapes; *pos
// ends past the closing quote.
bool parseQuoted(const std::string& line, size_t* pos, std::string* out) {
    if (*pos >= line.size() || line[*pos] != '"') {
        return false;
    }
    out->clear();
    for (size_t i = *pos + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            out->push_back(line[++i]);
        } else if (line[i] == '"') {
            *pos = i + 1;
            return true;
        } else {
            out->push_back(line[i]);
        }
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Comma-separated two-digit hex bytes, blanks allowed around them.
bool parseHexBytes(const std::string& text, std::string* bytes) {
    bytes->clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    if (i == text.size()) {
        return true;
    }
    for (;;) {
        skipBlanks();
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) {
            return false;
        }
        bytes->push_back(static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
        i += 2;
        skipBlanks();
        if (i == text.size()) {
            return true;
        }
        if (text[i] != ',') {
            return false;
        }
        ++i;
    }
}

// The setting's number in the data: decimal digits up to the first NUL, which the driver reads
// as that number, and at most the 50 bytes that it reads at all.
bool parseSettingData(const std::string& data, uint16_t* value, std::string* error) {
    if (data.size() > kSettingDataSize) {
        *error = "more than 50 bytes of data, which the driver would not read";
        return false;
    }
    const std::string text = data.substr(0, data.find('\0'));
    unsigned long number = 0;
    bool digits = !text.empty() && text.size() <= 5;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (!digits || !parseWholeNumber(text, 0xFFFF, &number)) {
        *error = "'" + text + "' is not a number from 0 to 65535";
        return false;
    }
    *value = static_cast<uint16_t>(number);
    return true;
}

// Text given as hex(1): bytes is whole when it ends with its NUL, and, when zeros pad it, has the
// 50 bytes that the driver stores: bytes cut off at the end would otherwise read as another
// number ("200" cut after "20").
bool wholeTextData(const std::string& data, std::string* error) {
    if (data.size() > kSettingDataSize) {
        return true;  // refused as too long, with its own reason
    }
    const size_t nul = data.find('\0');
    if (nul == std::string::npos) {
        *error = "the data ends without the NUL that ends a text (cut short?)";
        return false;
    }
    if (nul + 1 < data.size() && data.size() != kSettingDataSize) {
        *error = std::to_string(data.size()) +
                 " bytes of text and zeros, where a stored setting has 50 (cut short?)";
        return false;
    }
    return true;
}

// One value line: "NAME"=DATA, for the key at place.
bool parseValue(const std::string& line, const KeyPlace& key, SettingsFileContents* contents,
                std::string* error) {
    size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
        *error = "the key's default value is not a setting";
        return false;
    }
    if (!parseQuoted(line, &pos, &name) || pos >= line.size() || line[pos] != '=') {
        *error = "expected \"NAME\"=DATA";
        return false;
    }
    if (key.leftOut) {
        return true;
    }
    const TVOutField* field = nullptr;
    for (const TVOutField& f : kTVOutFields) {
        if (f.place == key.place && f.scan == key.scan && equalsIgnoreCase(name, f.valueName)) {
            field = &f;
        }
    }
    const bool ignoreSwitch =
        key.place == Place::Root && equalsIgnoreCase(name, kIgnoreEncoderSwitch);
    if (field == nullptr && !ignoreSwitch) {
        *error = "'" + name + "' is no TV-out setting of this key";
        return false;
    }
    std::string rest = line.substr(pos + 1);
    std::string data;
    if (!rest.empty() && rest[0] == '"') {
        size_t end = 0;
        if (!parseQuoted(rest, &end, &data) || end != rest.size()) {
            *error = "the quoted text does not end the line";
            return false;
        }
        data.push_back('\0');
    } else if (stripPrefix(&rest, "hex(1):")) {
        if (!parseHexBytes(rest, &data)) {
            *error = "hex(1): takes bytes as two hex digits each, separated by commas";
            return false;
        }
        if (!wholeTextData(data, error)) {
            *error = name + ": " + *error;
            return false;
        }
    } else if (rest == "-") {
        *error = "removing a value is not a setting";
        return false;
    } else {
        *error = "'" + name + "' must be text: \"N\" or hex(1): bytes";
        return false;
    }
    uint16_t value = 0;
    if (!parseSettingData(data, &value, error)) {
        *error = name + ": " + *error;
        return false;
    }
    if (ignoreSwitch) {
        contents->ignoreSwitch = value;
    } else if (key.place == Place::Root) {
        contents->common[field] = value;
    } else {
        contents->resolutions[key.code][field] = value;
    }
    return true;
}

// Whether the line is a value line whose data is hex bytes: the one kind of line that a
// backslash at its end continues in the next.
bool hexValueLine(const std::string& line) {
    size_t pos = 0;
    std::string name;
    if (!line.empty() && line[0] == '@') {
        pos = 1;
    } else if (!parseQuoted(line, &pos, &name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    std::string data = line.substr(pos + 1);
    return stripPrefix(&data, "hex");
}

// How the registry editor's newer formats are refused: what to do instead.
constexpr const char* kExportAsRegedit4 =
    "export the key again in the REGEDIT4 format (the registry editor's \"Win9x/NT4 "
    "Registration Files\"), or with vextctl export on the machine it comes from";

// The file's physical lines, read from the source as they are needed, each bounded.
class LineReader {
  public:
    explicit LineReader(const SettingsFileSource& source) : source_(source) {}

    enum class Got { Line, End, Failed };

    // The next line without its line end (a carriage return before it stays), and whether a line
    // end ended it. Failed, with the reason in *error, at a line that no REGEDIT4 file holds.
    Got next(std::string* line, bool* ended, std::string* error) {
        line->clear();
        *ended = false;
        bool any = false;
        for (;;) {
            if (at_ == size_) {
                size_ = source_(buffer_, sizeof buffer_);
                at_ = 0;
                if (size_ == 0) {
                    if (!any) {
                        return Got::End;
                    }
                    ++number_;
                    return Got::Line;
                }
            }
            any = true;
            const char c = buffer_[at_++];
            if (c == '\n') {
                ++number_;
                *ended = true;
                return Got::Line;
            }
            if (c == '\0') {
                ++number_;
                *error = number_ == 1 && (line->size() == 1 || isUtf16Mark(*line))
                             ? std::string(
                                   "a UTF-16 (Unicode) file, which vextctl does not "
                                   "read: ") +
                                   kExportAsRegedit4
                             : "a NUL byte, which no line of a REGEDIT4 file holds";
                return Got::Failed;
            }
            // The CR of a CR LF line end is not part of the line: a line of the limit may
            // carry it.
            if (line->size() >= kSettingsLineLimit &&
                !(line->size() == kSettingsLineLimit && c == '\r')) {
                ++number_;
                *error = "longer than " + std::to_string(kSettingsLineLimit) +
                         " characters, which no line of a settings file is";
                return Got::Failed;
            }
            line->push_back(c);
        }
    }

    // The number of the line that next() gave last, counted from 1.
    uint64_t number() const { return number_; }

  private:
    static bool isUtf16Mark(const std::string& line) {
        return line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0;
    }

    const SettingsFileSource& source_;
    char buffer_[4096];
    size_t at_ = 0;
    size_t size_ = 0;
    uint64_t number_ = 0;
};

// The line without the blanks around it and the carriage return of a CR LF line end.
std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first);
}

}  // namespace

std::string writeSettingsFile(const std::vector<TVOutStatus>& records) {
    std::string text = std::string(kHeader) + kLineEnd;
    if (records.empty()) {
        return text;
    }
    text += kLineEnd + keyLine("");
    appendValues(&text, records.front(), Place::Root, 0);
    for (const TVOutStatus& record : records) {
        const std::string name = resolutionName(record.resolution);
        text += kLineEnd + keyLine(name);
        appendValues(&text, record, Place::Resolution, 0);
        for (int scan = 0; scan < 2; ++scan) {
            text += kLineEnd + keyLine(name + "\\" + scanName(static_cast<uint32_t>(scan)));
            appendValues(&text, record, Place::Scan, scan);
        }
    }
    return text;
}

namespace {

// Reads a settings file line by line, in named steps: the physical lines, the logical line that
// continued hex data makes of them, and the header, key and value lines.
class SettingsFileReader {
  public:
    SettingsFileReader(const SettingsFileSource& source, std::string* error)
        : lines_(source), error_(error) {}

    bool read(SettingsFileContents* contents) {
        std::string line;
        for (;;) {
            switch (nextLogicalLine(&line)) {
                case Got::End:
                    return finish(contents);
                case Got::Failed:
                    return false;
                case Got::Line:
                    break;
            }
            if (!takeLine(line)) {
                return false;
            }
        }
    }

  private:
    enum class Got { Line, End, Failed };

    bool failAt(uint64_t number, const std::string& what) {
        *error_ = "line " + std::to_string(number) + ": " + what;
        return false;
    }
    bool fail(const std::string& what) { return failAt(firstLine_, what); }

    // The next physical line, trimmed, into *part; Failed at a line that stops the reading.
    Got nextPhysicalLine(std::string* part) {
        bool ended = false;
        std::string why;
        switch (lines_.next(part, &ended, &why)) {
            case LineReader::Got::End:
                return Got::End;
            case LineReader::Got::Failed:
                failAt(lines_.number(), why);
                return Got::Failed;
            case LineReader::Got::Line:
                break;
        }
        if (lines_.number() == 1 && part->compare(0, 3, "\xEF\xBB\xBF") == 0) {
            part->erase(0, 3);  // a byte-order mark that an editor put in
        }
        *part = trimmed(*part);
        if (!ended && !part->empty()) {
            failAt(lines_.number(),
                   "the file ends inside this line, which has no line end (cut short?)");
            return Got::Failed;
        }
        return Got::Line;
    }

    // The next logical line: only hex data goes on over lines; a comment or any other line is
    // one line, whatever it ends with.
    Got nextLogicalLine(std::string* line) {
        const Got got = nextPhysicalLine(line);
        if (got != Got::Line) {
            return got;
        }
        firstLine_ = lines_.number();
        while (!line->empty() && line->back() == '\\' && hexValueLine(*line)) {
            line->pop_back();
            std::string part;
            switch (nextPhysicalLine(&part)) {
                case Got::End:
                    fail(
                        "the file ends inside this value, continued by its last line (cut "
                        "short?)");
                    return Got::Failed;
                case Got::Failed:
                    return Got::Failed;
                case Got::Line:
                    break;
            }
            *line += part;
            if (line->size() > kSettingsLineLimit) {
                fail("a value longer than " + std::to_string(kSettingsLineLimit) +
                     " characters, which no setting is");
                return Got::Failed;
            }
        }
        return Got::Line;
    }

    bool takeLine(const std::string& line) {
        if (line.empty() || line[0] == ';') {
            return true;
        }
        if (!headerSeen_) {
            return takeHeader(line);
        }
        if (line[0] == '[') {
            return takeKey(line);
        }
        if (!inKey_) {
            return fail("a value before the first key");
        }
        std::string why;
        return parseValue(line, key_, &read_, &why) || fail(why);
    }

    bool takeHeader(const std::string& line) {
        if (line == "Windows Registry Editor Version 5.00") {
            return fail(std::string("a file of the registry editor's newer format, which "
                                    "vextctl does not read: ") +
                        kExportAsRegedit4);
        }
        if (line != kHeader) {
            return fail("not a REGEDIT4 file (the first line must be REGEDIT4)");
        }
        headerSeen_ = true;
        return true;
    }

    bool takeKey(const std::string& line) {
        if (line.back() != ']') {
            return fail("a key line ends with ]");
        }
        if (line.size() > 1 && line[1] == '-') {
            return fail("removing a key is not a setting");
        }
        std::string why;
        if (!parseKey(line.substr(1, line.size() - 2), &key_, &why)) {
            return fail(why);
        }
        inKey_ = true;
        if (key_.leftOut) {
            if (!leftOutNoted_) {
                read_.notes.push_back("line " + std::to_string(firstLine_) + ": the subkey " +
                                      kUnnamedResolutionKey +
                                      " and its values left out: they belong to resolution "
                                      "codes without a name, which no mode uses");
                leftOutNoted_ = true;
            }
        } else if (key_.place != Place::Root) {
            read_.resolutions[key_.code];
        }
        return true;
    }

    bool finish(SettingsFileContents* contents) {
        if (!headerSeen_) {
            *error_ = "line 1: not a REGEDIT4 file (the first line must be REGEDIT4)";
            return false;
        }
        *contents = read_;
        return true;
    }

    LineReader lines_;
    std::string* error_;
    uint64_t firstLine_ = 0;  // the first physical line of the logical line being taken
    SettingsFileContents read_;
    bool headerSeen_ = false;
    bool inKey_ = false;
    bool leftOutNoted_ = false;
    KeyPlace key_;
};

}  // namespace

bool readSettingsFile(const SettingsFileSource& source, SettingsFileContents* contents,
                      std::string* error) {
    return SettingsFileReader(source, error).read(contents);
}

bool readSettingsFile(const std::string& text, SettingsFileContents* contents, std::string* error) {
    size_t at = 0;
    const SettingsFileSource source = [&](char* buffer, size_t size) {
        const size_t n = std::min(size, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    };
    return readSettingsFile(source, contents, error);
}

std::vector<TVOutStatus> recordsToImport(const SettingsFileContents& contents,
                                         TVOutStatus (*current)(uint16_t code),
                                         uint16_t liveResolution) {
    std::map<uint16_t, std::map<const TVOutField*, uint16_t>> resolutions = contents.resolutions;
    if (!contents.common.empty()) {
        if (liveResolution != kNoLiveResolution) {
            resolutions[liveResolution];
        } else if (resolutions.empty()) {
            resolutions[kCommonOnlyResolution];
        }
    }
    std::vector<TVOutStatus> records;
    for (const auto& [code, fields] : resolutions) {
        TVOutStatus record = current(code);
        for (const auto& [field, value] : contents.common) {
            *field->field(record) = value;
        }
        for (const auto& [field, value] : fields) {
            *field->field(record) = value;
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace vext::tools
