/*
 * Drives setup through its dialog. runSetup refuses systems whose version has any of its top four
 * bits set; otherwise it runs the dialog with a SetupProgram as its context, and setupDialogProc
 * forwards init, command and destroy to it. onInitDialog finds the program's directory and the
 * Windows directory, each ending in a backslash. OK runs install: it expands every record of
 * kCopyTable from the program's directory into the Windows tree while the dialog shows each pair
 * of paths, then writes the registry entries, reports all failures in one message box and offers a
 * restart. Either button destroys the dialog, and its destroy posts the quit that ends the loop.
 */
#include "setup/setup_run.h"

#include <cstdio>
#include <cstring>

#include "platform/message_box.h"
#include "platform/restart.h"
#include "platform/system_facts.h"
#include "setup/registration.h"
#include "setup/texts.h"

namespace vext::setup {

namespace {

// Builds "%s%s..." of the parts into buf; false, with buf empty, when it would not fit.
bool joinPath(char* buf, size_t size, const char* a, const char* b, const char* c = "") {
    // The %.14s keeps at most 14 bytes of the last part. snprintf returns the length it wanted, so
    // a result of size or more means the path was cut. Example: "C:\SETUP\" with "vext.dll" wants
    // 17 bytes and fits a 256-byte buffer.
    int n = std::snprintf(buf, size, "%s%s%.14s", a, b, c);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

// Null for an index outside 0 to kDirectoryCount-1. copyRecord then reports PathTooLong, and
// failureMessage prints no directory.
const char* directoryOf(const CopyRecord& record) {
    return record.directory >= 0 && record.directory < kDirectoryCount
               ? kDirectories[record.directory]
               : nullptr;
}

const char* reasonText(CopyFailure why) {
    switch (why) {
        case CopyFailure::PathTooLong:
            return kPathTooLong;
        case CopyFailure::SourceMissing:
            return kSourceMissing;
        case CopyFailure::SourceCorrupt:
            return kSourceCorrupt;
        case CopyFailure::TargetFailed:
            return kTargetFailed;
        case CopyFailure::None:
            break;
    }
    return "";
}

// Any result not named here, TargetFailed included, counts as TargetFailed.
CopyFailure fromExpandResult(platform::ExpandResult result) {
    switch (result) {
        case platform::ExpandResult::Done:
            return CopyFailure::None;
        case platform::ExpandResult::SourceMissing:
            return CopyFailure::SourceMissing;
        case platform::ExpandResult::SourceCorrupt:
            return CopyFailure::SourceCorrupt;
        case platform::ExpandResult::TargetFailed:
            break;
    }
    return CopyFailure::TargetFailed;
}

}  // namespace

void lowerCasePath(char* path) {
    for (char* p = path; *p != '\0'; ++p) {
        if (platform::isLeadByte(*p)) {
            // A lead byte just before the terminating zero has no trail byte. Stopping here keeps
            // the loop from stepping past the zero.
            if (p[1] == '\0') {
                break;
            }
            ++p;  // the trail byte may look like a letter but is part of the character
        } else if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p - 'A' + 'a');
        }
    }
}

bool cutAfterLastBackslash(char* path) {
    char* last = nullptr;
    for (char* p = path; *p != '\0'; ++p) {
        if (platform::isLeadByte(*p)) {
            if (p[1] == '\0') {
                break;
            }
            ++p;  // the trail byte may be 0x5C, but it is part of the character
        } else if (*p == '\\') {
            last = p;
        }
    }
    if (last == nullptr) {
        path[0] = '\0';
        return false;
    }
    // The backslash stays: "C:\SETUP\SETUP.EXE" becomes "C:\SETUP\".
    last[1] = '\0';
    return true;
}

void SetupProgram::onInitDialog(platform::WindowHandle dialog) {
    platform::centreTopmost(dialog);
    // An unknown program name, or one with no backslash, leaves moduleDirectory_ empty. copyRecord
    // then reports every record as PathTooLong.
    if (!platform::programFileName(moduleDirectory_, sizeof moduleDirectory_)) {
        moduleDirectory_[0] = '\0';
    } else {
        cutAfterLastBackslash(moduleDirectory_);
    }
    size_t length = 0;
    if (platform::windowsDirectory(windowsDirectory_, sizeof windowsDirectory_)) {
        length = std::strlen(windowsDirectory_);
    }
    // The 2 leaves room for the backslash and the zero. A 126-byte directory just fits the
    // 128-byte buffer.
    if (length == 0 || length + 2 > sizeof windowsDirectory_) {
        windowsDirectory_[0] = '\0';  // no room for the backslash: every target fails
    } else {
        windowsDirectory_[length] = '\\';
        windowsDirectory_[length + 1] = '\0';
    }
}

void SetupProgram::onCommand(platform::WindowHandle dialog, int id) {
    if (id == kIdOkButton) {
        install(dialog);
        platform::destroyWindow(dialog);
    } else if (id == kIdCancelButton) {
        platform::destroyWindow(dialog);  // nothing copied, nothing written
    }
}

void SetupProgram::onDestroy() {
    platform::postQuitMessage(0);
}

CopyFailure SetupProgram::copyRecord(platform::WindowHandle dialog, const CopyRecord& record) {
    char source[kPathBufferSize];
    char target[kPathBufferSize];
    const char* directory = directoryOf(record);
    // The target is built only when the source fits. Any empty or unknown part, or either path too
    // long for its buffer, makes the record PathTooLong without touching any file.
    bool fits = directory != nullptr && moduleDirectory_[0] != '\0' &&
                windowsDirectory_[0] != '\0' &&
                joinPath(source, sizeof source, moduleDirectory_, "", record.sourceName) &&
                joinPath(target, sizeof target, windowsDirectory_, directory, record.targetName);
    if (!fits) {
        // Show at least which file it is.
        joinPath(source, sizeof source, "", "", record.sourceName);
        joinPath(target, sizeof target, "", "", record.targetName);
    }
    // The lowered paths are both the ones shown and the ones handed to expandFile.
    lowerCasePath(source);
    platform::setItemText(dialog, kIdSourcePath, source);
    lowerCasePath(target);
    platform::setItemText(dialog, kIdTargetPath, target);
    if (!fits) {
        return CopyFailure::PathTooLong;
    }
    return fromExpandResult(platform::expandFile(source, target));
}

void SetupProgram::install(platform::WindowHandle dialog) {
    failures_.clear();
    for (const CopyRecord& record : kCopyTable) {
        CopyFailure why = copyRecord(dialog, record);
        if (why != CopyFailure::None) {
            failures_.push_back({&record, why});
        }
    }
    // The registry is written even when files failed, and its result is kept apart from the file
    // failures.
    registryFailed_ = !registerSetupEntries();

    std::string failed = failureMessage();
    if (!failed.empty()) {
        platform::showMessageBox(dialog, failed.c_str(), kCaption,
                                 platform::kMbIconWarning | platform::kMbOk);
    }
    int answer = platform::showMessageBox(dialog, kRestartQuestion, kCaption,
                                          platform::kMbIconQuestion | platform::kMbYesNo);
    if (answer == platform::kIdYes) {
        // Asked for all the same when the privilege cannot be had: the system then refuses.
        platform::enableShutdownPrivilege();
        platform::requestRestart();
    }
}

std::string SetupProgram::failureMessage() const {
    if (failures_.empty() && !registryFailed_) {
        return {};
    }
    std::string text;
    if (!failures_.empty()) {
        text += kNotInstalled;
        for (const Failure& failure : failures_) {
            char line[kPathBufferSize];
            // Each line gives the directory and target name, then the source name and the reason,
            // with names cut to 14 bytes. A longer line is cut to the buffer.
            std::snprintf(line, sizeof line, "\n%s%.14s (%.14s: %s)",
                          directoryOf(*failure.record) ? directoryOf(*failure.record) : "",
                          failure.record->targetName, failure.record->sourceName,
                          reasonText(failure.why));
            text += line;
        }
    }
    if (registryFailed_) {
        // A blank line separates the registry notice from the file list only when a list comes
        // before it.
        text += text.empty() ? "" : "\n\n";
        text += kRegistryFailed;
    }
    return text;
}

int runSetup() {
    // A set bit here ends the run with a warning and exit code 0, before any dialog is shown.
    if ((platform::windowsVersion() & 0xF0000000u) != 0) {
        platform::showMessageBox(nullptr, kNotWindowsNT, kCaption, platform::kMbIconWarning);
        return 0;
    }
    SetupProgram program;
    return platform::runModelessDialog(kDialogName, setupDialogProc, &program);
}

intptr_t setupDialogProc(platform::WindowHandle dialog, uint32_t message, uintptr_t wParam,
                         intptr_t) {
    // Until the dialog has its context, program is null, and returning 0 leaves the message to the
    // system.
    auto* program = static_cast<SetupProgram*>(platform::dialogContext(dialog));
    if (program == nullptr) {
        return 0;
    }
    switch (message) {
        case platform::msg::kInitDialog:
            program->onInitDialog(dialog);
            return 1;  // the system sets the focus
        case platform::msg::kCommand:
            program->onCommand(dialog, static_cast<int>(platform::lowWord(wParam)));
            return 1;
        case platform::msg::kDestroy:
            program->onDestroy();
            return 1;
        default:
            return 0;
    }
}

}  // namespace vext::setup
