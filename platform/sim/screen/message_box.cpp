// Message boxes on the simulation: logged, kept in the list of message boxes, and answered from
// the answer script. Without a fitting answer the box's default (first) button is taken, as
// Enter would.
#include "platform/message_box.h"

#include <string>

#include "platform/sim/screen/classic_look.h"
#include "platform/sim/screen/fullscreen_window.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

// Every message box of this process, oldest first, with its raw text bytes and whether it had an
// owner.
std::vector<ShownMessageBox>& messageBoxes() {
    static std::vector<ShownMessageBox> list;
    return list;
}

}  // namespace vext::sim

namespace vext::platform {

namespace {

// Escapes only newlines, so a message stays on one screen-log line. For example, "a", newline, "b"
// becomes the four characters a, backslash, n, b.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

// The low nibble, the button set, is masked off. Any icon bits other than the three known ones
// give "none".
const char* iconName(uint32_t style) {
    switch (style & 0xF0) {
        case kMbIconError:
            return "error";
        case kMbIconQuestion:
            return "question";
        case kMbIconWarning:
            return "warning";
        default:
            return "none";
    }
}

sim::MessageIcon pictureOf(uint32_t style) {
    switch (style & 0xF0) {
        case kMbIconError:
            return sim::MessageIcon::Error;
        case kMbIconQuestion:
            return sim::MessageIcon::Question;
        case kMbIconWarning:
            return sim::MessageIcon::Warning;
        default:
            return sim::MessageIcon::None;
    }
}

// The box as the user sees it, its buttons named in the system's language.
void keepPicture(const std::string& text, const std::string& caption, uint32_t style) {
    const bool japanese = sim::machineLanguage() == kLangJapanese;
    sim::MessageBoxView view;
    view.caption = sim::toUtf8(caption.c_str());
    view.text = sim::toUtf8(text.c_str());
    view.icon = pictureOf(style);
    // Every style other than Yes/No, including OK/Cancel, is shown with the single OK button.
    if ((style & 0x0F) == kMbYesNo) {
        view.buttons = {
            japanese ? "\xe3\x81\xaf\xe3\x81\x84(&Y)" : "&Yes",              // "はい(&Y)"
            japanese ? "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88(&N)" : "&No"};  // "いいえ(&N)"
    } else {
        view.buttons = {"OK"};
    }
    sim::keepScreen(sim::drawMessageBox(view).window, "message");
}

}  // namespace

int showMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style) {
    // A null text or caption is treated as empty, both in the list and on the screen.
    const std::string textBytes = text != nullptr ? text : "";
    const std::string captionBytes = caption != nullptr ? caption : "";
    sim::messageBoxes().push_back({textBytes, captionBytes, style, owner != nullptr});
    sim::windowLog().push_back("message " + sim::toUtf8(captionBytes.c_str()) + ": " +
                               sim::toUtf8(textBytes.c_str()));
    const bool yesNo = (style & 0x0F) == kMbYesNo;
    sim::logScreen(std::string("message box") + (owner != nullptr ? " (owned by the dialog)" : "") +
                   ", " + iconName(style) + ", " + (yesNo ? "Yes/No" : "OK") + ": \"" +
                   sim::toUtf8(captionBytes.c_str()) + "\" \"" +
                   escaped(sim::toUtf8(textBytes.c_str())) + "\"");
    keepPicture(textBytes, captionBytes, style);
    // The answer may only be one of the words the box has. An empty answer means none fitted or
    // the script is used up.
    std::string answer = yesNo ? sim::takeAnswer({"yes", "no"}) : sim::takeAnswer({"ok"});
    // The first button is the default. "yes" and "ok" keep it, and only "no" changes it.
    int id = yesNo ? kIdYes : kIdOk;
    if (answer == "no") {
        id = kIdNo;
    } else if (answer.empty()) {
        sim::logScreen("message box: no answer for it, the default button");
    }
    sim::logScreen(std::string("message box: pressed ") +
                   (id == kIdNo ? "No" : (id == kIdYes ? "Yes" : "OK")));
    return id;
}

}  // namespace vext::platform
