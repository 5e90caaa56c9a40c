// A simulation root that works against its processes: links out of it at the files it holds,
// FIFOs and devices where files belong, a registry file too large to be one, and a full disk.
// Nothing is written outside the root, no reader blocks, no exception leaves an export, and no
// process dies of a mapping without space behind it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/bus_lock.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/diagnostics.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "platform/shared_section.h"
#include "platform/sim/board/control.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"
#include "tests/host/board_fixture.h"

namespace vext::test {
namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool storeBrightness(uint16_t value) {
    TVOutStatus record{};
    record.resolution = 7;
    duvuzGetTVOutStatus(&record);
    record.brightness = value;
    duvuzSetTVOutStatus(&record);
    TVOutStatus back{};
    back.resolution = 7;
    duvuzGetTVOutStatus(&back);
    return back.brightness == value;
}

// Every way a process of the root writes a file or takes a lock there, named by the file.
struct RootWrite {
    const char* file;
    std::function<void()> act;
};

const RootWrite kRootWrites[] = {
    {"locks/TVOutBusLock", [] { platform::NamedLock lock(kBusLockName, 0); }},
    {"locks", [] { platform::NamedLock lock(kBusLockName, 0); }},
    {"sections/TVOutMappingObject", [] { createSharedBlock(); }},
    {"sections/TVOutMappingObject.holders", [] { createSharedBlock(); }},
    {"sections", [] { createSharedBlock(); }},
    {"sections.lock", [] { createSharedBlock(); }},
    {"boards", [] { sim::createBoard(0, sim::BoardConfig{}); }},
    {"boards.new", [] { sim::createBoard(0, sim::BoardConfig{}); }},
    {"boards.lock", [] { sim::createBoard(0, sim::BoardConfig{}); }},
    {"registry.lock", [] { storeBrightness(99); }},
    {"registry.reg.tmp", [] { storeBrightness(98); }},
    {"registry.reg", [] { storeBrightness(97); }},
    {"machine.txt", [] { sim::setMachineFact("version", "win98"); }},
    {"answers.txt", [] { sim::addAnswers("ok"); }},
    {"machine.lock", [] { sim::setMachineFact("version", "win98"); }},
    {"machine.txt.tmp.", [] { sim::setMachineFact("version", "win98"); }},
    {"answers.lock", [] { sim::addAnswers("ok"); }},
    {"debug-output.log", [] { platform::writeDebuggerOutput("a line\n"); }},
    {"screen.log", [] { sim::logScreen("a line"); }},
};

class HostileRootTest : public DriverStateTest {
  protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(outside_, ignored);
        DriverStateTest::TearDown();
    }

    // A file or directory outside the root, at which a link in the root points.
    std::string outsideTarget(bool directory) {
        if (outside_.empty()) {
            outside_ = root() + "-outside";
            fs::create_directories(outside_);
        }
        const std::string target = outside_ + "/target" + std::to_string(targets_++);
        if (directory) {
            fs::create_directories(target);
        } else {
            std::ofstream(target) << "not the root's\n";
        }
        return target;
    }

    // A path outside the root where nothing is, at which a link in the root points.
    std::string outsideNothing() {
        outsideTarget(false);  // the folder beside the root
        return outside_ + "/nothing" + std::to_string(targets_++);
    }

    // What lies in the folder beside the root that is not a target made there on purpose; taken
    // away, so that the next case sees only its own.
    std::string takeMadeOutside() const {
        std::string made;
        std::vector<fs::path> stray;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(outside_, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("target", 0) != 0) {
                made += name + " ";
                stray.push_back(entry.path());
            }
        }
        for (const fs::path& path : stray) {
            fs::remove_all(path, ignored);
        }
        return made;
    }

  private:
    std::string outside_;
    int targets_ = 0;
};

TEST_F(HostileRootTest, NoWriteGoesThroughALinkOutOfTheRoot) {
    fs::create_directories(root() + "/locks");
    fs::create_directories(root() + "/sections");
    for (const RootWrite& w : kRootWrites) {
        std::string file = w.file;
        if (file == "machine.txt.tmp.") {
            file += std::to_string(getpid());  // the temporary file of a replacement
        }
        SCOPED_TRACE(file);
        const bool directory = file == "locks" || file == "sections";
        const std::string link = root() + "/" + file;
        std::error_code ignored;
        fs::remove_all(link, ignored);
        const std::string target = outsideTarget(directory);
        fs::create_symlink(target, link);
        w.act();
        resetSharedBlockForTesting();
        if (directory) {
            EXPECT_TRUE(fs::is_empty(target));
        } else {
            EXPECT_EQ(fileText(target), "not the root's\n");
        }
        fs::remove_all(link, ignored);
        fs::create_directories(root() + "/locks");
        fs::create_directories(root() + "/sections");
    }
}

// A link that leads nowhere: a file opened through it, a lock file above all, would be made
// outside the root. Each write of the root fails or goes elsewhere, and nothing appears there.
TEST_F(HostileRootTest, NothingIsMadeThroughALinkThatLeadsOutOfTheRootToNothing) {
    fs::create_directories(root() + "/locks");
    fs::create_directories(root() + "/sections");
    for (const RootWrite& w : kRootWrites) {
        std::string file = w.file;
        if (file == "machine.txt.tmp.") {
            file += std::to_string(getpid());
        }
        SCOPED_TRACE(file);
        const std::string link = root() + "/" + file;
        std::error_code ignored;
        fs::remove_all(link, ignored);
        const std::string target = outsideNothing();
        fs::create_symlink(target, link);
        w.act();
        resetSharedBlockForTesting();
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_EQ(takeMadeOutside(), "");
        fs::remove_all(link, ignored);
        fs::create_directories(root() + "/locks");
        fs::create_directories(root() + "/sections");
    }
}

// Runs act in a child that a hang would kill (SIGALRM): true when it returned true.
bool withoutHanging(const std::function<bool()>& act) {
    return runInChild([&] {
               alarm(20);
               return act();
           }) == 0;
}

TEST_F(HostileRootTest, AFifoOrADeviceIsNeitherWaitedOnNorReadWithoutEnd) {
    struct Case {
        const char* file;
        bool fifo;  // else a link to /dev/zero
        std::function<bool()> act;
    };
    const Case cases[] = {
        {"registry.reg", true,
         [] {
             platform::takeRegistryFailure();
             TVOutStatus s{};
             s.resolution = 7;
             duvuzGetTVOutStatus(&s);
             return s.contrast == 3 && !storeBrightness(90) &&
                    platform::takeRegistryFailure().find("not a regular file") != std::string::npos;
         }},
        {"registry.reg", false,
         [] {
             TVOutStatus s{};
             s.resolution = 7;
             duvuzGetTVOutStatus(&s);
             return s.brightness == 127 && !storeBrightness(90);
         }},
        {"machine.txt", true, [] { return sim::machineVersion() == sim::kVersionNT4; }},
        {"boards", true, [] { return sim::createBoard(0, sim::BoardConfig{}); }},
        {"debug-output.log", true,
         [] {
             platform::writeDebuggerOutput("a line\n");
             return true;
         }},
        {"answers.txt", true, [] { return sim::takeAnswer({"ok"}).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.fifo ? " (FIFO)" : " (/dev/zero)"));
        const std::string path = root() + "/" + c.file;
        std::error_code ignored;
        fs::remove(path, ignored);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        } else {
            fs::create_symlink("/dev/zero", path);
        }
        EXPECT_TRUE(withoutHanging(c.act));
        fs::remove(path, ignored);
    }
}

// A process that wrote the registry hands the file to the disk as it ends: a FIFO put in the
// file's place meanwhile is not waited on, and the process ends.
TEST_F(HostileRootTest, AProcessThatWroteTheRegistryEndsThoughAFifoTookItsPlace) {
    const std::string path = root() + "/registry.reg";
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        if (!storeBrightness(91)) {
            _exit(2);
        }
        if (unlink(path.c_str()) != 0 || mkfifo(path.c_str(), 0666) != 0) {
            _exit(3);
        }
        std::exit(0);  // as a process ends: the registry's end-of-process work runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST_F(HostileRootTest, ARegistryFilePastTheBoundIsDamaged) {
    // A file that parses, made large by one long comment line.
    {
        std::ofstream out(root() + "/registry.reg", std::ios::binary);
        out << "REGEDIT4\n\n;" << std::string(17u << 20, 'x') << "\n";
    }
    TVOutStatus s{};
    s.resolution = 7;
    s.brightness = 1;
    EXPECT_EQ(duvuzGetTVOutStatus(&s), 0);
    EXPECT_EQ(s.brightness, 127);  // the default
    platform::takeRegistryFailure();
    EXPECT_FALSE(storeBrightness(90));
    EXPECT_NE(platform::takeRegistryFailure().find("over 16 MiB"), std::string::npos);
}

// A small file system of its own for the root, full to the last byte: made in a mount namespace
// of a child. Exit codes of the child: 0 all held, 77 no such file system can be mounted here,
// others the check that failed.
int onAFullDisk(const std::function<int()> checks) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        const std::string mountPoint = "/tmp/vext-full-" + std::to_string(getpid());
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mkdir(mountPoint.c_str(), 0700) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
            rmdir(mountPoint.c_str());
            _exit(77);
        }
        setenv(sim::kSimRootVariable, mountPoint.c_str(), 1);
        resetSharedBlockForTesting();
        sim::makeSimRoot();
        fs::create_directories(mountPoint + "/locks");
        fs::create_directories(mountPoint + "/sections");
        {
            std::ofstream fill(mountPoint + "/fill", std::ios::binary);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), block.size())) {
            }
        }
        const int rc = checks();
        umount2(mountPoint.c_str(), MNT_DETACH);
        rmdir(mountPoint.c_str());
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(HostileRootTest, AFullDiskFailsWhatNeedsSpaceAndKillsNothing) {
    const int rc = onAFullDisk([] {
        // The section and the board file cannot be made: no mapping without space behind it.
        createSharedBlock();
        if (sharedBlock() != nullptr) {
            sharedBlock()->tvActive = 1;  // would die here of SIGBUS
            return 1;
        }
        if (platform::sectionFailure().find("No space") == std::string::npos) {
            return 2;
        }
        if (sim::createBoard(0, sim::BoardConfig{})) {
            return 3;
        }
        platform::takeRegistryFailure();
        if (storeBrightness(90) ||
            platform::takeRegistryFailure().find("No space") == std::string::npos) {
            return 4;
        }
        // The bus lock is still taken, its holder's record left unwritten.
        if (!platform::NamedLock(kBusLockName, 0).held()) {
            return 7;
        }
        // Space again: all of it works.
        fs::remove(sim::simRoot() + "/fill");
        createSharedBlock();
        if (sharedBlock() == nullptr) {
            return 5;
        }
        sharedBlock()->tvActive = 1;
        return storeBrightness(90) ? 0 : 6;
    });
    if (rc == 77) {
        GTEST_SKIP() << "no file system of its own can be mounted here";
    }
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vext::test
