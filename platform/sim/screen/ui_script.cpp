/*
 * Keeps the simulated user's answer script and the pictures of waiting windows in the simulation
 * root. takeAnswer and addAnswers read the answers file, change it and replace it atomically while
 * holding one lock file, so two processes cannot take the same word. keepScreen holds that same
 * lock while it picks the next picture number. toUtf8 returns its input bytes whenever the
 * conversion fails.
 */
#include "platform/sim/screen/ui_script.h"

#include <iconv.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/sim/screen/png_file.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace {

constexpr const char* kAnswersFile = "answers.txt";
constexpr const char* kLock = "answers.lock";
constexpr const char* kScreens = "screens";

}  // namespace

// Lines before the first word, whether blank or comment-only, go into *rest unchanged. The word's
// line keeps only what follows the word and loses its comment. Example: "  OK cancel # x\nyes"
// gives "ok" and a rest of " cancel \nyes\n". Every line of rest ends in a newline, even the last.
std::string firstAnswer(const std::string& script, std::string* rest) {
    std::istringstream lines(script);
    std::string line;
    std::string answer;
    rest->clear();
    while (std::getline(lines, line)) {
        if (answer.empty()) {
            std::string words = line.substr(0, line.find('#'));
            std::istringstream in(words);
            if (in >> answer) {
                std::string remaining;
                std::getline(in, remaining);
                *rest += remaining + "\n";
                continue;
            }
        }
        *rest += line + "\n";
    }
    for (char& c : answer) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return answer;
}

// A missing answers file or a lock not held yields empty and leaves the file untouched. The file
// is rewritten only when the word matches one of fitting, so a word meant for another window stays
// first.
std::string takeAnswer(std::initializer_list<const char*> fitting) {
    RootFileLock lock(kLock);
    std::string text;
    if (!lock.held() || !readWholeFile(simPath(kAnswersFile), &text)) {
        return "";
    }
    std::string rest;
    const std::string answer = firstAnswer(text, &rest);
    for (const char* word : fitting) {
        if (answer == word) {
            replaceFileAtomically(simPath(kAnswersFile), rest);
            return answer;
        }
    }
    return "";
}

bool addAnswers(const std::string& words, std::string* why) {
    takeRootFailure();
    RootFileLock lock(kLock);
    bool done = lock.held();
    if (done) {
        std::string text;
        readWholeFile(simPath(kAnswersFile), &text);
        done = replaceFileAtomically(simPath(kAnswersFile), text + words + "\n");
    }
    const std::string failure = takeRootFailure();
    if (!done && why != nullptr) {
        *why = failure;
    }
    return done;
}

std::string keepScreen(const FramedWindow& window, const std::string& what) {
    const std::string dir = simPath(kScreens);
    std::string why;
    if (!rootDirectory(kScreens, &why)) {
        logScreen("picture: not kept: " + why);
        return "";
    }
    // The next number after the pictures there; taken under the answers' lock, which every
    // window that waits for the user takes too.
    RootFileLock lock(kLock);
    // Each entry's name counts up to its first non-digit: "002-message.png" gives 2, so number
    // becomes 3. Names without a leading number give 0 and leave the start of 1. An iteration
    // error ends the loop through error without throwing.
    int number = 1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        number = std::max(number, std::atoi(entry.path().filename().c_str()) + 1);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%03d-", number);
    const std::string file = std::string(kScreens) + "/" + name + what + ".png";
    const Raster& r = window.raster;
    if (!writeRgbPng(simPath(file), r.pixels(), r.width(), r.height())) {
        logScreen("picture: " + file + " could not be written");
        return "";
    }
    logScreen("picture: " + file);
    return simPath(file);
}

std::string toUtf8(const char* text) {
    std::string input = text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return input;
    }
    std::vector<char> output(input.size() * 3 + 1);
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
        return input;
    }
    return std::string(output.data(), output.size() - outLeft);
}

}  // namespace vext::sim
