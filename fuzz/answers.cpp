// The simulated user's answer script (answers.txt): taking the answers one at a time, as the
// dialogs and message boxes do, must give exactly the script's words in order, in lower case,
// and then none. The words are found here as the file's description gives them: lines, each cut
// at its first "#", split at blanks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/screen/ui_script.h"

namespace {

std::vector<std::string> words(const std::string& script) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) {
            end = script.size();
        }
        std::string line = script.substr(start, end - start);
        line = line.substr(0, line.find('#'));
        const char* blanks = " \t\n\v\f\r";
        for (size_t at = line.find_first_not_of(blanks); at != std::string::npos;) {
            const size_t after = line.find_first_of(blanks, at);
            std::string word = line.substr(at, after - at);
            for (char& c : word) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            found.push_back(word);
            at = after == std::string::npos ? after : line.find_first_not_of(blanks, after);
        }
        start = end + 1;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> want = words(script);
    for (size_t taken = 0;; ++taken) {
        std::string rest;
        const std::string answer = vext::sim::firstAnswer(script, &rest);
        if (taken == want.size()) {
            if (!answer.empty()) {
                std::fprintf(stderr, "an answer after the last word: \"%s\"\n", answer.c_str());
                std::abort();
            }
            return 0;
        }
        if (answer != want[taken]) {
            std::fprintf(stderr, "answer %zu is \"%s\", the script's word \"%s\"\n", taken,
                         answer.c_str(), want[taken].c_str());
            std::abort();
        }
        script = rest;
    }
}
