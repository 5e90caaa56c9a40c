// vextctl and the fields it shares with vextsim tvout: reading what people type, the round trip
// of the settings through a REGEDIT4 file, a broken file storing nothing, and the live state.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/live_check.h"
#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/named_lock.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/address_sanitizer.h"
#include "tests/host/board_fixture.h"
#include "vextctl/settings_file.h"
#include "vextctl/tvout_fields.h"
#include "vextctl/vextctl_commands.h"

namespace vext::test {
namespace {

using tools::kCtlBadInput;
using tools::kCtlDone;
using tools::kCtlFailed;

struct CtlRun {
    int code;
    std::string out;
    std::string err;
};

std::string drain(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    std::fclose(f);
    return text;
}

CtlRun ctl(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CtlRun run;
    run.code = tools::runVextctl(args, out, err);
    run.out = drain(out);
    run.err = drain(err);
    return run;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TVOutStatus read(uint16_t code) {
    TVOutStatus s{};
    s.resolution = code;
    duvuzGetTVOutStatus(&s);
    return s;
}

constexpr uint16_t k512x384 = 3;
constexpr uint16_t k640x480 = 7;
constexpr uint16_t k800x600 = 8;
constexpr uint16_t k1600x1200 = 14;

// ---- the fields and numbers that vextsim tvout and vextctl read alike ----

TEST(TVOutFields, NumbersAreWholeDecimalOrHex) {
    struct Case {
        const char* text;
        bool ok;
        unsigned long value;
    } cases[] = {
        {"0", true, 0},      {"65535", true, 65535}, {"0x10", true, 16},
        {"0XfF", true, 255}, {"010", true, 10},      {"65536", false, 0},
        {"", false, 0},      {"-1", false, 0},       {"+1", false, 0},
        {" 1", false, 0},    {"1 ", false, 0},       {"1x", false, 0},
        {"0x", false, 0},    {"0x1g", false, 0},     {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        unsigned long value = 12345;
        EXPECT_EQ(tools::parseWholeNumber(c.text, 0xFFFF, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    unsigned long value = 0;
    EXPECT_FALSE(tools::parseWholeNumber("2", 1, &value));  // a digit above a small bound
}

TEST(TVOutFields, AssignmentsApplyWholeOrNotAtAll) {
    TVOutStatus s{};
    std::string error;
    ASSERT_TRUE(
        tools::applyFieldAssignments({"brightness=200", "underV=7", "overH=0x20"}, &s, &error));
    EXPECT_EQ(s.brightness, 200);
    EXPECT_EQ(s.position[1].vertical, 7);
    EXPECT_EQ(s.position[0].horizontal, 32);

    struct Case {
        const char* word;
        const char* says;
    } bad[] = {
        {"bright=1", "unknown field 'bright'"},
        {"brightness", "expected FIELD=N"},
        {"brightness=70000", "brightness takes a number from 0 to 65535, got '70000'"},
        {"contrast=-1", "contrast takes a number"},
        {"contrast=", "contrast takes a number"},
        {"=5", "unknown field ''"},
    };
    for (const Case& c : bad) {
        TVOutStatus before = s;
        error.clear();
        // The bad word comes after a good one, which must not be applied either.
        EXPECT_FALSE(tools::applyFieldAssignments({"tvOnly=1", c.word}, &s, &error)) << c.word;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.word << ": " << error;
        EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0) << c.word;
    }
}

TEST(TVOutFields, ResolutionsByNameOrCode) {
    uint16_t code = 0;
    std::string error;
    EXPECT_TRUE(tools::parseResolution("800x600", &code, &error));
    EXPECT_EQ(code, k800x600);
    EXPECT_TRUE(tools::parseResolution("0xF", &code, &error));
    EXPECT_EQ(code, 15);
    EXPECT_FALSE(tools::parseResolution("800X600", &code, &error));
    EXPECT_NE(error.find("unknown resolution '800X600'"), std::string::npos);
    // Only the codes of named resolutions; the defaults flag only for a read.
    using tools::ResolutionUse;
    struct Case {
        const char* text;
        bool store;
        bool read;
    } cases[] = {
        {"16", false, false},  {"127", false, false},  {"135", false, true},  {"143", false, true},
        {"144", false, false}, {"4103", false, false}, {"256", false, false},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(tools::parseResolution(c.text, &code, &error, ResolutionUse::Store), c.store)
            << c.text;
        EXPECT_NE(error.find("has no name"), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(tools::parseResolution(c.text, &code, &error, ResolutionUse::Read), c.read)
            << c.text;
    }
}

// ---- vextctl get, set, export and import ----

class VextctlTest : public DriverStateTest {
  protected:
    std::string registryText() { return fileText(root() + "/registry.reg"); }
    std::string path(const char* name) { return root() + "/" + name; }
};

TEST_F(VextctlTest, SetStoresThroughTheDriverAndGetReadsIt) {
    CtlRun set = ctl({"set", "800x600", "underscan=1", "underH=60", "brightness=200"});
    ASSERT_EQ(set.code, kCtlDone) << set.err;
    TVOutStatus s = read(k800x600);
    EXPECT_EQ(s.underscan, 1);
    EXPECT_EQ(s.position[1].horizontal, 60);
    EXPECT_EQ(s.brightness, 200);
    EXPECT_EQ(read(k640x480).brightness, 200);  // a common setting

    CtlRun get = ctl({"get", "800x600"});
    ASSERT_EQ(get.code, kCtlDone);
    EXPECT_NE(get.out.find("resolution 8 (800x600)"), std::string::npos) << get.out;
    EXPECT_NE(get.out.find("  underH         60\n"), std::string::npos) << get.out;
    CtlRun defaults = ctl({"get", "800x600", "--defaults"});
    EXPECT_NE(defaults.out.find("  brightness     127\n"), std::string::npos) << defaults.out;

    // Several resolutions at once, in the order named; a wrong name among them prints nothing.
    EXPECT_EQ(ctl({"get", "800x600", "640x480"}).out, get.out + ctl({"get", "640x480"}).out);
    EXPECT_EQ(ctl({"get", "800x600", "7", "--defaults"}).out,
              defaults.out + ctl({"get", "640x480", "--defaults"}).out);
    CtlRun wrong = ctl({"get", "800x600", "641x480"});
    EXPECT_EQ(wrong.code, kCtlBadInput);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("641x480"), std::string::npos) << wrong.err;
}

TEST_F(VextctlTest, BadWordsStoreNothing) {
    ASSERT_EQ(ctl({"set", "640x480", "contrast=4"}).code, kCtlDone);
    const std::string before = registryText();
    const std::vector<std::vector<std::string>> bad = {
        {"set", "640x480", "brightness=1", "bright=2"},
        {"set", "640x480", "brightness=70000"},
        {"set", "641x480", "brightness=1"},
        {"set", "16", "brightness=1"},
        {"set", "135", "brightness=200"},  // what get 640x480 --defaults prints
        {"set", "4103", "underscan=1"},
        {"set", "640x480"},
        {"get"},
        {"get", "--defaults"},
        {"frobnicate"},
    };
    for (const auto& args : bad) {
        CtlRun run = ctl(args);
        EXPECT_EQ(run.code, kCtlBadInput) << args.back();
        EXPECT_NE(run.err.find("vextctl: "), std::string::npos) << args.back();
        EXPECT_EQ(run.err.find("not stored"), std::string::npos) << run.err;
        EXPECT_EQ(registryText(), before) << args[0] << " " << args.back();
    }
    // A read may name the defaults by the flagged code that it prints.
    CtlRun defaults = ctl({"get", "135"});
    EXPECT_EQ(defaults.code, kCtlDone);
    EXPECT_NE(defaults.out.find("  contrast       3\n"), std::string::npos) << defaults.out;
}

TEST_F(VextctlTest, AStoreThatFailsIsReported) {
    ASSERT_EQ(ctl({"set", "640x480", "contrast=4"}).code, kCtlDone);
    // A registry that cannot be written, as HKEY_LOCAL_MACHINE for a user who may not: its
    // writers' lock cannot be opened.
    const std::string lock = root() + "/registry.lock";
    std::remove(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    CtlRun run = ctl({"set", "640x480", "contrast=5"});
    EXPECT_EQ(run.code, kCtlFailed);
    EXPECT_NE(run.err.find("the settings were not stored"), std::string::npos) << run.err;
    EXPECT_EQ(read(k640x480).contrast, 4);
}

TEST_F(VextctlTest, AnExportThatCannotBeWrittenSaysWhy) {
    struct Case {
        std::string file;
        const char* says;
    } cases[] = {
        {"/dev/full", "cannot write /dev/full: No space left on device"},
        {root() + "/no/such/folder.reg", "/no/such/folder.reg: No such file or directory"},
    };
    for (const Case& c : cases) {
        CtlRun run = ctl({"export", c.file});
        EXPECT_EQ(run.code, kCtlFailed) << c.file;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// What a store's read-back tells.
TEST(StoreReadBack, AnotherWritersLaterValueIsNoFailure) {
    TVOutStatus mine{};
    mine.resolution = k640x480;
    mine.brightness = 150;
    TVOutStatus other = mine;  // another writer's values, or a mix of its and these
    other.brightness = 100;
    struct Case {
        const char* what;
        TVOutStatus back;
        bool failureNamed;
        bool keyWritable;
        client::Stored verdict;
    } cases[] = {
        {"reads back as stored", mine, false, true, client::Stored::Yes},
        {"another writer's values came after", other, false, true, client::Stored::InTurn},
        {"the platform named a failure", other, true, true, client::Stored::No},
        {"a key that this user may not write", other, false, false, client::Stored::No},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::judgeStore(mine, c.back, c.failureNamed, c.keyWritable), c.verdict)
            << c.what;
    }
}

// Two processes that store one resolution at the same moment: each store was made, in turn, and
// neither is told that it failed.
TEST_F(VextctlTest, TwoStoresAtOnceAreBothStored) {
    ASSERT_EQ(ctl({"set", "640x480", "brightness=1", "contrast=1"}).code, kCtlDone);
    auto writer = [](const char* field) {
        const pid_t pid = fork();
        if (pid == 0) {
            resetSharedBlockForTesting();
            int failed = 0;
            for (int i = 0; i < 40; ++i) {
                const std::string value = std::string(field) + "=" + std::to_string(10 + i % 2);
                CtlRun run = ctl({"set", "640x480", value});
                if (run.code != kCtlDone) {
                    ++failed;
                    std::fprintf(stderr, "%s", run.err.c_str());
                }
            }
            _exit(failed);
        }
        return pid;
    };
    const pid_t a = writer("brightness");
    const pid_t b = writer("contrast");
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "stores told they failed";
    }
}

// Settings that differ from the defaults in every place a value lives.
void storeSomeSettings() {
    ASSERT_EQ(
        ctl({"set", "640x480", "enable=1", "brightness=200", "contrast=5", "overH=40", "underV=7"})
            .code,
        kCtlDone);
    ASSERT_EQ(ctl({"set", "800x600", "underscan=1", "underH=60"}).code, kCtlDone);
    ASSERT_EQ(
        ctl({"set", "512x384", "outputDevice=1", "dotCrawl=1", "flickerFilter=1", "tvOnly=1"}).code,
        kCtlDone);
    ASSERT_EQ(ctl({"set", "1600x1200", "overH=65535"}).code, kCtlDone);
}

TEST_F(VextctlTest, ExportThenImportGivesBackEverySetting) {
    storeSomeSettings();
    std::vector<TVOutStatus> stored;
    for (uint16_t code = 0; code < 16; ++code) {
        stored.push_back(read(code));
    }
    ASSERT_EQ(ctl({"export", path("saved.reg")}).code, kCtlDone);
    const std::string exported = fileText(path("saved.reg"));
    EXPECT_EQ(exported.compare(0, 10, "REGEDIT4\r\n"), 0);
    // The 50-byte value as the registry editor writes REG_SZ bytes: "200", its NUL and zeros.
    EXPECT_NE(exported.find("\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):32,30,30,00,00,"),
              std::string::npos);
    std::istringstream lines(exported);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 81u) << line;  // 80 columns and the carriage return
        EXPECT_EQ(line.back(), '\r') << line;
    }

    // Into a machine that holds other settings.
    ASSERT_EQ(std::remove((root() + "/registry.reg").c_str()), 0);
    ASSERT_EQ(ctl({"set", "640x480", "brightness=90", "overV=9"}).code, kCtlDone);
    CtlRun import = ctl({"import", path("saved.reg")});
    ASSERT_EQ(import.code, kCtlDone) << import.err;
    EXPECT_NE(import.out.find("16 resolutions stored"), std::string::npos) << import.out;
    for (uint16_t code = 0; code < 16; ++code) {
        TVOutStatus now = read(code);
        EXPECT_EQ(std::memcmp(&now, &stored[code], sizeof now), 0) << code;
    }
    ASSERT_EQ(ctl({"export", path("again.reg")}).code, kCtlDone);
    EXPECT_EQ(fileText(path("again.reg")), exported);
}

// A file that vextctl.exe exported on Windows (from the settings of storeSomeSettings): the two
// builds write and read the same file.
TEST_F(VextctlTest, ImportsTheFileOfTheWindowsBuild) {
    const std::string windowsFile = std::string(VEXT_TEST_DATA_DIR) + "/vextctl-export.reg";
    CtlRun import = ctl({"import", windowsFile});
    ASSERT_EQ(import.code, kCtlDone) << import.err;
    EXPECT_EQ(read(k640x480).brightness, 200);
    EXPECT_EQ(read(k512x384).tvOnly, 1);
    EXPECT_EQ(read(k800x600).underscan, 1);
    EXPECT_EQ(read(k1600x1200).position[0].horizontal, 65535);
    ASSERT_EQ(ctl({"export", path("here.reg")}).code, kCtlDone);
    EXPECT_EQ(fileText(path("here.reg")), fileText(windowsFile));

    // And what this build exports from the same settings is that file.
    ASSERT_EQ(std::remove((root() + "/registry.reg").c_str()), 0);
    storeSomeSettings();
    ASSERT_EQ(ctl({"export", path("mine.reg")}).code, kCtlDone);
    EXPECT_EQ(fileText(path("mine.reg")), fileText(windowsFile));
}

TEST_F(VextctlTest, ReadsWhatTheRegistryEditorWrites) {
    // Quoted text, other line ends and case, comments, continued lines, and a file that sets
    // common values only (stored through 640x480's record).
    writeFile(path("hand.reg"),
              "REGEDIT4\n\n"
              "; brightness and contrast for every resolution\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\3vav interactive\\Dudezi2\\TVOut]\n"
              "\"DIZA2_TVOUT_BRIGHTNESS\"=\"180\"\n"
              "\"diza2_tvout_contrast\"=hex(1):36,\\\n"
              "  00\n");
    CtlRun run = ctl({"import", path("hand.reg")});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    EXPECT_NE(run.out.find("common values stored from " + path("hand.reg") +
                           " through the record of 640x480\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read(k800x600).brightness, 180);
    EXPECT_EQ(read(k800x600).contrast, 6);

    writeFile(path("one.reg"),
              "REGEDIT4\r\n\r\n[HKLM\\Software\\3Vav Interactive\\Dudezi2\\TVOut\\800x600]\r\n"
              "\"DIZA2_TVOUT_UNDERSCAN\"=\"1\"\r\n");
    ASSERT_EQ(ctl({"import", path("one.reg")}).code, kCtlDone);
    EXPECT_EQ(read(k800x600).underscan, 1);
    EXPECT_EQ(read(k800x600).brightness, 180);  // the rest as it was
}

TEST_F(VextctlTest, ABrokenFileStoresNothing) {
    storeSomeSettings();
    ASSERT_EQ(ctl({"export", path("good.reg")}).code, kCtlDone);
    std::string good = fileText(path("good.reg"));
    // The good file with brightness changed, so that a store would show.
    const std::string from = "\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):32,30,30";
    ASSERT_NE(good.find(from), std::string::npos);
    good.replace(good.find(from), from.size(), "\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):39,30,30");
    const std::string before = registryText();

    std::string fiftyZeros;
    for (int i = 0; i < 50; ++i) {
        fiftyZeros += ",00";
    }
    const std::string root = "[HKEY_LOCAL_MACHINE\\Software\\3Vav Interactive\\Dudezi2\\TVOut";
    struct Case {
        std::string tail;  // appended to the good file, or the whole file for a bad header
        const char* says;
        bool whole = false;
    } cases[] = {
        {"Windows Registry Editor Version 5.00\r\n",
         "line 1: a file of the registry editor's newer format, which vextctl does not read: "
         "export the key again in the REGEDIT4 format",
         true},
        {std::string("\xFF\xFER\0E\0G\0", 8),
         "line 1: a UTF-16 (Unicode) file, which vextctl does not read: export the key again in "
         "the REGEDIT4 format",
         true},
        {"", "line 1: not a REGEDIT4 file", true},
        {"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n", "not the TV-out key"},
        {"[HKEY_CURRENT_USER\\Software]\r\n", "not under HKEY_LOCAL_MACHINE"},
        {root + "\\641x480]\r\n", "no resolution is named '641x480'"},
        {root + "\\640x480\\SideScan]\r\n", "'SideScan' is no scan mode"},
        {"[-" + root.substr(1) + "]\r\n", "removing a key"},
        {root + "\r\n", "a key line ends with ]"},
        {root + "]\r\n\"DIZA2_TVOUT_UNDERSCAN\"=\"1\"\r\n", "no TV-out setting of this key"},
        {root + "]\r\n\"DIZA2_TVOUT\"=\"abc\"\r\n", "'abc' is not a number"},
        {root + "]\r\n\"DIZA2_TVOUT\"=\"65536\"\r\n", "'65536' is not a number"},
        {root + "]\r\n\"DIZA2_TVOUT\"=\"-1\"\r\n", "'-1' is not a number"},
        {root + "]\r\n\"DIZA2_TVOUT\"=\" 1\"\r\n", "' 1' is not a number"},
        {root + "]\r\n\"DIZA2_TVOUT\"=dword:00000001\r\n", "must be text"},
        {root + "]\r\n\"DIZA2_TVOUT\"=hex:31,00\r\n", "must be text"},
        {root + "]\r\n\"DIZA2_TVOUT\"=hex(1):3g,00\r\n", "two hex digits"},
        {root + "]\r\n\"DIZA2_TVOUT\"=-\r\n", "removing a value"},
        {root + "]\r\n\"DIZA2_TVOUT\"=\"1\r\n", "quoted text does not end the line"},
        {root + "]\r\n@=\"1\"\r\n", "default value"},
        {root + "]\r\nDIZA2_TVOUT=1\r\n", "expected \"NAME\"=DATA"},
        {root + "]\r\n\"DIZA2_TVOUT\"=hex(1):31" + fiftyZeros + "\r\n", "more than 50 bytes"},
    };
    for (const Case& c : cases) {
        writeFile(path("bad.reg"), c.whole ? c.tail : good + "\r\n" + c.tail);
        CtlRun run = ctl({"import", path("bad.reg")});
        EXPECT_EQ(run.code, kCtlBadInput) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find("nothing stored"), std::string::npos) << run.err;
        EXPECT_EQ(registryText(), before) << c.says;
    }
    // The line named is the bad one, counted in the file's own lines.
    writeFile(path("bad.reg"), good + "\r\n" + root + "]\r\n\"DIZA2_TVOUT\"=\"x\"\r\n");
    CtlRun run = ctl({"import", path("bad.reg")});
    const size_t goodLines = static_cast<size_t>(std::count(good.begin(), good.end(), '\n'));
    EXPECT_NE(run.err.find("line " + std::to_string(goodLines + 3) + ":"), std::string::npos)
        << run.err;
    EXPECT_EQ(ctl({"import", path("missing.reg")}).code, kCtlBadInput);
}

// The first line of a file of the TV-out key, and the key's name in key lines.
const std::string kRootKey = "[HKEY_LOCAL_MACHINE\\Software\\3Vav Interactive\\Dudezi2\\TVOut";

TEST_F(VextctlTest, ACommentIsOneLineWhateverItEndsWith) {
    // A comment that ends in a backslash (a path) must not take the next line with it.
    writeFile(path("comment.reg"), "REGEDIT4\r\n\r\n" + kRootKey + "\\640x480\\OverScan]\r\n" +
                                       "\"DIZA2_TVOUT_HORIZONTAL\"=\"40\"\r\n"
                                       "; next one, see C:\\\r\n" +
                                       kRootKey + "\\800x600\\OverScan]\r\n" +
                                       "\"DIZA2_TVOUT_HORIZONTAL\"=\"50\"\r\n");
    CtlRun run = ctl({"import", path("comment.reg")});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    EXPECT_NE(run.out.find("2 resolutions stored"), std::string::npos) << run.out;
    EXPECT_EQ(read(k640x480).position[0].horizontal, 40);
    EXPECT_EQ(read(k800x600).position[0].horizontal, 50);

    // Nor a quoted value: only hex bytes go on over lines.
    writeFile(path("quoted.reg"), "REGEDIT4\r\n\r\n" + kRootKey + "]\r\n" +
                                      "\"DIZA2_TVOUT_CONTRAST\"=\"4\"\\\r\n" +
                                      "\"DIZA2_TVOUT_BRIGHTNESS\"=\"99\"\r\n");
    run = ctl({"import", path("quoted.reg")});
    EXPECT_EQ(run.code, kCtlBadInput);
    EXPECT_NE(run.err.find("line 4: the quoted text does not end the line"), std::string::npos)
        << run.err;
}

TEST_F(VextctlTest, AFileCutShortStoresNothing) {
    storeSomeSettings();
    ASSERT_EQ(ctl({"export", path("good.reg")}).code, kCtlDone);
    const std::string good = fileText(path("good.reg"));
    const std::string before = registryText();
    // Brightness 200 as 50 bytes, the last of the common values: an empty line follows it.
    const std::string value = "\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):32,30,30,00";
    const size_t at = good.find(value);
    ASSERT_NE(at, std::string::npos);
    const size_t valueEnd = good.find("\r\n\r\n", at) + 2;
    const int valueLine =
        1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
    struct Case {
        std::string file;
        std::string says;
    } cases[] = {
        // "200" whose bytes end after "20": it would be read as 20.
        {good.substr(0, at) + "\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):32,30\r\n" + good.substr(valueEnd),
         "line " + std::to_string(valueLine) +
             ": DIZA2_TVOUT_BRIGHTNESS: the data ends without the NUL that ends a text"},
        // Its zeros cut after the first line of the value.
        {good.substr(0, at) + value + ",00,00\r\n" + good.substr(valueEnd),
         "line " + std::to_string(valueLine) +
             ": DIZA2_TVOUT_BRIGHTNESS: 6 bytes of text and zeros, where a stored setting has 50"},
        // The file ends inside the value: after a continued line, or inside a line.
        {good.substr(0, good.find("\\\r\n", at) + 3),
         "line " + std::to_string(valueLine) + ": the file ends inside this value"},
        {good.substr(0, good.find("\\\r\n", at) + 10),
         "line " + std::to_string(valueLine + 1) + ": the file ends inside this line"},
        {"REGEDIT4\r\n\r\n" + kRootKey + "]\r\n\"DIZA2_TVOUT_BRIGHTNESS\"=\"20",
         "line 4: the file ends inside this line"},
    };
    for (const Case& c : cases) {
        writeFile(path("cut.reg"), c.file);
        CtlRun run = ctl({"import", path("cut.reg")});
        EXPECT_EQ(run.code, kCtlBadInput) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find("nothing stored"), std::string::npos) << run.err;
        EXPECT_EQ(registryText(), before) << c.says;
    }
    // A short value with its NUL, as a person writes it, is whole.
    writeFile(path("short.reg"), "REGEDIT4\r\n\r\n" + kRootKey +
                                     "]\r\n\"DIZA2_TVOUT_BRIGHTNESS\"=hex(1):32,30,00\r\n");
    ASSERT_EQ(ctl({"import", path("short.reg")}).code, kCtlDone);
    EXPECT_EQ(read(k640x480).brightness, 20);
}

TEST_F(VextctlTest, InputThatIsNoTextStopsAtItsFirstLine) {
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"/dev/zero", "line 1: a NUL byte"},
        {"long.reg", "line 2: longer than 4096 characters"},
    };
    writeFile(path("long.reg"), "REGEDIT4\r\n; " + std::string(64 << 20, 'x'));
    for (const Case& c : cases) {
        const std::string file = c.file[0] == '/' ? c.file : path(c.file);
        // Memory bounded well below what reading the whole input would take (not under the
        // address sanitizer, whose shadow memory needs more address space than that).
        EXPECT_EQ(runInChild([&] {
#ifndef VEXT_ADDRESS_SANITIZER
                      rlimit limit{};
                      getrlimit(RLIMIT_AS, &limit);
                      limit.rlim_cur = 48u << 20;
                      if (setrlimit(RLIMIT_AS, &limit) != 0) {
                          return false;
                      }
#endif
                      CtlRun run = ctl({"import", file});
                      return run.code == kCtlBadInput && run.err.find(c.says) != std::string::npos;
                  }),
                  0)
            << c.file;
    }
}

TEST_F(VextctlTest, ALineOfTheLimitMayEndInCRLF) {
    // A comment line of exactly 4096 characters, then what follows it.
    const std::string longest = "; " + std::string(4094, 'x');
    struct Case {
        std::string end;
        const char* says;  // nullptr: imported
    } cases[] = {
        {"\r\n", nullptr},
        {"\n", nullptr},
        {"x\r\n", "line 2: longer than 4096 characters"},
        {"\rx\r\n", "line 2: longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        writeFile(path("limit.reg"), "REGEDIT4\r\n" + longest + c.end + "\r\n" + kRootKey +
                                         "]\r\n\"DIZA2_TVOUT_BRIGHTNESS\"=\"21\"\r\n");
        CtlRun run = ctl({"import", path("limit.reg")});
        if (c.says == nullptr) {
            EXPECT_EQ(run.code, kCtlDone) << run.err;
            EXPECT_EQ(read(k640x480).brightness, 21);
        } else {
            EXPECT_EQ(run.code, kCtlBadInput);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
}

TEST_F(VextctlTest, TheRegistryEditorsExportOfTheWholeKeyImports) {
    storeSomeSettings();
    ASSERT_EQ(ctl({"export", path("good.reg")}).code, kCtlDone);
    std::string whole = fileText(path("good.reg"));
    // The switch among the common values, and the subkey of a record without a resolution name.
    const std::string common = kRootKey + "]\r\n";
    whole.insert(whole.find(common) + common.size(), "\"DIZA2_TVOUT_IGNORE_CH7003\"=\"1\"\r\n");
    whole += "\r\n" + kRootKey + "\\Unknown]\r\n\"DIZA2_TVOUT_UNDERSCAN\"=\"1\"\r\n\r\n" +
             kRootKey + "\\Unknown\\OverScan]\r\n\"DIZA2_TVOUT_HORIZONTAL\"=\"9\"\r\n";
    writeFile(path("whole.reg"), whole);
    ASSERT_EQ(std::remove((root() + "/registry.reg").c_str()), 0);
    CtlRun run = ctl({"import", path("whole.reg")});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    EXPECT_NE(run.out.find("16 resolutions stored"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DIZA2_TVOUT_IGNORE_CH7003 stored as 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": the subkey Unknown and its values left out"), std::string::npos)
        << run.out;
    EXPECT_EQ(readTVOutSetting(0, nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0), 1);
    EXPECT_EQ(read(k640x480).brightness, 200);
    EXPECT_EQ(registryText().find("Unknown"), std::string::npos);
}

// ---- vextctl status ----

TEST_F(VextctlTest, StatusWithoutAHost) {
    CtlRun run = ctl({"status"});
    EXPECT_EQ(run.code, kCtlFailed);
    EXPECT_NE(run.out.find("no host is running"), std::string::npos) << run.out;
}

class VextctlHostTest : public BoardTest {
  protected:
    // TV output on at 640x480 (or another resolution), this process being the host.
    void setUpHost(uint16_t resolution = k640x480) {
        ASSERT_EQ(ctl({"set", std::to_string(resolution), "enable=1", "brightness=150"}).code,
                  kCtlDone);
        TVOutSharedBlock* block = sharedBlock();
        block->status.resolution = resolution;
        duvuzGetTVOutStatus(&block->status);
        BoardInfo board{};
        board.HWBaseAddr = sim::kBoardWindowAddress[0];
        ASSERT_EQ(setUpTVEncoder(&board), 1);
    }
};

TEST_F(VextctlHostTest, StatusTellsTheLiveState) {
    setUpHost();
    CtlRun run = ctl({"status"});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    for (const char* line : {"host: running", "board window: 0xE0000000, other board 0x00000000",
                             "reachable from this process: yes",
                             "live mode: 640x480 (code 7), "
                             "OverScan",
                             "TV output: on", "  brightness     150"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    duvuzControl(2);
    EXPECT_NE(ctl({"status"}).out.find("TV output: off (switched off by the host)"),
              std::string::npos);

    // Another process on Windows NT may not touch the board; on Windows 98 it may.
    EXPECT_EQ(runInChild([] {
                  CtlRun other = ctl({"status"});
                  return other.out.find(
                             "reachable from this process: no: on Windows NT only "
                             "the process that stored the register window touches "
                             "the board, here process " +
                             std::to_string(getppid())) != std::string::npos;
              }),
              0);
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));  // Windows 98
    EXPECT_EQ(runInChild([] {
                  return ctl({"status"}).out.find("reachable from this process: yes") !=
                         std::string::npos;
              }),
              0);
}

TEST_F(VextctlHostTest, CommonValuesReachTheResolutionThatTheHostShows) {
    setUpHost(k800x600);
    ASSERT_EQ(board().encoder[kRegBrightness], 150);
    writeFile(root() + "/common.reg",
              "REGEDIT4\r\n\r\n" + kRootKey + "]\r\n\"DIZA2_TVOUT_BRIGHTNESS\"=\"180\"\r\n");
    CtlRun run = ctl({"import", root() + "/common.reg"});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    EXPECT_NE(run.out.find("through the record of 800x600, which the running host shows"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(board().encoder[kRegBrightness], 180);
    EXPECT_EQ(read(k640x480).brightness, 180);

    // A file that names another resolution too: its common values still reach the host.
    writeFile(root() + "/both.reg", "REGEDIT4\r\n\r\n" + kRootKey +
                                        "]\r\n\"DIZA2_TVOUT_CONTRAST\"=\"5\"\r\n\r\n" + kRootKey +
                                        "\\640x480]\r\n\"DIZA2_TVOUT_UNDERSCAN\"=\"1\"\r\n");
    run = ctl({"import", root() + "/both.reg"});
    ASSERT_EQ(run.code, kCtlDone) << run.err;
    EXPECT_NE(run.out.find("1 resolution stored"), std::string::npos) << run.out;
    EXPECT_EQ(board().encoder[kRegContrast], 5);
    EXPECT_EQ(read(k640x480).underscan, 1);
    EXPECT_EQ(read(k800x600).underscan, 0);
}

// A store whose live change the encoder did not take is no success, whatever the live record
// says: vextctl reads the encoder back where it reaches the board.
TEST_F(VextctlHostTest, AStoreThatTheEncoderDidNotTakeIsNoSuccess) {
    // The mode set costs 32 transactions (set-up, probe, image, output mode).
    constexpr uint32_t kModeSet = 32;
    struct Case {
        const char* what;
        std::function<void()> before;  // before the host's mode set
        std::function<void()> after;   // after it, before the store
        const char* says;
    } cases[] = {
        {"no encoder answers", [] {},
         [] {
             sim::BoardConfig silent;
             silent.encoderPresent = false;
             ASSERT_TRUE(sim::createBoard(0, silent));
         },
         "the encoder does not answer on the bus"},
        {"the encoder falls silent in the middle of the change",
         [] {
             sim::BoardConfig config;
             config.silentAfter = kModeSet + 10;
             ASSERT_TRUE(sim::createBoard(0, config));
         },
         [] {}, "the encoder does not answer on the bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sharedBlock()->status.enable = 0;  // no live change before the mode set
        c.before();
        setUpHost();
        c.after();
        CtlRun run = ctl({"set", "640x480", "brightness=170"});
        EXPECT_EQ(run.code, kCtlFailed) << run.out;
        EXPECT_NE(run.err.find("the settings were stored, but not applied live: "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    }
}

// The board held by a stopped process while the change goes out: the store fails, or the encoder
// holds the value once the holder goes on.
TEST_F(VextctlHostTest, AStoreWhileTheBoardIsHeldIsNoSilentLoss) {
    setUpHost();
    sim::setBoardLockWaitForTesting(50);
    CtlRun run;
    {
        StoppedHolder holder([] { return sim::holdBoardLockForTesting(); });
        ASSERT_TRUE(holder.stopped());
        run = ctl({"set", "640x480", "brightness=170"});
    }
    sim::setBoardLockWaitForTesting(sim::kBoardLockWaitMs);
    EXPECT_TRUE(run.code == kCtlFailed || board().encoder[kRegBrightness] == 170)
        << run.code << " " << run.err;
    EXPECT_EQ(run.err.empty(), run.code == kCtlDone) << run.err;
}

// Where the live change did not reach the live record, the reason said is the real one.
TEST_F(VextctlHostTest, AMissedLiveChangeSaysTheRealReason) {
    setUpHost();
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));  // another process reaches it
    setBusLockTimeoutForTesting(50);
    struct Case {
        const char* what;
        bool stoppedHolder;  // else the lock's file is a directory: the lock cannot be opened
        std::string says;
    } cases[] = {
        {"held by a stopped process", true,
         "the encoder bus (lock TVOutBusLock) is held by process"},
        {"a lock that cannot be opened", false,
         "the lock TVOutBusLock cannot be opened, so the driver leaves the encoder bus alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lockFile = root() + "/locks/TVOutBusLock";
        std::optional<StoppedHolder> holder;
        if (c.stoppedHolder) {
            holder.emplace([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
            ASSERT_TRUE(holder->stopped());
        } else {
            ASSERT_EQ(std::remove(lockFile.c_str()), 0);
            ASSERT_EQ(mkdir(lockFile.c_str(), 0755), 0);
        }
        const std::string says = c.says;
        EXPECT_EQ(runInChild([&says] {
                      setBusLockTimeoutForTesting(50);
                      CtlRun run = ctl({"set", "640x480", "brightness=171"});
                      return run.code == kCtlFailed &&
                             run.err.find("stored, but not applied live: " + says) !=
                                 std::string::npos;
                  }),
                  0);
        holder.reset();
        if (!c.stoppedHolder) {
            ASSERT_EQ(rmdir(lockFile.c_str()), 0);
        }
    }
    setBusLockTimeoutForTesting(kBusLockTimeoutMs);
}

// The registry not written while the change reached the TV: both are said.
TEST_F(VextctlHostTest, NotStoredWhileTheTVChangedSaysBoth) {
    setUpHost();
    const std::string lock = root() + "/registry.lock";
    std::remove(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    CtlRun run = ctl({"set", "640x480", "brightness=172"});
    EXPECT_EQ(run.code, kCtlFailed);
    EXPECT_NE(run.err.find("the settings were not stored ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the TV shows them now, but only until the host's next mode set, "
                           "which takes it back to the stored settings"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(board().encoder[kRegBrightness], 172);
    EXPECT_EQ(read(k640x480).brightness, 150);
}

// The switch that keeps the driver off the encoder is stored before the records: set, no record
// of the file is programmed; cleared, the encoder holds the live settings and verify finds so.
TEST_F(VextctlHostTest, ImportStoresTheIgnoreSwitchFirst) {
    struct Case {
        const char* what;
        int switchBefore;
        int switchInFile;
        const char* resolution;  // the record that the file holds
        bool brightness;         // and a common brightness of 180, which reaches the live mode
        int encoderBrightness;
        int verify;
    } cases[] = {
        {"cleared with a change of the live mode", 1, 0, "640x480", true, 180, kCtlDone},
        {"cleared, nothing of the live mode in the file", 1, 0, "800x600", false, 150, kCtlDone},
        {"set with a change of the live mode", 0, 1, "640x480", true, 150, tools::kCtlCannotVerify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
        setUpHost();  // brightness 150 on the encoder
        writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", c.switchBefore);
        if (c.switchBefore != 0) {
            // Changed while the driver left the encoder alone.
            ASSERT_EQ(vdoSetDac(kEncoderAddress, kRegBrightness, 5) & 0xFFFF, kBusDone);
        }
        const std::string file =
            "REGEDIT4\r\n\r\n" + kRootKey + "]\r\n\"DIZA2_TVOUT_IGNORE_CH7003\"=\"" +
            std::to_string(c.switchInFile) + "\"\r\n" +
            (c.brightness ? "\"DIZA2_TVOUT_BRIGHTNESS\"=\"180\"\r\n" : "") + "\r\n" + kRootKey +
            "\\" + c.resolution + "]\r\n\"DIZA2_TVOUT_UNDERSCAN\"=\"0\"\r\n";
        writeFile(root() + "/switch.reg", file);
        CtlRun run = ctl({"import", root() + "/switch.reg"});
        EXPECT_EQ(run.code, kCtlDone) << run.err;
        EXPECT_EQ(board().encoder[kRegBrightness], c.encoderBrightness);
        CtlRun verify = ctl({"verify"});
        EXPECT_EQ(verify.code, c.verify) << verify.out;
    }
}

// ---- vextctl verify ----

TEST_F(VextctlHostTest, VerifyFindsARegisterChangedBehindTheDriversBack) {
    setUpHost();
    CtlRun run = ctl({"verify"});
    EXPECT_EQ(run.code, kCtlDone) << run.out;
    EXPECT_NE(run.out.find("all 26 encoder registers match the live settings (640x480 OverScan)"),
              std::string::npos)
        << run.out;

    // Brightness written over the bus by someone else: the encoder no longer shows the settings.
    ASSERT_EQ(vdoSetDac(kEncoderAddress, 9, 5) & 0xFFFF, kBusDone);
    run = ctl({"verify"});
    EXPECT_EQ(run.code, kCtlFailed);
    EXPECT_NE(run.out.find("register  9 (brightness): reads 5, the live settings demand 150\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 of 26 encoder registers differ"), std::string::npos) << run.out;

    // Switched off by the host, the output mode that the settings demand is off.
    duvuzControl(2);
    run = ctl({"verify"});
    EXPECT_EQ(run.out.find("output mode"), std::string::npos) << run.out;

    // From another process: on Windows NT it may not reach the board; on Windows 98 it may.
    EXPECT_EQ(runInChild([] {
                  CtlRun other = ctl({"verify"});
                  return other.code == tools::kCtlCannotVerify &&
                         other.out.find(
                             "cannot verify: this process cannot reach the board: on "
                             "Windows NT") != std::string::npos;
              }),
              0);
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));
    EXPECT_EQ(runInChild([] {
                  CtlRun other = ctl({"verify"});
                  return other.code == kCtlFailed &&
                         other.out.find("register  9 (brightness): reads 5") != std::string::npos;
              }),
              0);
}

TEST_F(VextctlHostTest, VerifySaysWhatKeepsItFromChecking) {
    EXPECT_EQ(ctl({"verify"}).code, tools::kCtlCannotVerify);  // a host without a mode yet
    setUpHost();
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 1);
    CtlRun run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify);
    EXPECT_NE(run.out.find("DIZA2_TVOUT_IGNORE_CH7003 is set"), std::string::npos) << run.out;
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);

    sim::BoardConfig silent;
    silent.encoderPresent = false;
    ASSERT_TRUE(sim::createBoard(0, silent));
    run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify);
    EXPECT_NE(run.out.find("register  9 (brightness): not read, bus code 2"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the encoder did not answer for 26 of 26 registers"), std::string::npos)
        << run.out;
}

TEST_F(VextctlHostTest, AnOutputDeviceThatSwitchesThePictureOffIsNamed) {
    struct Case {
        const char* device;
        const char* mode;  // what register 14 holds, as status and verify print it
        bool picture;
    } cases[] = {
        {"0", "9 (off)", false},  {"1", "8 (S-video)", true}, {"2", "10 (composite)", true},
        {"3", "11 (both)", true}, {"4", "9 (off)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_EQ(ctl({"set", "640x480", std::string("outputDevice=") + c.device}).code, kCtlDone);
        setUpHost();
        CtlRun status = ctl({"status"});
        EXPECT_NE(
            status.out.find(std::string("encoder output mode: register 14 reads ") + c.mode + "\n"),
            std::string::npos)
            << status.out;
        const std::string dark = std::string("outputDevice is ") + c.device +
                                 ", none of 1 (S-video), 2 (composite), 3 (both)";
        EXPECT_NE(status.out.find(c.picture ? "TV output: on\n"
                                            : "TV output: on, but without a picture: " + dark),
                  std::string::npos)
            << status.out;
        CtlRun verify = ctl({"verify"});
        EXPECT_EQ(verify.code, c.picture ? kCtlDone : kCtlFailed) << verify.out;
        EXPECT_NE(verify.out.find("all 26 encoder registers match"), std::string::npos)
            << verify.out;
        EXPECT_NE(verify.out.find(std::string("output mode: ") + c.mode + "\n"), std::string::npos)
            << verify.out;
        EXPECT_EQ(verify.out.find("the TV gets no picture: the live settings switch it off: " +
                                  dark) != std::string::npos,
                  !c.picture)
            << verify.out;

        // Switched off by the host, TV output is off, whatever the output device would do.
        duvuzControl(2);
        ASSERT_EQ(sharedBlock()->tvActive, 0u);
        status = ctl({"status"});
        EXPECT_NE(status.out.find("TV output: off (switched off by the host)\n"), std::string::npos)
            << status.out;
        EXPECT_EQ(status.out.find("without a picture"), std::string::npos) << status.out;
    }
}

TEST_F(VextctlHostTest, VerifyOfAnEncoderThatTheLastModeSetDidNotProgram) {
    // TV output not enabled at the mode set: nothing to compare, whatever the registry says now.
    ASSERT_EQ(ctl({"set", "640x480", "enable=0"}).code, kCtlDone);
    TVOutSharedBlock* block = sharedBlock();
    block->status.resolution = k640x480;
    duvuzGetTVOutStatus(&block->status);
    BoardInfo board{};
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    ASSERT_EQ(setUpTVEncoder(&board), 0);
    ASSERT_EQ(ctl({"set", "640x480", "enable=1"}).code, kCtlDone);
    CtlRun run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify);
    EXPECT_NE(run.out.find("cannot verify: TV output is not enabled for the live mode 640x480 "
                           "OverScan"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("register"), std::string::npos) << run.out;
    // The host's next mode set has begun (its timing step read the enable), not yet programmed.
    duvuzGetTVOutStatus(&block->status);
    ASSERT_EQ(block->status.enable, 1);
    run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify) << run.out;
    EXPECT_NE(run.out.find("cannot verify: the encoder is in the set-up mode that a mode set "
                           "starts with (register 14 reads 12)"),
              std::string::npos)
        << run.out;

    // A mode set while the switch kept the driver off the encoder, the switch cleared since.
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 1);
    ASSERT_EQ(setUpTVEncoder(&board), 1);
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
    run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify) << run.out;
    EXPECT_NE(run.out.find("register 14 reads 12"), std::string::npos) << run.out;

    // A live mode without a TV timing.
    ASSERT_EQ(ctl({"set", "1024x768", "enable=1"}).code, kCtlDone);
    block->status.resolution = 12;
    duvuzGetTVOutStatus(&block->status);
    run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify);
    EXPECT_NE(run.out.find("not enabled for the live mode 1024x768 OverScan"), std::string::npos)
        << run.out;
}

TEST_F(VextctlHostTest, VerifyNeverCountsARegisterItCouldNotReadAsMatching) {
    // The mode set costs 32 transactions (set-up, probe, image, output mode); the encoder then
    // answers a given number more and falls silent in the middle of verify's reads.
    constexpr uint32_t kModeSet = 32;
    struct Case {
        bool changed;  // brightness written behind the driver's back first (one transaction)
        uint32_t answered;
        int code;
        const char* says;
    } cases[] = {
        {false, 10, tools::kCtlCannotVerify,
         "cannot verify: the encoder did not answer for 16 of 26 registers; the other 10 match\n"},
        {true, 10, kCtlFailed,
         "1 of 26 encoder registers differ from the live settings, 16 not "
         "read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        sim::BoardConfig config;
        config.silentAfter = kModeSet + (c.changed ? 1 : 0) + c.answered;
        ASSERT_TRUE(sim::createBoard(0, config));
        sharedBlock()->status.enable = 0;  // no live change before the mode set
        setUpHost();
        if (c.changed) {
            ASSERT_EQ(vdoSetDac(kEncoderAddress, kRegBrightness, 5) & 0xFFFF, kBusDone);
        }
        CtlRun run = ctl({"verify"});
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("register 33 (fixed): not read, bus code 2\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("all 26"), std::string::npos) << run.out;
    }
}

TEST_F(VextctlTest, VerifyWithoutAHost) {
    CtlRun run = ctl({"verify"});
    EXPECT_EQ(run.code, tools::kCtlCannotVerify);
    EXPECT_NE(run.out.find("cannot verify: no host is running"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vext::test
