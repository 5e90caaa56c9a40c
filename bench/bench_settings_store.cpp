// A store of one TV-out record through the driver, as the settings panel makes it: on its own, and
// as a live update while another process (the host) holds 640x480 on the TV, timed from the start
// of the store's registry work until the encoder model's register 9 holds the new brightness. On
// Windows 98 the storing process programs the encoder itself; on Windows NT only the host's
// process reaches the board, so there the time runs on through the host's next status poll, which
// applies the change.
//
// Each iteration is timed on its own (wall clock: a flush to disk costs no CPU time), and the
// median and 90th percentile of those times are printed as counters.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/entry_points.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/sim/board/control.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"

namespace {

using namespace vext;
using Clock = std::chrono::steady_clock;

constexpr uint16_t k640x480 = 7;

// A fresh simulation root with one board, removed afterwards.
class Root {
  public:
    Root() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vext-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv(sim::kSimRootVariable, path_.c_str(), 1);
        resetSharedBlockForTesting();
        sim::createBoard(0, sim::BoardConfig{});
    }
    ~Root() {
        resetSharedBlockForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

// The host's process: sets TV output up at 640x480 as the host's sequence does and holds the
// section until the object ends; polls duvuzGetStatus whenever asked (poll), as a running host
// does ten times a second.
class Host {
  public:
    Host() {
        int answers[2];
        int asks[2];
        if (pipe(answers) != 0 || pipe(asks) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(answers[0]);
            close(asks[1]);
            char c = setUp() ? 'y' : 'n';
            (void)!write(answers[1], &c, 1);
            while (read(asks[0], &c, 1) == 1) {
                duvuzGetStatus();
                (void)!write(answers[1], &c, 1);
            }
            _exit(0);
        }
        close(answers[1]);
        close(asks[0]);
        ask_ = asks[1];
        answer_ = answers[0];
        char c = 0;
        ok_ = pid_ > 0 && read(answer_, &c, 1) == 1 && c == 'y';
    }
    ~Host() {
        if (pid_ > 0) {
            close(ask_);
            close(answer_);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    // The host's next status poll, returned once made.
    bool poll() {
        char c = 'p';
        return write(ask_, &c, 1) == 1 && read(answer_, &c, 1) == 1;
    }

  private:
    static bool setUp() {
        TVOutStatus stored{};
        stored.resolution = k640x480;
        duvuzGetTVOutStatus(&stored);
        stored.enable = 1;
        duvuzSetTVOutStatus(&stored);
        createSharedBlock();
        TVOutSharedBlock* block = sharedBlock();
        if (block == nullptr) {
            return false;
        }
        block->tvActive = 0;
        block->status.resolution = k640x480;
        duvuzGetTVOutStatus(&block->status);
        BoardInfo board{};
        board.HWBaseAddr = sim::kBoardWindowAddress[0];
        return setUpTVEncoder(&board) == 1;
    }

    pid_t pid_ = -1;
    int ask_ = -1;
    int answer_ = -1;
    bool ok_ = false;
};

uint8_t encoderRegister9() {
    sim::BoardSnapshot s;
    sim::readBoard(0, &s);
    return s.encoder[9];
}

// Stores a record of 640x480 with TV output on and a new brightness each time. With checkLive,
// each store must have reached the encoder's register 9 when it returns, or, with a host that
// polls, when the host's next poll after it returns.
// The live update's goal: a store that reaches the encoder within 3 ms (median).
constexpr double kLiveUpdateGoalMs = 3.0;

void storeRecords(benchmark::State& state, bool checkLive, Host* polling = nullptr) {
    TVOutStatus record{};
    record.resolution = k640x480;
    duvuzGetTVOutStatus(&record);
    record.enable = 1;
    duvuzSetTVOutStatus(&record);  // opens the section: the process's start-up, not timed
    if (polling != nullptr && !polling->poll()) {
        state.SkipWithError("the host does not poll");
        return;
    }
    std::vector<double> seconds;
    uint16_t brightness = 90;
    for (auto _ : state) {
        brightness = static_cast<uint16_t>(brightness == 208 ? 90 : brightness + 1);
        record.brightness = brightness;
        Clock::time_point start = Clock::now();
        duvuzSetTVOutStatus(&record);
        if (polling != nullptr && !polling->poll()) {
            state.SkipWithError("the host does not poll");
            return;
        }
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
        if (checkLive && encoderRegister9() != brightness) {
            state.SkipWithError("register 9 does not hold the stored brightness");
            return;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) {
        state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
        state.counters["p90_ms"] = seconds[seconds.size() * 9 / 10] * 1e3;
        if (checkLive) {
            state.counters["of_goal"] = seconds[seconds.size() / 2] * 1e3 / kLiveUpdateGoalMs;
        }
    }
}

void BM_StoreRecordNoHost(benchmark::State& state) {
    Root root;
    if (!root.ok()) {
        state.SkipWithError("no simulation root");
        return;
    }
    storeRecords(state, false);
}
BENCHMARK(BM_StoreRecordNoHost)->UseManualTime()->Unit(benchmark::kMicrosecond);

// On Windows 98 (GetVersion 0xC0000A04) the store programs the encoder from the storing process;
// on Windows NT 4.0 the host's next poll does, and is timed with the store.
void BM_LiveUpdate(benchmark::State& state, const char* version, bool hostApplies) {
    Root root;
    if (!root.ok() || !sim::setMachineFact("version", version)) {
        state.SkipWithError("no simulation root");
        return;
    }
    Host host;
    if (!host.ok()) {
        state.SkipWithError("the host did not set TV output up");
        return;
    }
    storeRecords(state, true, hostApplies ? &host : nullptr);
}
BENCHMARK_CAPTURE(BM_LiveUpdate, win98, "0xC0000A04", false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LiveUpdate, nt4_with_host_poll, "0x05650004", true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
