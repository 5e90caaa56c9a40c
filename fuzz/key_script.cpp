// The test window's key script (the words of vextpanel's "testkeys") against a reader written
// here from the script's description (platform/sim/screen/fullscreen_window.h): both take the same
// scripts, to the same events, and refuse the same ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/screen/fullscreen_window.h"

namespace {

using vext::sim::TestEvent;

std::vector<std::vector<std::string>> linesOfWords(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        line = line.substr(0, line.find('#'));
        lines.emplace_back();
        const char* blanks = " \t\n\v\f\r";
        for (size_t at = line.find_first_not_of(blanks); at != std::string::npos;) {
            const size_t after = line.find_first_of(blanks, at);
            lines.back().push_back(line.substr(at, after - at));
            at = after == std::string::npos ? after : line.find_first_not_of(blanks, after);
        }
        start = end + 1;
    }
    return lines;
}

// Decimal digits, or 0x and hex digits; at most limit.
bool number(const std::string& word, bool hexAllowed, uint64_t limit, uint64_t* value) {
    const bool hex =
        hexAllowed && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        return false;
    }
    *value = 0;
    for (char c : digits) {
        // OR-ing 0x20 lower-cases A to F, so either case gives 10 to 15.
        const uint64_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        *value = *value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so a long run of digits stops at the first one past the limit:
        // with 0xFE, "0x100" goes 1, 16, 256 and is refused at the third digit.
        if (*value > limit) {
            return false;
        }
    }
    return true;
}

// Strips "ctrl+" and "held+" in a loop until neither starts the word, so "held+ctrl+held+up" sets
// both ctrl and repeat and leaves "up"; what is left must be one of the names below or a number
// from 1 to 0xFE, decimal or hex.
bool key(std::string word, TestEvent* event) {
    // The prefixes, in any order; given twice they mean no more than once.
    for (bool more = true; more;) {
        more = false;
        for (const char* prefix : {"ctrl+", "held+"}) {
            // compare(0, 5, prefix) compares at most the word's first five characters with the
            // whole prefix, so a word shorter than the prefix never matches.
            if (word.compare(0, 5, prefix) == 0) {
                (prefix[0] == 'c' ? event->ctrl : event->repeat) = true;
                word.erase(0, 5);
                more = true;
            }
        }
    }
    // The described names, and the other names the window's key table knows.
    const struct {
        const char* name;
        uint32_t key;
    } kNames[] = {{"up", 0x26},     {"down", 0x28},   {"left", 0x25},
                  {"right", 0x27},  {"enter", 0x0D},  {"esc", 0x1B},
                  {"return", 0x0D}, {"escape", 0x1B}, {"ctrl", 0x11}};
    for (const auto& n : kNames) {
        if (word == n.name) {
            event->key = n.key;
            return true;
        }
    }
    uint64_t value = 0;
    // Zero is refused, and so is an empty word, which is what a bare "ctrl+" leaves.
    if (!number(word, true, 0xFE, &value) || value == 0) {
        return false;
    }
    event->key = static_cast<uint32_t>(value);
    return true;
}

// One wrong word or a missing operand refuses the whole script; events pushed before it stay in
// the vector, but the caller compares them only when the script is taken.
bool reference(const std::string& text, std::vector<TestEvent>* events) {
    for (const auto& words : linesOfWords(text)) {
        for (size_t i = 0; i < words.size(); ++i) {
            TestEvent event;
            const std::string& word = words[i];
            uint64_t count = 0;
            // The count must be decimal and at most 1000000, and because i indexes this line's
            // words, a count on the next line is refused.
            if (word == "frames") {
                // The count is the next word on the same line.
                if (++i == words.size() || !number(words[i], false, 1000000, &count)) {
                    return false;
                }
                event.kind = TestEvent::Kind::Frames;
                event.frames = static_cast<int>(count);
            } else if (word == "png") {
                // The path is one word, so it never holds blanks.
                if (++i == words.size()) {
                    return false;
                }
                event.kind = TestEvent::Kind::Png;
                event.path = words[i];
            } else if (word == "lose" || word == "close") {
                event.kind = word == "lose" ? TestEvent::Kind::Lose : TestEvent::Kind::Close;
            } else if (!key(word, &event)) {
                return false;
            }
            events->push_back(event);
        }
    }
    return true;
}

bool same(const TestEvent& a, const TestEvent& b) {
    return a.kind == b.kind && a.key == b.key && a.repeat == b.repeat && a.ctrl == b.ctrl &&
           a.frames == b.frames && a.path == b.path;
}

[[noreturn]] void disagree(const char* what, size_t index) {
    std::fprintf(stderr, "key script readers disagree: %s (event %zu)\n", what, index);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<TestEvent> want;
    const bool wanted = reference(text, &want);
    std::vector<TestEvent> got;
    std::string error;
    const bool taken = vext::sim::parseTestScript(text, &got, &error);
    // Acceptance must agree first; the index printed is how many events the window produced.
    if (taken != wanted) {
        disagree(wanted ? "the window refuses a sound script" : "the window takes a bad script",
                 got.size());
    }
    if (!taken) {
        // A refused script must come with a reason.
        if (error.empty()) {
            disagree("a refusal without a reason", got.size());
        }
        return 0;
    }
    // When both take the script, the counts must match, then every event field by field.
    if (got.size() != want.size()) {
        disagree("the number of events", got.size());
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (!same(got[i], want[i])) {
            disagree("an event", i);
        }
    }
    return 0;
}
