// vextpanel's commands on the simulation against a reader written here from its usage text: a
// verb and its words, CONTROL a name or an id, VALUE a number; png and testkeys take the rest of
// the command. Both take the same commands, to the same result, and refuse the same ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/launcher/launcher_commands.h"
#include "panel/tvout_dialog.h"

namespace {

using vext::launcher::Command;
using Verb = Command::Verb;

constexpr const char* kBlanks = " \t\n\v\f\r";

// Splits at blanks across lines; unlike the key script reader, nothing is cut at "#".
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = text.find_first_not_of(kBlanks); at != std::string::npos;) {
        const size_t after = text.find_first_of(kBlanks, at);
        found.push_back(text.substr(at, after - at));
        at = after == std::string::npos ? after : text.find_first_not_of(kBlanks, after);
    }
    return found;
}

// An optional sign and decimal digits, from least to most.
bool number(const std::string& word, long least, long most, int* value) {
    const bool negative = !word.empty() && word[0] == '-';
    const size_t first = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    // A sign alone, an empty word or any non-digit is refused.
    if (word.size() == first || word.find_first_not_of("0123456789", first) != std::string::npos) {
        return false;
    }
    long magnitude = 0;
    for (size_t i = first; i < word.size(); ++i) {
        magnitude = magnitude * 10 + (word[i] - '0');
        // Capping the magnitude while reading keeps the long from overflowing on a long run of
        // digits.
        if (magnitude > 1000000) {
            return false;
        }
    }
    const long signedValue = negative ? -magnitude : magnitude;
    *value = static_cast<int>(signedValue);
    // The value is stored even when it is out of range, but the call then returns false: "-40000"
    // as a control id is below -32768 and refused.
    return signedValue >= least && signedValue <= most;
}

// The name table is tried first, then a plain number; "reso" gives -1.
bool control(const std::string& word, int* id) {
    namespace ctl = vext::ctl;
    const struct {
        const char* name;
        int id;
    } kNames[] = {
        {"ok", ctl::kOk},
        {"cancel", ctl::kCancel},
        {"test", ctl::kTest},
        {"svideo", ctl::kSVideo},
        {"composite", ctl::kComposite},
        {"both", ctl::kBoth},
        {"dotcrawl", ctl::kDotCrawl},
        {"filter", ctl::kFlickerFilter},
        {"tvonly", ctl::kTvOnly},
        {"contrast", ctl::kContrast},
        {"brightness", ctl::kBrightness},
        {"overscan", ctl::kOverscan},
        {"underscan", ctl::kUnderscan},
        {"resolution", ctl::kResolution},
        {"default", ctl::kDefault},
        {"vertical", ctl::kVertical},
        {"horizontal", ctl::kHorizontal},
        {"preview", ctl::kPreviewFrame},
        {"reso", -1},
    };
    for (const auto& n : kNames) {
        if (word == n.name) {
            *id = n.id;
            return true;
        }
    }
    // A dialog control id is a 16-bit word, read signed or not.
    return number(word, -32768, 65535, id);
}

// The first word picks the verb; verbs with a fixed count need exactly that many words after them,
// so "slide contrast" and "click ok more" are both refused.
bool reference(const std::string& text, Command* command) {
    const std::vector<std::string> all = words(text);
    if (all.empty()) {
        return false;
    }
    const struct {
        const char* name;
        Verb verb;
        int words;  // after the verb; -1: the rest of the command
    } kVerbs[] = {
        {"show", Verb::Show, 0},     {"ok", Verb::Ok, 0},
        {"cancel", Verb::Cancel, 0}, {"esc", Verb::Esc, 0},
        {"enter", Verb::Enter, 0},   {"click", Verb::Click, 1},
        {"help", Verb::Help, 1},     {"slide", Verb::Slide, 2},
        {"png", Verb::Png, -1},      {"testkeys", Verb::TestKeys, -1},
    };
    for (const auto& v : kVerbs) {
        if (all[0] != v.name) {
            continue;
        }
        command->verb = v.verb;
        if (v.words < 0) {
            // Everything after the verb and the blanks that follow it, however many lines.
            const size_t verbEnd = text.find(all[0]) + all[0].size();
            const size_t restStart = text.find_first_not_of(kBlanks, verbEnd);
            // A png or testkeys with nothing after it is refused.
            if (restStart == std::string::npos) {
                return false;
            }
            command->file = text.substr(restStart);
            std::string why;
            // The rest after png is taken as it stands; after testkeys it must be a script the
            // window takes, and its events are kept for comparison.
            return v.verb == Verb::Png ||
                   vext::sim::parseTestScript(command->file, &command->events, &why);
        }
        if (all.size() != static_cast<size_t>(v.words) + 1) {
            return false;
        }
        if (v.words >= 1 && !control(all[1], &command->id)) {
            return false;
        }
        // A slide position must lie within plus or minus 100000.
        return v.words < 2 || number(all[2], -100000, 100000, &command->position);
    }
    // A first word that is no verb refuses the command.
    return false;
}

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "panel command readers disagree: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Command want;
    const bool wanted = reference(text, &want);
    Command got;
    std::string why;
    const bool taken = vext::launcher::parseCommand(text, &got, &why);
    if (taken != wanted) {
        disagree(wanted ? "vextpanel refuses a sound command" : "vextpanel takes a bad command");
    }
    if (!taken) {
        if (why.empty()) {
            disagree("a refusal without a reason");
        }
        return 0;
    }
    // The command must keep the whole input as its text.
    if (got.text != text || got.verb != want.verb) {
        disagree("the verb");
    }
    // The id is compared only for verbs that take a control and the position only for slide, since
    // the other verbs leave these fields unset.
    const bool takesControl =
        want.verb == Verb::Click || want.verb == Verb::Slide || want.verb == Verb::Help;
    if ((takesControl && got.id != want.id) ||
        (want.verb == Verb::Slide && got.position != want.position)) {
        disagree("the control or the position");
    }
    // The rest of the command is compared only for the two verbs that take it.
    if ((want.verb == Verb::Png || want.verb == Verb::TestKeys) && got.file != want.file) {
        disagree("the rest of the command");
    }
    if (want.verb == Verb::TestKeys) {
        if (got.events.size() != want.events.size()) {
            disagree("the number of key events");
        }
        for (size_t i = 0; i < got.events.size(); ++i) {
            const auto& a = got.events[i];
            const auto& b = want.events[i];
            // Every field of each key event must match, as in the key script target.
            if (a.kind != b.kind || a.key != b.key || a.repeat != b.repeat || a.ctrl != b.ctrl ||
                a.frames != b.frames || a.path != b.path) {
                disagree("a key event");
            }
        }
    }
    return 0;
}
