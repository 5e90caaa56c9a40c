// The setup run: refuse Windows 95/98, show the dialog, and on OK expand the installation files
// into the Windows directory tree, register them and offer a restart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/lz_expand.h"
#include "setup/copy_table.h"

namespace vext::setup {

// The dialog resource of setup, and its control ids.
constexpr const char* kDialogName = "VEXTSETUP";
constexpr int kIdOkButton = 1000;
constexpr int kIdCancelButton = 1001;
constexpr int kIdSourcePath = 1006;
constexpr int kIdTargetPath = 1007;

// Buffer sizes: the two directories, and each path built from them.
constexpr size_t kDirectoryBufferSize = 128;
constexpr size_t kPathBufferSize = 256;

// Why a file could not be installed.
enum class CopyFailure { None, PathTooLong, SourceMissing, SourceCorrupt, TargetFailed };

// One run of setup: what its dialog's procedure does, and what the run keeps.
class SetupProgram {
  public:
    void onInitDialog(platform::WindowHandle dialog);
    void onCommand(platform::WindowHandle dialog, int id);
    void onDestroy();

    // Copies one record while its paths show in the dialog.
    CopyFailure copyRecord(platform::WindowHandle dialog, const CopyRecord& record);
    // The one message that lists what could not be installed; empty when all went well.
    std::string failureMessage() const;

  private:
    struct Failure {
        const CopyRecord* record;
        CopyFailure why;
    };

    void install(platform::WindowHandle dialog);

    // Empty when the directory is unknown or does not fit its buffer with the backslash.
    char moduleDirectory_[kDirectoryBufferSize] = {};
    char windowsDirectory_[kDirectoryBufferSize] = {};
    std::vector<Failure> failures_;
    bool registryFailed_ = false;
};

// Changes the letters A to Z into a to z, in place, leaving the second byte of every double-byte
// character of the system's code page alone.
void lowerCasePath(char* path);

// Cuts path after its last backslash, which stays: the directory of a file. A backslash that is
// the second byte of a double-byte character is no separator. False, with path empty, when it
// has no backslash.
bool cutAfterLastBackslash(char* path);

// The whole program; returns its exit code.
int runSetup();

// The procedure of the dialog "VEXTSETUP"; its context is the run's SetupProgram.
intptr_t setupDialogProc(platform::WindowHandle dialog, uint32_t message, uintptr_t wParam,
                         intptr_t lParam);

}  // namespace vext::setup
