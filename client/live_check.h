// What a store through the driver did to a running host: vextctl and vextsim tvout ask it after
// duvuzSetTVOutStatus, which reports nothing itself. They read the shared block as any process
// may, so the check works the same on Windows, where the driver is another module.
#pragma once

#include <string>

#include "driver/settings.h"

namespace vext::client {

// True when a host shows the record's resolution and scan mode with TV output enabled, and the
// live settings are not the record's: the change did not reach the encoder (the driver leaves the
// live record as the encoder holds it then). *why says why, for a message after "not applied
// live: ".
bool liveChangeMissed(const TVOutStatus& record, std::string* why);

// Why the encoder bus could not be had, for messages: who holds it, where that is known.
std::string busHeldText();

}  // namespace vext::client
