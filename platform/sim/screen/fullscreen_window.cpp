// Top-level windows on the simulation: a class table, windows that keep what they were shown,
// a message queue and the key script.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/fullscreen_window.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/display_device.h"
#include "platform/sim/screen/fullscreen_window.h"

namespace vext::sim {

namespace p = platform;

namespace {

// A registered class: window creation copies proc from here into each window, so unregistering a
// class leaves its existing windows working.
struct WindowClass {
    p::ModuleHandle module;
    p::WindowProc proc;
};

// A live top-level window. Its heap address is its handle, and that address stays fixed while the
// owning vector grows.
struct TopWindow {
    std::string className;
    p::WindowProc proc;
    std::string text;
    void* context = nullptr;
};

// A message waiting in queue(). window is always a live window, because destroyWindow purges a
// window's messages before freeing it.
struct Posted {
    TopWindow* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

std::map<std::string, WindowClass>& classes() {
    static std::map<std::string, WindowClass> table;
    return table;
}

// Windows in creation order. The last one is the target of every script event.
std::vector<std::unique_ptr<TopWindow>>& windows() {
    static std::vector<std::unique_ptr<TopWindow>> list;
    return list;
}

std::deque<Posted>& queue() {
    static std::deque<Posted> q;
    return q;
}

std::deque<TestEvent>& script() {
    static std::deque<TestEvent> s;
    return s;
}

// Keyed by plain addresses, so it can hold any handle passed to enableWindow, including dialogs
// that are not in windows(). It is not checked against live windows.
std::set<const void*>& disabledWindows() {
    static std::set<const void*> set;
    return set;
}

// The number of dispatchWaitingMessage calls that still return false before the script's next
// event is read.
int framesLeft = 0;
// True only while a key event's window procedure runs, so that keyIsDown sees Ctrl as it was for
// that key.
bool ctrlDown = false;

// Handles are checked by address against the list, so a handle of a destroyed window, or any other
// pointer, gives nullptr.
TopWindow* live(p::WindowHandle handle) {
    for (auto& w : windows()) {
        if (w.get() == handle) {
            return w.get();
        }
    }
    return nullptr;
}

char hex[16];
// Formats into one shared buffer that the next call overwrites, so the result must be used at
// once, as in a string concatenation. For example, 0x27 gives "0x27".
const char* hexKey(uint32_t key) {
    std::snprintf(hex, sizeof hex, "0x%02X", key);
    return hex;
}

// Names are matched exactly and case by case. "enter" and "return" give the same key, and so do
// "esc" and "escape".
const struct {
    const char* name;
    uint32_t key;
} kKeyNames[] = {{"up", p::kVkUp},       {"down", p::kVkDown},     {"left", p::kVkLeft},
                 {"right", p::kVkRight}, {"enter", p::kVkReturn},  {"return", p::kVkReturn},
                 {"esc", p::kVkEscape},  {"escape", p::kVkEscape}, {"ctrl", p::kVkControl}};

// Reads the whole word as a number up to most: decimal digits, or with hexAllowed "0x" and hex
// digits. Nothing else: no sign, no octal, no character after the digits (a NUL included).
bool readNumber(const std::string& word, bool hexAllowed, unsigned long most,
                unsigned long* value) {
    // Hex needs at least one digit after the prefix. "0x" alone is read as decimal and fails at
    // the 'x'.
    const bool hex =
        hexAllowed && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (word.size() == first) {
        return false;
    }
    *value = 0;
    for (size_t i = first; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        unsigned long digit = 0;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (hex && std::isxdigit(c)) {
            digit = static_cast<unsigned long>(std::tolower(c) - 'a' + 10);
        } else {
            return false;
        }
        *value = *value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so value never goes past most times 16 plus 15 and cannot
        // overflow. For example, "0x27" is 39; "0x1FF" fails at 0x1FF.
        if (*value > most) {
            return false;
        }
    }
    return true;
}

// Takes word by value because the prefixes are erased from the copy. Prefixes may come in any
// order and may repeat, as in "held+ctrl+up".
bool parseKey(std::string word, TestEvent* event) {
    for (;;) {
        if (word.rfind("ctrl+", 0) == 0) {
            event->ctrl = true;
            word.erase(0, 5);
        } else if (word.rfind("held+", 0) == 0) {
            event->repeat = true;
            word.erase(0, 5);
        } else {
            break;
        }
    }
    for (const auto& k : kKeyNames) {
        if (word == k.name) {
            event->key = k.key;
            return true;
        }
    }
    unsigned long value = 0;
    // Virtual-key numbers are limited to 1 through 0xFE.
    if (!readNumber(word, true, 0xFE, &value) || value == 0) {
        return false;
    }
    event->key = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool parseTestScript(const std::string& text, std::vector<TestEvent>* events, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Drops everything from '#' on. A line with no '#' is kept whole, because find returns
        // npos.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        while (in >> word) {
            TestEvent event;
            if (word == "frames") {
                std::string count;
                unsigned long n = 0;
                // The count must be its own word, in plain decimal. "frames 0" is accepted and
                // gives an event that draws no frame.
                if (!(in >> count) || !readNumber(count, false, 1000000, &n)) {
                    *error = "frames needs a count from 0 to 1000000";
                    return false;
                }
                event.kind = TestEvent::Kind::Frames;
                event.frames = static_cast<int>(n);
            } else if (word == "png") {
                if (!(in >> event.path)) {
                    *error = "png needs a file name";
                    return false;
                }
                event.kind = TestEvent::Kind::Png;
            } else if (word == "lose") {
                event.kind = TestEvent::Kind::Lose;
            } else if (word == "close") {
                event.kind = TestEvent::Kind::Close;
            } else if (!parseKey(word, &event)) {
                *error = "not a key or script word: " + word;
                return false;
            }
            // Only reached after a word parsed, so a failed parse returns with the events before
            // it already appended.
            events->push_back(event);
        }
    }
    return true;
}

void setTestScript(std::vector<TestEvent> events) {
    script().assign(events.begin(), events.end());
    // Clears any frames still owed by the old script, so the new script's first event is read on
    // the next dispatch.
    framesLeft = 0;
}

std::vector<std::string>& windowLog() {
    static std::vector<std::string> log;
    return log;
}

int liveTopLevelWindows() {
    return static_cast<int>(windows().size());
}

bool windowClassRegistered(const std::string& className) {
    return classes().count(className) != 0;
}

bool windowEnabled(p::WindowHandle window) {
    return disabledWindows().count(window) == 0;
}

}  // namespace vext::sim

namespace vext::platform {

bool registerWindowClass(ModuleHandle module, const char* className, WindowProc proc) {
    if (className == nullptr || proc == nullptr || sim::classes().count(className) != 0) {
        return false;  // as Windows: a class name is registered once
    }
    sim::classes()[className] = {module, proc};
    sim::windowLog().push_back(std::string("register ") + className);
    return true;
}

void unregisterWindowClass(ModuleHandle, const char* className) {
    // Unknown names are ignored and leave nothing in the log.
    if (className != nullptr && sim::classes().erase(className) != 0) {
        sim::windowLog().push_back(std::string("unregister ") + className);
    }
}

WindowHandle createScreenWindow(ModuleHandle, const char* className, const char* title,
                                void* context) {
    auto it = className != nullptr ? sim::classes().find(className) : sim::classes().end();
    if (it == sim::classes().end()) {
        return nullptr;
    }
    auto window = std::make_unique<sim::TopWindow>();
    window->className = className;
    window->proc = it->second.proc;
    sim::TopWindow* w = window.get();
    // The window joins the list before kCreate, so calls the procedure makes with its handle
    // during kCreate (drawCentredText, postMessage) find it through live.
    sim::windows().push_back(std::move(window));
    sim::windowLog().push_back(std::string("create ") + (title != nullptr ? title : ""));
    w->proc(w, msg::kCreate, 0, 0);
    w->context = context;
    return w;
}

void* windowContext(WindowHandle window) {
    sim::TopWindow* w = sim::live(window);
    return w != nullptr ? w->context : nullptr;
}

void drawCentredText(WindowHandle window, const char* text) {
    if (sim::TopWindow* w = sim::live(window); w != nullptr && text != nullptr) {
        w->text = text;
        sim::windowLog().push_back(std::string("text ") + text);
    }
}

void showWindow(WindowHandle) {}

void destroyWindow(WindowHandle window) {
    sim::TopWindow* w = sim::live(window);
    if (w == nullptr) {
        // A handle that is not a top-level window is passed on, and may be a running modeless
        // dialog.
        sim::destroyModelessDialog(window);
        return;
    }
    // Sent while the window is still listed, so the procedure can still use its handle through
    // live.
    w->proc(w, msg::kDestroy, 0, 0);
    sim::windowLog().push_back("destroy " + w->className);
    auto& q = sim::queue();
    // Drops the window's waiting messages, so that dispatch never calls a procedure on a freed
    // window.
    q.erase(std::remove_if(q.begin(), q.end(), [w](const sim::Posted& m) { return m.window == w; }),
            q.end());
    auto& list = sim::windows();
    // Erasing the unique_ptr frees the window. From then on, live no longer finds its handle.
    list.erase(
        std::remove_if(list.begin(), list.end(), [w](const auto& p) { return p.get() == w; }),
        list.end());
}

intptr_t defaultWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    if (message == msg::kClose) {
        destroyWindow(window);
    }
    return 0;
}

void postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (sim::TopWindow* w = sim::live(window); w != nullptr) {
        // Messages for unknown handles are dropped. Messages are delivered oldest first.
        sim::queue().push_back({w, message, wParam, lParam});
    }
}

bool dispatchWaitingMessage() {
    auto& q = sim::queue();
    if (!q.empty()) {
        sim::Posted m = q.front();
        q.pop_front();
        m.window->proc(m.window, m.message, m.wParam, m.lParam);
        return true;
    }
    // With no windows, false is returned, so the script is not read and frames are not counted.
    if (sim::windows().empty()) {
        return false;
    }
    sim::TopWindow* target = sim::windows().back().get();
    // Frames, png and lose only set state, so they loop on to the next event in the same call.
    // Close and key events reach the window and return true. For example, "frames 2 up" gives
    // false, false, then the key: the first call sets 2 and counts down to 1, the second goes to
    // 0, and the third reads "up".
    while (sim::framesLeft == 0) {
        // Once the script is used up, each call sends another close request for as long as a
        // window remains.
        if (sim::script().empty()) {
            sim::windowLog().push_back("script ended: close");
            target->proc(target, msg::kClose, 0, 0);
            return true;
        }
        sim::TestEvent event = sim::script().front();
        sim::script().pop_front();
        switch (event.kind) {
            case sim::TestEvent::Kind::Frames:
                sim::framesLeft = event.frames;
                break;
            case sim::TestEvent::Kind::Png:
                sim::saveNextFrame(event.path);
                sim::framesLeft = 1;  // the frame to write
                break;
            case sim::TestEvent::Kind::Lose:
                sim::loseDisplaySurfaces();
                break;
            case sim::TestEvent::Kind::Close:
                sim::windowLog().push_back("close");
                target->proc(target, msg::kClose, 0, 0);
                return true;
            case sim::TestEvent::Kind::Key: {
                sim::ctrlDown = event.ctrl;
                sim::windowLog().push_back(std::string("key ") + sim::hexKey(event.key) +
                                           (event.repeat ? " held" : "") +
                                           (event.ctrl ? " ctrl" : ""));
                // The low bits hold a repeat count of 1, as WM_KEYDOWN's lParam does. kKeyWasDown
                // is added only for held keys.
                const intptr_t lParam = 1 | (event.repeat ? kKeyWasDown : 0);
                target->proc(target, msg::kKeyDown, event.key, lParam);
                sim::ctrlDown = false;
                return true;
            }
        }
    }
    // Each false return stands for one frame drawn before the next event.
    --sim::framesLeft;
    return false;
}

bool keyIsDown(uint32_t virtualKey) {
    // Only Ctrl is simulated; every other key reads as up.
    return virtualKey == kVkControl && sim::ctrlDown;
}

void enableWindow(WindowHandle window, bool enable) {
    if (enable) {
        sim::disabledWindows().erase(window);
    } else {
        sim::disabledWindows().insert(window);
    }
    sim::windowLog().push_back(enable ? "enable" : "disable");
}

void activateWindow(WindowHandle) {
    sim::windowLog().push_back("activate");
}

}  // namespace vext::platform
