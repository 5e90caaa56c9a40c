// What a store through the driver did, as its user needs to hear it: vextctl, vextsim tvout and
// the simulated panel's launcher ask it after duvuzSetTVOutStatus, which reports nothing itself.
// They read the registry back, and the shared block and the encoder as any process may, so the
// check works the same on Windows, where the driver is another module.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/shared_section.h"

namespace vext::client {

// The shared block and the owner record beside it (the owner only where the block is there),
// mapped while the object lives; held by this process meanwhile, as by any process that opens them.
class LiveView {
  public:
    LiveView();
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    const TVOutSharedBlock* block() const { return block_; }
    const TVOutWindowOwner* owner() const { return owner_; }
    // Why the section could not be opened when that does not mean that no host runs.
    const std::string& failure() const { return failure_; }

  private:
    std::string failure_;
    platform::SectionHandle section_;
    const TVOutSharedBlock* block_ = nullptr;
    platform::SectionHandle ownerSection_;
    const TVOutWindowOwner* owner_ = nullptr;
};

// Whether two records hold the same settings (the resolution code and the reserved bytes aside).
bool sameSettings(const TVOutStatus& a, const TVOutStatus& b);

// What the registry holds after a store, told from the record read back after it (back), whether
// the platform named a failure of the store, and whether this process may write the settings' key
// (settingsKeyWritable).
enum class Stored {
    Yes,     // it reads back as stored
    InTurn,  // another writer stored other settings after this one: this store was made, in turn
    No,      // the store did not reach the registry
};
Stored judgeStore(const TVOutStatus& stored, const TVOutStatus& back, bool failureNamed,
                  bool keyWritable);

// Whether this process may write the key of the TV-out settings (on Windows, a user without the
// right to write HKEY_LOCAL_MACHINE may not).
bool settingsKeyWritable();

// The switch that keeps the driver off the encoder, read as the driver reads it.
bool encoderIgnored();

// Whether this process may touch the board through the window stored in the block, by the
// driver's rule (windowReachable); the reason in *why when it may not.
bool boardReachableFrom(const TVOutSharedBlock& block, const TVOutWindowOwner* owner,
                        std::string* why);

// What a store's live change did, looked at after the store.
struct LiveChange {
    enum class Outcome {
        None,        // no host shows the record's mode with TV output on: nothing was due live
        Applied,     // the encoder holds the record's settings (read back over the bus where
                     // this process reaches the board, else the live record says so)
        Waiting,     // it waits for the host's process (Windows NT) or its mode set under way
        Superseded,  // another writer's settings reached the live record, and the registry, since
        Missed,      // the encoder does not hold them: why says why
    };
    Outcome outcome = Outcome::None;
    std::string why;  // for Missed, a text for after "not applied live: "
};
LiveChange checkLiveChange(const TVOutStatus& record);

// True when checkLiveChange finds the change missed; *why says why.
bool liveChangeMissed(const TVOutStatus& record, std::string* why);

// Why the encoder bus could not be had, for messages: who holds it, where that is known.
std::string busHeldText();

// The encoder's registers read over the bus against what a block's live settings demand, in the
// order the programming writes them (the image, then the output mode).
struct RegisterCheck {
    int reg;
    uint8_t demanded;
    uint32_t code;  // the read's bus code; value is what it read when code is kBusDone
    uint8_t value;
};
// Reads the registers one by one, calling each(check) after each read, and stops when each
// returns false. Register 14 (the output mode) is not read again when modeRead holds a read of it
// already made (its code and value). False when the block's live mode has no TV timing, so
// nothing is demanded.
bool readEncoderAgainst(const TVOutSharedBlock& block,
                        const std::function<bool(const RegisterCheck&)>& each,
                        const RegisterCheck* modeRead = nullptr);

}  // namespace vext::client
