// The live settings update: a settings change for the mode that is on the TV reaches the encoder
// at once, from the process that made it when that process can reach the board, else from the
// host's process at its next status poll.
#pragma once

#include "driver/settings.h"

namespace vext {

// Run by duvuzSetTVOutStatus after the registry writes. When record is enabled and matches the
// live resolution and scan mode of an enabled live block, copies its settings into the live
// record and reprograms the encoder; otherwise changes nothing. When the encoder does not take
// every write of the change, the output mode's included, the live record gets back the settings
// it had: it tells what the encoder took. A process that cannot reach the
// board (Windows NT, the window stored by the host's process) copies the settings, leaves them
// waiting for the host's process and traces one line saying so.
void applyLiveSettings(const TVOutStatus* record);

// Run by duvuzGetStatus in the host's process: reprograms the encoder from the live record when
// a live change of another process waits for it. The caller has mapped the block.
void applyWaitingSettings();

}  // namespace vext
