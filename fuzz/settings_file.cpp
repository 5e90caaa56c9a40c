// vextctl's reader of settings files (REGEDIT4, by hand or by any registry editor): a file that
// reads is written again from what it set and read back to the same values, every one of them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vextctl/settings_file.h"

namespace {

using vext::tools::SettingsFileContents;

vext::TVOutStatus zeroRecord(uint16_t code) {
    vext::TVOutStatus record{};
    record.resolution = code;
    return record;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings_file: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingsFileContents contents;
    std::string error;
    if (!vext::tools::readSettingsFile(text, &contents, &error)) {
        check(error.rfind("line ", 0) == 0, "an error that names no line");
        return 0;
    }
    const std::vector<vext::TVOutStatus> records =
        vext::tools::recordsToImport(contents, zeroRecord);
    const std::string again = vext::tools::writeSettingsFile(records);
    SettingsFileContents reread;
    check(vext::tools::readSettingsFile(again, &reread, &error), "its own file does not read");
    for (const auto& [field, value] : contents.common) {
        check(!records.empty(), "common values but no record to store them");
        check(reread.common.count(field) == 1 && reread.common.at(field) == value,
              "a common value changed");
    }
    for (const auto& [code, fields] : contents.resolutions) {
        check(reread.resolutions.count(code) == 1, "a resolution was lost");
        for (const auto& [field, value] : fields) {
            check(reread.resolutions.at(code).at(field) == value, "a value changed");
        }
    }
    return 0;
}
