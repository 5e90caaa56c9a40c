/*
 * Runs the modal TV-out settings dialog and keeps one TVOutStatus per panel resolution in working
 * and saved arrays. TVOutControl refuses a second dialog, then hands a TVOutDialogRun to the
 * dialog as its context. TVOutDialogProc routes each message to a handler that moves values
 * between the current working record and the controls through TVOutDialogControls. The panel and
 * controls exist only from the init message to the destroy message. OK applies every working
 * record and Cancel reapplies the saved ones.
 */
#include "panel/tvout_dialog.h"

#include <cstdio>
#include <cstring>

#include "driver/no_exceptions.h"
#include "panel/fullscreen/fullscreen_window.h"
#include "platform/fullscreen_window.h"
#include "platform/message_box.h"

namespace vext {

namespace p = platform;

namespace {

// 1 while TVOutControl runs its dialog: a plain flag against a second dialog from the same
// thread.
int32_t dialogOpen = 0;

// Output radio of an outputDevice value, or 0 when it names none.
int outputRadio(uint16_t outputDevice) {
    // Values 1 to 3 map onto the consecutive output radios starting at kSVideo.
    return outputDevice >= 1 && outputDevice <= 3 ? ctl::kSVideo + outputDevice - 1 : 0;
}

// Scan radio of an underscan value, or 0 when it names none.
int scanRadio(uint16_t underscan) {
    // 0 maps to kOverscan and 1 to kUnderscan.
    return underscan <= 1 ? ctl::kOverscan + underscan : 0;
}

bool checked(p::WindowHandle dialog, int id) {
    return p::buttonState(dialog, id) == p::kButtonChecked;
}

}  // namespace

// ---- TVOutDialogControls ----

int32_t TVOutDialogControls::GetResolutionPosition() const {
    return p::trackbarPosition(dialog, ctl::kResolution);
}

int32_t TVOutDialogControls::GetHorizontalPosition() const {
    return p::trackbarPosition(dialog, ctl::kHorizontal);
}

int32_t TVOutDialogControls::GetVerticalPosition() const {
    return p::trackbarPosition(dialog, ctl::kVertical);
}

int32_t TVOutDialogControls::EnableTest(bool enable) const {
    p::enableItem(dialog, ctl::kTest, enable);
    return 1;
}

int32_t TVOutDialogControls::ShowPositions(const TVOutStatus& record) const {
    // Each scan mode keeps its own horizontal and vertical position, picked by scanIndex of the
    // record.
    const TVOutPosition& position = record.position[scanIndex(record)];
    p::setTrackbarPosition(dialog, ctl::kHorizontal, static_cast<int16_t>(position.horizontal));
    p::setTrackbarPosition(dialog, ctl::kVertical, static_cast<int16_t>(position.vertical));
    return 1;
}

void TVOutDialogControls::showResolutionText(const TVOutStatus& record,
                                             const TVOutPanel& panel) const {
    int32_t index = panel.IndexOfResolution(record.resolution);
    if (index < 0) {
        return;  // the dialog only holds the panel's own codes
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(panel.resolutions[index].width),
                  static_cast<int>(panel.resolutions[index].height));
    p::setItemText(dialog, ctl::kResolutionText, text);
}

void TVOutDialogControls::showCommonSettings(const TVOutStatus& record) const {
    p::checkButton(dialog, ctl::kTvOnly, record.tvOnly);
    p::checkButton(dialog, ctl::kDotCrawl, record.dotCrawl);
    p::checkButton(dialog, ctl::kFlickerFilter, record.flickerFilter);
}

void TVOutDialogControls::setSliderLimits(int id, const SliderLimits& limits) const {
    p::setTrackbarRange(dialog, id, static_cast<int16_t>(limits.minimum),
                        static_cast<int16_t>(limits.maximum));
    p::setTrackbarTickFrequency(dialog, id, static_cast<int16_t>(limits.tickFrequency));
}

int32_t TVOutDialogControls::InitControls(const TVOutStatus& record,
                                          const TVOutPanel& panel) const {
    p::setTrackbarRange(dialog, ctl::kResolution, 0, panel.resolutionCount - 1);
    p::setTrackbarTickFrequency(dialog, ctl::kResolution, 1);
    p::setTrackbarPosition(dialog, ctl::kResolution, panel.IndexOfResolution(record.resolution));
    showResolutionText(record, panel);

    // clickButton sends the click, so the dialog's command handling sees these radios too.
    if (int radio = outputRadio(record.outputDevice); radio != 0) {
        p::clickButton(dialog, radio);
    }
    showCommonSettings(record);
    if (int radio = scanRadio(record.underscan); radio != 0) {
        p::clickButton(dialog, radio);  // runs the scan handling of the dialog
    }

    setSliderLimits(ctl::kContrast, panel.contrastLimits);
    p::setTrackbarPosition(dialog, ctl::kContrast, record.contrast);
    setSliderLimits(ctl::kBrightness, panel.brightnessLimits);
    p::setTrackbarPosition(dialog, ctl::kBrightness, record.brightness);
    setSliderLimits(ctl::kHorizontal, panel.horizontalLimits);
    setSliderLimits(ctl::kVertical, panel.verticalLimits);
    ShowPositions(record);
    return 1;
}

int32_t TVOutDialogControls::RefreshControls(const TVOutStatus& record,
                                             const TVOutPanel& panel) const {
    showResolutionText(record, panel);
    int radio = outputRadio(record.outputDevice);
    // Every radio is set explicitly, so a value without a radio leaves the whole group unchecked.
    // Nothing is clicked here, so the scan handler does not run.
    for (int id = ctl::kSVideo; id <= ctl::kBoth; ++id) {
        p::checkButton(dialog, id, id == radio ? p::kButtonChecked : 0);
    }
    showCommonSettings(record);
    setSliderLimits(ctl::kContrast, panel.contrastLimits);
    p::setTrackbarPosition(dialog, ctl::kContrast, record.contrast);
    setSliderLimits(ctl::kBrightness, panel.brightnessLimits);
    p::setTrackbarPosition(dialog, ctl::kBrightness, record.brightness);
    ShowPositions(record);
    radio = scanRadio(record.underscan);
    for (int id = ctl::kOverscan; id <= ctl::kUnderscan; ++id) {
        p::checkButton(dialog, id, id == radio ? p::kButtonChecked : 0);
    }
    // The paint handler draws from the working record, so the window is repainted after a refresh.
    p::invalidateWindow(dialog);
    return 1;
}

int32_t TVOutDialogControls::ReadControls(TVOutStatus* record, const TVOutPanel& panel) const {
    int32_t index = GetResolutionPosition();
    if (index >= 0 && index < panel.resolutionCount) {
        record->resolution = static_cast<uint16_t>(panel.resolutions[index].code);
    }
    // A group without a checked radio keeps the record's value, so that a stored value the
    // dialog has no radio for passes through unchanged.
    for (int id = ctl::kSVideo; id <= ctl::kBoth; ++id) {
        if (checked(dialog, id)) {
            record->outputDevice = static_cast<uint16_t>(id - ctl::kSVideo + 1);
            break;
        }
    }
    record->tvOnly = checked(dialog, ctl::kTvOnly) ? 1 : 0;
    record->dotCrawl = checked(dialog, ctl::kDotCrawl) ? 1 : 0;
    record->flickerFilter = checked(dialog, ctl::kFlickerFilter) ? 1 : 0;
    // Scan is read before the positions so that the sliders are stored under the scan mode now
    // chosen.
    if (checked(dialog, ctl::kOverscan)) {
        record->underscan = 0;
    } else if (checked(dialog, ctl::kUnderscan)) {
        record->underscan = 1;
    }
    record->contrast = static_cast<uint16_t>(p::trackbarPosition(dialog, ctl::kContrast));
    record->brightness = static_cast<uint16_t>(p::trackbarPosition(dialog, ctl::kBrightness));
    TVOutPosition& position = record->position[scanIndex(*record)];
    position.horizontal = static_cast<uint16_t>(GetHorizontalPosition());
    position.vertical = static_cast<uint16_t>(GetVerticalPosition());
    return 1;
}

// ---- the dialog procedure ----

namespace {

// Hands every resolution's record to the panel, in table order.
void applyAll(const TVOutDialogRun& run, const TVOutStatus* records) {
    for (int32_t i = 0; i < run.panel->resolutionCount; ++i) {
        run.panel->ApplySettings(&records[i]);
    }
}

intptr_t onInitDialog(TVOutDialogRun& run, p::WindowHandle dialog) {
    // The panel and controls are created here and reset in onDestroy; the guard in TVOutDialogProc
    // depends on both.
    const TVOutPanel& panel = run.panel.emplace();
    const TVOutDialogControls& controls = run.controls.emplace(dialog);
    for (int32_t i = 0; i < panel.resolutionCount; ++i) {
        panel.ReadSettings(&run.workingSettings[i], panel.resolutions[i].code);
        std::memcpy(&run.savedSettings[i], &run.workingSettings[i], sizeof(TVOutStatus));
    }
    run.currentIndex = panel.IndexOfResolution(kCode640x480);  // it always opens there
    controls.InitControls(run.workingSettings[run.currentIndex], panel);
    // The test button only works with the board's own display driver.
    if (panel.IsBoardDisplayDriver() == 0) {
        controls.EnableTest(false);
    }
    return 1;
}

void onOk(TVOutDialogRun& run, p::WindowHandle dialog) {
    const TVOutPanel& panel = *run.panel;
    int32_t i = run.controls->GetResolutionPosition();
    if (i >= 0 && i < panel.resolutionCount) {
        run.controls->ReadControls(&run.workingSettings[i], panel);
        // The shared settings of the record just read are copied into every resolution's record
        // before all of them are applied.
        CopyCommonSettings(&run.workingSettings[i], run.workingSettings, panel.resolutionCount);
    }
    applyAll(run, run.workingSettings);
    p::endDialog(dialog, 1);
}

void onCancel(TVOutDialogRun& run, p::WindowHandle dialog) {
    // Reapplies what was read at open, which also undoes settings a test applied.
    applyAll(run, run.savedSettings);
    p::endDialog(dialog, 2);
}

void onScan(TVOutDialogRun& run, p::WindowHandle dialog, int id) {
    TVOutStatus& record = run.workingSettings[run.currentIndex];
    // The scan ids are consecutive, so kOverscan gives 0 and kUnderscan gives 1. The sliders then
    // show that mode's stored pair. Nothing is lost, because onPositionNotify writes slider moves
    // into the record as they happen.
    record.underscan = static_cast<uint16_t>(id - ctl::kOverscan);
    run.controls->ShowPositions(record);
    p::invalidateWindow(dialog);
}

void onDefault(TVOutDialogRun& run) {
    const TVOutPanel& panel = *run.panel;
    for (int32_t k = 0; k < panel.resolutionCount; ++k) {
        panel.ReadDefaultSettings(&run.workingSettings[k], panel.resolutions[k].code);
        // Each pass copies record k's shared settings into all records, and later records are then
        // overwritten by their own defaults. In the end every record carries the shared defaults
        // of the last resolution. Nothing is applied until OK.
        CopyCommonSettings(&run.workingSettings[k], run.workingSettings, panel.resolutionCount);
    }
    run.controls->RefreshControls(run.workingSettings[run.currentIndex], panel);
}

// Tests the current resolution's settings full screen; the dialog waits, disabled.
void onTest(TVOutDialogRun& run, p::WindowHandle dialog) {
    const TVOutPanel& panel = *run.panel;
    TVOutStatus& record = run.workingSettings[run.currentIndex];
    p::enableWindow(dialog, false);
    run.controls->ReadControls(&record, panel);
    // The current controls are read and applied, so the test starts from what the dialog shows.
    panel.ApplySettings(&record);  // the driver holds them when the test starts
    if (TVOutTest(run.moduleHandle, &record, &panel) == 0) {
        p::showMessageBox(dialog, "ERROR", "ERROR", p::kMbOk | p::kMbIconError);
    }
    // The record is passed to the test writable, so the controls are refreshed from it afterwards.
    run.controls->RefreshControls(record, panel);
    p::enableWindow(dialog, true);
    p::activateWindow(dialog);
}

intptr_t onCommand(TVOutDialogRun& run, p::WindowHandle dialog, int id) {
    switch (id) {
        case ctl::kOk:
            onOk(run, dialog);
            break;
        case ctl::kCancel:
            onCancel(run, dialog);
            break;
        case ctl::kOverscan:
        case ctl::kUnderscan:
            onScan(run, dialog, id);
            break;
        case ctl::kDefault:
            onDefault(run);
            break;
        case ctl::kTest:
            onTest(run, dialog);
            break;
        default:
            break;  // the output radios and check boxes are read when they are needed
    }
    return 1;
}

void onResolutionScroll(TVOutDialogRun& run) {
    const TVOutPanel& panel = *run.panel;
    int32_t n = run.controls->GetResolutionPosition();
    if (n < 0 || n >= panel.resolutionCount) {
        return;  // the slider's range keeps it within the table
    }
    // ReadControls stores the code at the slider's new position. The next line puts back the code
    // of the resolution being left before its shared settings spread to the others.
    TVOutStatus& left = run.workingSettings[run.currentIndex];
    run.controls->ReadControls(&left, panel);
    left.resolution = static_cast<uint16_t>(panel.resolutions[run.currentIndex].code);
    CopyCommonSettings(&left, run.workingSettings, panel.resolutionCount);
    run.currentIndex = n;
    run.controls->RefreshControls(run.workingSettings[n], panel);
}

// wParam carries the control id. Each slider writes straight into the current scan mode's pair.
void onPositionNotify(TVOutDialogRun& run, int id) {
    TVOutStatus& record = run.workingSettings[run.currentIndex];
    TVOutPosition& position = record.position[scanIndex(record)];
    if (id == ctl::kVertical) {
        position.vertical = static_cast<uint16_t>(run.controls->GetVerticalPosition());
    } else if (id == ctl::kHorizontal) {
        position.horizontal = static_cast<uint16_t>(run.controls->GetHorizontalPosition());
    }
}

void onDestroy(TVOutDialogRun& run) {
    // After this, every message except init and destroy returns 0 at the guard below.
    run.controls.reset();
    run.panel.reset();
}

}  // namespace

intptr_t TVOutDialogProc(p::WindowHandle dialog, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) {
    auto* run = static_cast<TVOutDialogRun*>(p::dialogContext(dialog));
    if (run == nullptr) {
        return 0;  // not a dialog that TVOutControl runs
    }
    // Init is handled before the guard because the panel and controls do not exist yet.
    if (message == p::msg::kInitDialog) {
        return onInitDialog(*run, dialog);
    }
    if (message == p::msg::kDestroy) {
        onDestroy(*run);
        return 1;
    }
    if (!run->panel || !run->controls) {
        return 0;  // before WM_INITDIALOG or after WM_DESTROY
    }
    switch (message) {
        case p::msg::kCommand:
            return onCommand(*run, dialog, static_cast<int>(p::lowWord(wParam)));
        case p::msg::kHScroll:
            if (reinterpret_cast<p::WindowHandle>(lParam) ==
                    p::dialogItem(dialog, ctl::kResolution) &&
                p::lowWord(wParam) != p::kTbEndTrack) {
                onResolutionScroll(*run);
            }
            return 1;
        case p::msg::kNotify:
            onPositionNotify(*run, static_cast<int>(wParam));
            return 1;
        case p::msg::kHelp:
            onDialogHelp(lParam);
            return 1;
        case p::msg::kPaint:
            onDialogPaint(dialog, run->workingSettings[run->currentIndex]);
            return 1;
        case p::msg::kKeyDown:
            // Key presses are swallowed.
            return 1;
        default:
            return 0;
    }
}

}  // namespace vext

int32_t TVOutControl(vext::platform::WindowHandle parent) {
    const vext::platform::ModuleHandle module = vext::platform::thisModule();
    // A missing module or an open dialog returns 0 without running anything.
    if (module == nullptr || vext::dialogOpen != 0) {
        return 0;
    }
    vext::dialogOpen = 1;
    // No exception leaves the module; the dialog can be opened again afterwards.
    const int32_t result = vext::withoutExceptions<int32_t>(0, [&]() -> int32_t {
        vext::TVOutDialogRun run(module);
        // run is the dialog's context for its whole life and is destroyed before dialogOpen is
        // cleared.
        vext::platform::runModalDialog(module, vext::kSettingsDialogId, parent,
                                       vext::TVOutDialogProc, &run);
        // The dialog's OK or Cancel result is not passed on; 1 means it ran.
        return 1;
    });
    vext::dialogOpen = 0;
    return result;
}
