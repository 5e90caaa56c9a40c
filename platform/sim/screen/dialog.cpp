// Dialogs on the simulation: the headless dialog model and the platform's dialog calls on it.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/dialog.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/machine.h"

namespace vext::sim {

namespace p = platform;
namespace st = platform::style;

namespace {

// The notification code that goes in the high word of a WM_COMMAND's wParam for a click; being
// zero, the wParam carries only the control's id.
constexpr uint32_t kBnClicked = 0;
// Every byte of a new canvas starts at this value, so each of a pixel's three channels gets it.
constexpr uint8_t kButtonFace = 192;

// Built on first use and kept for the process; setDialogUser replaces it, and runModalDialog calls
// a copy of it once the dialog is up.
DialogUser& dialogUser() {
    static DialogUser user;
    return user;
}

// False until registerCommonControls runs; while false, runModalDialog refuses any template that
// holds a trackbar.
bool& commonControlsRegistered() {
    static bool registered = false;
    return registered;
}

// The template of the user's language, else the English one, else any: the order in which
// Windows falls back.
const p::DialogTemplate* findTemplate(p::ModuleHandle module, int id) {
    // The module handle is read as the module's resource table; a null module finds nothing. An
    // exact language match returns at once; otherwise the last en-US template with the id is kept,
    // then the first template with the id. For example, with German and English templates for one
    // id, a Japanese user gets the English one and a German user the German one.
    const auto* resources = static_cast<const p::ModuleResources*>(module);
    if (resources == nullptr) {
        return nullptr;
    }
    const p::DialogTemplate* english = nullptr;
    const p::DialogTemplate* any = nullptr;
    const uint16_t language = userLanguage();
    for (int i = 0; i < resources->dialogCount; ++i) {
        const p::DialogTemplate& t = resources->dialogs[i];
        if (t.resourceId != id) {
            continue;
        }
        if (t.language == language) {
            return &t;
        }
        if (t.language == p::kLangEnglishUS) {
            english = &t;
        }
        if (any == nullptr) {
            any = &t;
        }
    }
    return english != nullptr ? english : any;
}

uintptr_t makeWParam(uint32_t low, uint32_t high) {
    // Each half is cut to 16 bits before packing, so a position of 70000 in the high word arrives
    // as 4464.
    return static_cast<uintptr_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// a * b / c rounded half away from zero, as MulDiv.
int mulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that a * b cannot overflow an int before the division.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Half of c is added to or taken from the product before the division truncates toward zero.
    // For example, mulDiv(7, 6, 4) gives (42 + 2) / 4 = 11, and mulDiv(-7, 6, 4) gives (-42 - 2) /
    // 4 = -11.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The base units of the 8-point sans serif, for a dialog whose font cannot be found.
constexpr int kFallbackBaseX = 6;
constexpr int kFallbackBaseY = 13;

}  // namespace

uint16_t userLanguage() {
    // An unset or empty variable falls back to the machine's language. Otherwise strtoul with base
    // 0 accepts hex with 0x, octal with a leading 0, or decimal; the result is cut to 16 bits, and
    // text that does not parse gives 0.
    const char* value = std::getenv(kUserLanguageVariable);
    if (value == nullptr || *value == '\0') {
        return machineLanguage();
    }
    return static_cast<uint16_t>(std::strtoul(value, nullptr, 0));
}

// A horizontal unit is a quarter of baseX and a vertical unit an eighth of baseY. Right and bottom
// add the scaled size to the scaled origin, so each is rounded on its own. With baseY 13, y = 10
// gives 130 / 8 = 16 and cy = 14 gives 23, so bottom is 39.
p::Rect dialogUnitsToPixels(int x, int y, int cx, int cy, int baseX, int baseY) {
    const int left = mulDiv(x, baseX, 4);
    const int top = mulDiv(y, baseY, 8);
    return {left, top, left + mulDiv(cx, baseX, 4), top + mulDiv(cy, baseY, 8)};
}

bool SimControl::isButton() const {
    return className == p::kButtonClass;
}
bool SimControl::isTrackbar() const {
    return className == p::kTrackbarClass;
}
bool SimControl::isVerticalTrackbar() const {
    return isTrackbar() && (style & st::kTbsVert) != 0;
}
uint32_t SimControl::buttonType() const {
    return style & st::kBsTypeMask;
}

SimDialog::SimDialog(const p::DialogTemplate& dialogTemplate, p::DialogProc proc, void* context,
                     p::IconLoader icons)
    : template_(dialogTemplate), proc_(proc), context_(context) {
    // Without a face in the template, or when no font is found for it, the fallback base units
    // stand in.
    font_ = template_.fontFace != nullptr ? ScreenFont::get(template_.fontFace, template_.fontSize)
                                          : nullptr;
    baseX_ = font_ != nullptr ? font_->averageWidth() : kFallbackBaseX;
    baseY_ = font_ != nullptr ? font_->height() : kFallbackBaseY;
    // The origin is 0, 0, so right and bottom are the client area's width and height in pixels.
    p::Rect size = dialogUnitsToPixels(0, 0, template_.cx, template_.cy, baseX_, baseY_);
    width_ = size.right;
    height_ = size.bottom;
    // Three bytes per pixel.
    canvas_.assign(static_cast<size_t>(width_) * height_ * 3, kButtonFace);
    // Controls keep template order, and both the radio-group walk and the search for the first tab
    // stop depend on that order.
    for (int i = 0; i < template_.itemCount; ++i) {
        const p::DialogItemTemplate& item = template_.items[i];
        auto control = std::make_unique<SimControl>();
        control->controlId = item.id;
        control->className = item.className;
        control->text = item.text;
        control->iconId = item.iconId;
        control->style = item.style;
        control->rect = dialogUnitsToPixels(item.x, item.y, item.cx, item.cy, baseX_, baseY_);
        control->enabled = (item.style & st::kDisabled) == 0;
        // A control is visible only when its template sets WS_VISIBLE.
        control->visible = (item.style & st::kVisible) != 0;
        controls_.push_back(std::move(control));
        p::IconImage icon;
        // An icon is kept only when the id is non-zero, a loader is given, and the loader
        // succeeds; otherwise the control has no entry in icons_.
        if (item.iconId != 0 && icons != nullptr && icons(item.iconId, &icon)) {
            icons_.emplace_back(item.iconId, std::move(icon));
        }
    }
}

// Where the focus goes when the dialog opens: its first control that takes the tab key.
void SimDialog::focusFirstTabStop() {
    // When no control qualifies, focus_ stays as it was.
    for (const auto& c : controls_) {
        if ((c->style & st::kTabStop) != 0 && c->visible && c->enabled) {
            focus_ = c->controlId;
            return;
        }
    }
}

// A linear search: with duplicate ids the first control in template order wins. Gives null when
// the id is absent.
SimControl* SimDialog::find(int controlId) {
    for (auto& c : controls_) {
        if (c->controlId == controlId) {
            return c.get();
        }
    }
    return nullptr;
}

const SimControl* SimDialog::control(int controlId) const {
    // The const_cast only reuses find, which changes nothing.
    return const_cast<SimDialog*>(this)->find(controlId);
}

intptr_t SimDialog::send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // An unhandled WM_CLOSE, where the procedure returns 0, falls through to the default Cancel.
    // That sends WM_COMMAND and not WM_CLOSE, so it does not come back here.
    intptr_t handled = proc_(handle(), message, wParam, lParam);
    if (handled == 0 && message == p::msg::kClose) {
        cancelByDefault();
    }
    return handled;
}

// What the default dialog handling does for the close box and Esc: Cancel, unless that button
// is there and greyed.
void SimDialog::cancelByDefault() {
    SimControl* cancel = find(p::kIdCancel);
    // Without any Cancel control, IDCANCEL is still sent, with a null lParam; a greyed Cancel
    // sends nothing.
    if (cancel == nullptr || cancel->enabled) {
        send(p::msg::kCommand, makeWParam(p::kIdCancel, kBnClicked),
             reinterpret_cast<intptr_t>(cancel != nullptr ? static_cast<SimWindow*>(cancel)
                                                          : nullptr));
    }
}

void SimDialog::buttonClick(SimControl& button) {
    // Check states change before WM_COMMAND goes out, so the procedure already reads the new
    // state.
    switch (button.buttonType()) {
        case st::kBsAutoRadioButton: {
            // The group runs from the nearest control with WS_GROUP at or before the button to
            // the next control with WS_GROUP.
            auto at = std::find_if(controls_.begin(), controls_.end(),
                                   [&](const auto& c) { return c.get() == &button; });
            // Walks back to the nearest control with WS_GROUP, or to the first control. With
            // controls A (group), B, C and D (group), a click on C checks C and clears A and B
            // when they are auto radio buttons, and leaves D alone.
            auto first = at;
            while (first != controls_.begin() && ((*first)->style & st::kGroup) == 0) {
                --first;
            }
            for (auto it = first; it != controls_.end(); ++it) {
                if (it != first && ((*it)->style & st::kGroup) != 0) {
                    break;
                }
                if ((*it)->isButton() && (*it)->buttonType() == st::kBsAutoRadioButton) {
                    (*it)->checkState = it == at ? p::kButtonChecked : 0;
                }
            }
            break;
        }
        case st::kBsAutoCheckBox:
            button.checkState = button.checkState == p::kButtonChecked ? 0 : p::kButtonChecked;
            break;
        case st::kBsGroupBox:
            // Returns before the WM_COMMAND, so a group box never notifies.
            return;  // group boxes take no clicks
        default:
            break;
    }
    send(p::msg::kCommand, makeWParam(static_cast<uint32_t>(button.controlId), kBnClicked),
         reinterpret_cast<intptr_t>(static_cast<SimWindow*>(&button)));
}

bool SimDialog::click(int controlId) {
    SimControl* c = find(controlId);
    // A refused click sends nothing and returns false.
    if (ended_ || c == nullptr || !c->isButton() || !c->enabled || !c->visible ||
        c->buttonType() == st::kBsGroupBox) {
        return false;
    }
    // The focus moves to the button before the procedure hears of the click.
    focus_ = c->controlId;
    buttonClick(*c);
    paintPass();
    return true;
}

void SimDialog::notify(SimControl& control, int code) {
    // The header lives on this stack frame, so the procedure may use its pointer only during this
    // send.
    NotifyHeader header{static_cast<SimWindow*>(&control),
                        static_cast<uintptr_t>(control.controlId), code};
    send(p::msg::kNotify, static_cast<uintptr_t>(control.controlId),
         reinterpret_cast<intptr_t>(&header));
}

void SimDialog::scroll(SimControl& control, uint32_t code, int position) {
    // The position goes in wParam's high word, so only its low 16 bits reach the procedure.
    send(control.isVerticalTrackbar() ? p::msg::kVScroll : p::msg::kHScroll,
         makeWParam(code, static_cast<uint32_t>(position)),
         reinterpret_cast<intptr_t>(static_cast<SimWindow*>(&control)));
}

bool SimDialog::slide(int controlId, int position) {
    SimControl* c = find(controlId);
    if (ended_ || c == nullptr || !c->isTrackbar() || !c->enabled || !c->visible) {
        return false;
    }
    focus_ = c->controlId;
    // Moving from 3 to 6 steps through 4, 5 and 6, with a THUMBTRACK scroll and a paint pass at
    // each step. Then come THUMBPOSITION 6, ENDTRACK and NM_RELEASEDCAPTURE.
    const int target = std::clamp(position, c->rangeMin, c->rangeMax);
    // ended_ is checked between stages because the procedure may end the dialog in the middle of
    // the drag; the call still returns true then. When the position already equals the target,
    // only the closing messages go out.
    while (!ended_ && c->position != target) {
        c->position += c->position < target ? 1 : -1;
        c->needsPaint = true;
        scroll(*c, kTbThumbTrack, c->position);
        paintPass();
    }
    if (!ended_) {
        scroll(*c, kTbThumbPosition, c->position);
    }
    if (!ended_) {
        scroll(*c, p::kTbEndTrack, 0);
    }
    if (!ended_) {
        notify(*c, kNmReleasedCapture);
    }
    paintPass();
    return true;
}

bool SimDialog::pressKey(uint32_t virtualKey) {
    if (ended_) {
        return false;
    }
    if (virtualKey == p::kVkEscape) {
        cancelByDefault();
    } else if (virtualKey == p::kVkReturn) {
        SimControl* ok = find(p::kIdOk);
        // Unlike Esc, Enter sends nothing when there is no OK control or when it is greyed.
        if (ok != nullptr && ok->enabled) {
            send(p::msg::kCommand, makeWParam(p::kIdOk, kBnClicked),
                 reinterpret_cast<intptr_t>(static_cast<SimWindow*>(ok)));
        }
    } else {
        // lParam 1 is a repeat count of one in WM_KEYDOWN's layout.
        send(p::msg::kKeyDown, virtualKey, 1);
    }
    paintPass();
    return true;
}

bool SimDialog::pressEscape() {
    return pressKey(p::kVkEscape);
}
bool SimDialog::pressEnter() {
    return pressKey(p::kVkReturn);
}

void SimDialog::close() {
    if (ended_) {
        return;
    }
    // Goes through send, so a procedure that ignores WM_CLOSE gets the default Cancel.
    send(p::msg::kClose, 0, 0);
    paintPass();
}

bool SimDialog::requestHelp(int controlId) {
    SimControl* c = find(controlId);
    if (ended_ || c == nullptr) {
        return false;
    }
    // The structure lives on this stack frame, and helpRequestItem reads it only during the send.
    HelpInfo info{sizeof(HelpInfo), 1, c->controlId, static_cast<SimWindow*>(c), 0, 0, 0};
    send(p::msg::kHelp, 0, reinterpret_cast<intptr_t>(&info));
    paintPass();
    return true;
}

void SimDialog::end(intptr_t result) {
    // The first result wins, and later calls do nothing. A send already under way still runs on,
    // which is why callers check ended_.
    if (!ended_) {
        ended_ = true;
        result_ = result;
    }
}

// What the message loop does when it runs out of input: trackbars that changed draw themselves
// (telling the dialog through NM_CUSTOMDRAW), and an invalidated dialog gets WM_PAINT.
void SimDialog::paintPass() {
    if (ended_) {
        return;
    }
    // WM_PAINT goes first, then the trackbars in control order; the pass stops as soon as the
    // dialog ends.
    if (invalid_) {
        send(p::msg::kPaint, 0, 0);
        invalid_ = false;
    }
    for (auto& c : controls_) {
        if (ended_) {
            return;
        }
        if (c->isTrackbar() && c->visible && c->needsPaint) {
            // The flag is cleared before the notification, so a change the procedure makes while
            // drawing marks the trackbar again for the next pass.
            c->needsPaint = false;
            notify(*c, kNmCustomDraw);
        }
    }
}

void SimDialog::beginPaint() {
    // lastPaint_ holds only the calls of the most recent paint.
    lastPaint_.clear();
    ++paintCount_;
    invalid_ = false;
}

void SimDialog::record(const PaintCall& call) {
    lastPaint_.push_back(call);
}

void SimDialog::setControlRect(int controlId, p::Rect rect) {
    // An unknown id is ignored.
    if (SimControl* c = find(controlId)) {
        c->rect = rect;
    }
}

std::string SimDialog::describe() const {
    std::ostringstream out;
    out << "dialog " << template_.resourceId << " \"" << template_.caption << "\" (language 0x"
        << std::hex << template_.language << std::dec << ")" << (ended_ ? ", ended" : "") << "\n";
    for (const auto& c : controls_) {
        out << "  " << c->controlId << " ";
        if (c->isTrackbar()) {
            out << "trackbar " << c->position << " in " << c->rangeMin << ".." << c->rangeMax
                << " ticks " << c->tickFrequency;
        } else if (c->isButton()) {
            uint32_t type = c->buttonType();
            if (type == st::kBsAutoRadioButton) {
                out << (c->checkState == p::kButtonChecked ? "(o) " : "( ) ");
            } else if (type == st::kBsAutoCheckBox) {
                out << (c->checkState == p::kButtonChecked ? "[x] " : "[ ] ");
            } else if (type == st::kBsGroupBox) {
                out << "group ";
            } else {
                out << "button ";
            }
            out << "\"" << c->text << "\"";
        } else if (c->iconId != 0) {
            out << "icon " << c->iconId;
        } else if ((c->style & st::kSsTypeMask) == st::kSsGrayFrame) {
            out << "frame";
        } else {
            out << "text \"" << c->text << "\"";
        }
        if (!c->enabled) {
            out << " (greyed)";
        }
        if (!c->visible) {
            out << " (hidden)";
        }
        out << "\n";
    }
    return out.str();
}

void setDialogUser(DialogUser user) {
    dialogUser() = std::move(user);
}

void setCommonControlsRegistered(bool registered) {
    commonControlsRegistered() = registered;
}

SimDialog* simDialog(p::WindowHandle window) {
    // A null handle, or a window that is not a dialog (a control, for one), gives null; a non-null
    // handle must point at a SimWindow.
    return dynamic_cast<SimDialog*>(static_cast<SimWindow*>(window));
}

SimControl* simControl(p::WindowHandle window) {
    return dynamic_cast<SimControl*>(static_cast<SimWindow*>(window));
}

}  // namespace vext::sim

namespace vext::platform {

using sim::simControl;
using sim::SimControl;
using sim::simDialog;
using sim::SimDialog;

namespace {

SimControl* item(WindowHandle dialog, int id) {
    SimDialog* d = simDialog(dialog);
    // Gives null for a handle that is not a modal dialog and for an unknown id.
    return d != nullptr ? d->find(id) : nullptr;
}

// The trackbar keeps its position within its range.
void clampPosition(SimControl& c) {
    // The upper bound is at least rangeMin, so with min 10 and max 5 the position is held at 10
    // instead of clamp being given bounds out of order.
    c.position = std::clamp(c.position, c.rangeMin, std::max(c.rangeMin, c.rangeMax));
}

}  // namespace

intptr_t runModalDialog(ModuleHandle module, int templateId, WindowHandle owner, DialogProc proc,
                        void* context) {
    (void)owner;  // the model has no windows to stack
    // Returns -1 when there is no template or procedure, or when a trackbar's class is not
    // registered. Otherwise the order is WM_INITDIALOG, a paint pass, the user callback, WM_CLOSE,
    // IDCANCEL if still open, then WM_DESTROY.
    const DialogTemplate* t = sim::findTemplate(module, templateId);
    if (t == nullptr || proc == nullptr) {
        return -1;
    }
    for (int i = 0; i < t->itemCount; ++i) {
        // className is compared by its characters.
        if (std::string(t->items[i].className) == kTrackbarClass &&
            !sim::commonControlsRegistered()) {
            return -1;  // the control cannot be created, and with it the dialog
        }
    }
    const auto* resources = static_cast<const ModuleResources*>(module);
    // The module is non-null here, since findTemplate found a template in it.
    SimDialog dialog(*t, proc, context, resources->icon);
    // A non-zero return from WM_INITDIALOG lets the system set the focus.
    if (dialog.send(msg::kInitDialog, 0, 0) != 0) {
        dialog.focusFirstTabStop();  // the procedure left the focus to the system
    }
    dialog.paintPass();
    if (!dialog.ended() && sim::dialogUser()) {
        sim::DialogUser user = sim::dialogUser();  // a copy: the user may replace itself
        user(dialog);
    }
    // close does nothing once the user has ended the dialog.
    dialog.close();
    if (!dialog.ended()) {
        dialog.end(kIdCancel);  // a procedure that refuses to close would hang the simulation
    }
    dialog.send(msg::kDestroy, 0, 0);
    return dialog.result();
}

void endDialog(WindowHandle dialog, intptr_t result) {
    // Handles that are not modal dialogs are ignored.
    if (SimDialog* d = simDialog(dialog)) {
        d->end(result);
    }
}

void* dialogContext(WindowHandle dialog) {
    // Modeless dialogs are tried first, then modal ones; for anything else the result is null.
    if (const sim::SimModelessDialog* m = sim::simModelessDialog(dialog)) {
        return m->context;
    }
    SimDialog* d = simDialog(dialog);
    return d != nullptr ? d->context() : nullptr;
}

WindowHandle dialogItem(WindowHandle dialog, int id) {
    SimControl* c = item(dialog, id);
    return c != nullptr ? static_cast<sim::SimWindow*>(c) : nullptr;
}

int controlId(WindowHandle control) {
    auto* window = static_cast<sim::SimWindow*>(control);
    // Gives 0 for a null handle.
    return window != nullptr ? window->id() : 0;
}

WindowHandle helpRequestItem(intptr_t lParam) {
    // The lParam must be the one requestHelp passed with WM_HELP.
    const auto* info = reinterpret_cast<const sim::HelpInfo*>(lParam);
    return info != nullptr ? info->item : nullptr;
}

void setItemText(WindowHandle dialog, int id, const char* text) {
    if (const sim::SimModelessDialog* m = sim::simModelessDialog(dialog)) {
        // A null text is shown as empty.
        const std::string shown = text != nullptr ? text : "";
        m->log("control " + std::to_string(id) + " shows " + shown);
        SimControl* c = m->face != nullptr ? m->face->find(id) : nullptr;
        if (c != nullptr) {
            // The system's code page, which is Shift-JIS on a Japanese system, as UTF-8.
            c->text = sim::machineFact("codepage") == "932" ? sim::toUtf8(shown.c_str()) : shown;
        }
        return;
    }
    if (SimControl* c = item(dialog, id)) {
        // A modal dialog stores the bytes as given, with no conversion.
        c->text = text != nullptr ? text : "";
    }
}

void enableItem(WindowHandle dialog, int id, bool enable) {
    if (SimControl* c = item(dialog, id)) {
        c->enabled = enable;
    }
}

void clickButton(WindowHandle dialog, int id) {
    SimControl* c = item(dialog, id);
    if (c != nullptr && c->isButton()) {
        // Calls buttonClick directly, without SimDialog::click's checks for ended, greyed or
        // hidden and without a paint pass, so WM_COMMAND reaches the procedure at once.
        simDialog(dialog)->buttonClick(*c);
    }
}

void checkButton(WindowHandle dialog, int id, uint32_t state) {
    SimControl* c = item(dialog, id);
    if (c != nullptr && c->isButton()) {
        // Only this button changes, and no WM_COMMAND is sent; the other radio buttons of its
        // group keep their state.
        c->checkState = state;
    }
}

uint32_t buttonState(WindowHandle dialog, int id) {
    SimControl* c = item(dialog, id);
    return c != nullptr && c->isButton() ? c->checkState : 0;
}

void setTrackbarRange(WindowHandle dialog, int id, int minimum, int maximum) {
    SimControl* c = item(dialog, id);
    if (c != nullptr && c->isTrackbar()) {
        // Each bound is narrowed to 16 bits: a maximum of 70000 becomes 4464.
        c->rangeMin = static_cast<int16_t>(minimum);
        c->rangeMax = static_cast<int16_t>(maximum);
        clampPosition(*c);
        c->needsPaint = true;
    }
}

void setTrackbarTickFrequency(WindowHandle dialog, int id, int frequency) {
    SimControl* c = item(dialog, id);
    if (c != nullptr && c->isTrackbar()) {
        c->tickFrequency = frequency;
        c->needsPaint = true;
    }
}

void setTrackbarPosition(WindowHandle dialog, int id, int position) {
    SimControl* c = item(dialog, id);
    if (c != nullptr && c->isTrackbar()) {
        // No scroll message is sent; the trackbar is only marked for the next paint pass.
        c->position = position;
        clampPosition(*c);
        c->needsPaint = true;
    }
}

int trackbarPosition(WindowHandle dialog, int id) {
    SimControl* c = item(dialog, id);
    // Gives 0 for a missing control or one that is not a trackbar.
    return c != nullptr && c->isTrackbar() ? c->position : 0;
}

void invalidateWindow(WindowHandle window) {
    // Only dialogs take this; WM_PAINT comes with the next paint pass.
    if (SimDialog* d = simDialog(window)) {
        d->invalidate();
    }
}

Rect itemRectInClient(WindowHandle dialog, int id) {
    SimControl* c = item(dialog, id);
    // An unknown id gives an empty rectangle at the origin.
    return c != nullptr ? c->rect : Rect{0, 0, 0, 0};
}

void registerCommonControls() {
    sim::setCommonControlsRegistered(true);
}

}  // namespace vext::platform
