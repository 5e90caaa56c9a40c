/*
 * Forks child processes that act as other users of the simulated board. Each child starts with
 * resetSharedBlockForTesting, so it holds none of the parent's driver state. runInChild runs a
 * body and keeps its child alive, over two pipes, until the parent's callback has run.
 * StoppedHolder leaves its child stopped while it holds what it took, and BriefHolder lets its
 * child hold for a set time. killedInsideAnEncoderRead has the simulation kill its child partway
 * through an encoder read.
 */
#include "tests/host/board_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "driver/encoder_bus.h"
#include "hardware/encoder_registers.h"
#include "platform/sim/board/control_hooks.h"

namespace vext::test {

bool killedInsideAnEncoderRead() {
    const pid_t pid = fork();
    if (pid == 0) {
        resetSharedBlockForTesting();
        // The simulation kills the child after that many register writes, leaving the bus lock
        // held. _exit(0) is reached only if the read ends first.
        sim::killAfterRegisterWritesForTesting(kInsideAnEncoderRead);
        uint8_t byte = 0;
        vdoGetDac(kEncoderAddress, 20, &byte);
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

int runInChild(const std::function<bool()>& body, const std::function<void()>& whileChildHolds) {
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(toParent[0]);
        close(toChild[1]);
        resetSharedBlockForTesting();
        bool ok = body();
        // The child reports its result, then blocks on the second pipe until the parent has run
        // whileChildHolds, so what body opened is still held meanwhile.
        char c = ok ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // _exit skips the atexit handlers and static destructors that the forked copy inherited
        // from the parent.
        _exit(ok ? 0 : 1);
    }
    close(toParent[1]);
    close(toChild[0]);
    char c = 0;
    (void)!read(toParent[0], &c, 1);
    if (whileChildHolds) {
        whileChildHolds();
    }
    (void)!write(toChild[1], &c, 1);
    close(toParent[0]);
    close(toChild[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns -1 when the child did not exit normally; the -1 above covers pipes that could not be
    // made.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StoppedHolder::StoppedHolder(const std::function<bool()>& take) {
    pid_ = fork();
    if (pid_ == 0) {
        resetSharedBlockForTesting();
        if (!take()) {
            _exit(1);
        }
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops, not only when it ends.
    stopped_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    if (!stopped_) {
        pid_ = -1;  // it ended (or never started): nothing to continue
    }
}

void StoppedHolder::resume() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    stopped_ = false;
}

BriefHolder::BriefHolder(const std::function<std::shared_ptr<void>()>& take, int holdMs) {
    int taken[2];
    if (pipe(taken) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(taken[0]);
        resetSharedBlockForTesting();
        std::shared_ptr<void> holding = take();
        (void)!write(taken[1], holding ? "y" : "n", 1);
        if (holding) {
            // Example: holdMs 1500 gives 1 second and 500000000 nanoseconds.
            timespec hold{holdMs / 1000, (holdMs % 1000) * 1000000L};
            nanosleep(&hold, nullptr);
        }
        holding.reset();
        _exit(0);
    }
    close(taken[1]);
    char c = 0;
    // The read blocks until the child has reported, so held() is settled once the constructor
    // returns.
    held_ = pid_ > 0 && read(taken[0], &c, 1) == 1 && c == 'y';
    close(taken[0]);
}

BriefHolder::~BriefHolder() {
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace vext::test
