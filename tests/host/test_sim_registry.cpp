/*
 * Tests of the simulated registry, a text file named registry.reg under the fixture's root that
 * RegKey reads and writes. RegistryTree parses that text, formats it back and is held to its size
 * and name limits. SimRegistry::update makes a change that is written back, SimRegistry::read
 * reads the tree, and SimRegistry::takeFailure hands back the reason for the last refusal. The
 * later tests use fork through runInChild to check that writers in several processes lose nothing,
 * that a read-only root still reads, and that a writer killed or stopped mid-write leaves the file
 * whole and holds others up only for a bounded time.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "platform/registry.h"
#include "platform/sim/windows/registry_store.h"
#include "platform/sim/windows/root.h"
#include "tests/host/address_sanitizer.h"
#include "tests/host/sim_root_fixture.h"

namespace vext {
namespace {

using platform::RegKey;
using platform::RegRoot;
using sim::RegistryTree;
using sim::SimRegistry;

// Each test gets a fresh root from SimRootTest; root() names it, and the registry file and its
// lock lie there.
class SimRegistryTest : public test::SimRootTest {};

// Create makes every missing parent on the way, so the later open of Software\A finds the middle
// key that no call named.
TEST_F(SimRegistryTest, CreateMakesParentsAndOpenFindsThem) {
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software\\A"));
    ASSERT_TRUE(RegKey::create(RegRoot::LocalMachine, "Software\\A\\B\\C"));
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, "Software\\A"));
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, "software\\a\\b\\c"));  // names ignore case
    EXPECT_FALSE(RegKey::open(RegRoot::ClassesRoot, "Software\\A"));        // roots are apart
}

// createSubkey and openSubkey take a path relative to the key they are called on, in that key's
// root only.
TEST_F(SimRegistryTest, SubkeysAreCreatedOrOpenedUnderTheirParent) {
    const RegKey root = RegKey::root(RegRoot::LocalMachine);
    EXPECT_FALSE(root.openSubkey("Software\\Maker"));  // opening creates nothing
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software\\Maker"));
    RegKey maker = root.createSubkey("Software\\Maker");
    ASSERT_TRUE(maker);
    RegKey chipSet = maker.createSubkey("Chip\\D3D");
    ASSERT_TRUE(chipSet);
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, "Software\\Maker\\Chip\\D3D"));
    EXPECT_TRUE(root.openSubkey("software\\maker").openSubkey("CHIP"));
    EXPECT_FALSE(RegKey::root(RegRoot::ClassesRoot).openSubkey("Software\\Maker"));
    // Under a key that is not there, nothing is opened or created.
    const RegKey none = root.openSubkey("Software\\Missing");
    // A key returned by a failed open is false, and nothing can be created or opened beneath it,
    // so a missing parent is never made as a side effect.
    EXPECT_FALSE(none.createSubkey("X"));
    EXPECT_FALSE(none.openSubkey("X"));
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software\\Missing"));
    EXPECT_FALSE(root.createSubkey(nullptr));
}

// Query needs room for the whole value: "hello" with its NUL is 6 bytes, so a size of 5 fails and
// leaves the buffer as it was. A size of 6 succeeds and returns the size and the type.
TEST_F(SimRegistryTest, QueryFailsWhenTheDataDoesNotFit) {
    RegKey key = RegKey::create(RegRoot::ClassesRoot, "CLSID\\X");
    ASSERT_TRUE(key.setString("V", "hello", 6));
    char buf[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    uint32_t size = 5;
    EXPECT_FALSE(key.query("V", buf, &size));
    EXPECT_EQ(buf[0], 'x');
    size = 6;
    uint32_t type = 0;
    // The name is given as "v" and the value was stored as "V"; value names match whatever their
    // case, like key names.
    ASSERT_TRUE(key.query("v", buf, &size, &type));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_STREQ(buf, "hello");
    EXPECT_FALSE(key.query("missing", buf, &size));
}

// Every kind of data must come back byte for byte after going through the file's text form, since
// the reopened key reads the file again.
TEST_F(SimRegistryTest, ValuesKeepTypesAndExactBytes) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\T");
    // Text followed only by zeros: the file keeps it as str(8):"42", the text and the full length,
    // rather than spelling out six NULs.
    const char padded[8] = {'4', '2', 0, 0, 0, 0, 0, 0};
    // A NUL in the middle cannot be quoted text, so this value is written as hex(1) bytes.
    const char odd[4] = {'a', 0, 'b', 0};
    ASSERT_TRUE(key.setString("Padded", padded, sizeof padded));
    ASSERT_TRUE(key.setString("Odd", odd, sizeof odd));
    ASSERT_TRUE(key.setString("Quote", "say \"hi\" \\ bye", 15));
    ASSERT_TRUE(key.setDword("Number", 0xDEADBEEF));
    // A string of size 0 is stored and reads back as size 0 and not as a missing value.
    ASSERT_TRUE(key.setString("Empty", "", 0));
    // The empty name is the key's default value; the file writes it as @ and a query with nullptr
    // reads it.
    ASSERT_TRUE(key.setString("", "default", 8));

    // A new open reads the file afresh: what comes back went through the text form.
    RegKey again = RegKey::open(RegRoot::LocalMachine, "Software\\T");
    char buf[32];
    uint32_t size = sizeof buf;
    ASSERT_TRUE(again.query("Padded", buf, &size));
    EXPECT_EQ(std::string(buf, size), std::string(padded, sizeof padded));
    size = sizeof buf;
    ASSERT_TRUE(again.query("Odd", buf, &size));
    EXPECT_EQ(std::string(buf, size), std::string(odd, sizeof odd));
    size = sizeof buf;
    ASSERT_TRUE(again.query("Quote", buf, &size));
    EXPECT_STREQ(buf, "say \"hi\" \\ bye");
    uint32_t type = 0;
    size = sizeof buf;
    ASSERT_TRUE(again.query("Number", buf, &size, &type));
    EXPECT_EQ(type, platform::kRegDword);
    EXPECT_EQ(size, 4u);
    // A dword reads back as 4 bytes, lowest byte first: 0xDEADBEEF gives 0xEF in buf[0].
    EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xEF);
    size = sizeof buf;
    ASSERT_TRUE(again.query("Empty", buf, &size));
    EXPECT_EQ(size, 0u);
    size = sizeof buf;
    ASSERT_TRUE(again.query(nullptr, buf, &size));
    EXPECT_STREQ(buf, "default");

    // The raw file is checked for the form chosen for each kind of data, not only for the values.
    std::string text;
    ASSERT_TRUE(sim::readWholeFile(SimRegistry::filePath(), &text));
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\T]"), std::string::npos);
    EXPECT_NE(text.find("\"Padded\"=str(8):\"42\""), std::string::npos);
    EXPECT_NE(text.find("\"Number\"=dword:deadbeef"), std::string::npos);
    EXPECT_NE(text.find("\"Odd\"=hex(1):61,00,62,00"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\""), std::string::npos);
}

TEST(RegistryText, ParseErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"REGEDIT4\n\"a\"=\"b\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=str(1):\"abc\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=dword:123456789\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\n\"a\"=hex(1):zz\n", "line 3"},
        {"[HKEY_LOCAL_MACHINE\\X\n", "line 1"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"\"b\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"unterminated\n", "line 2"},
        // What the writer could not write back as it was read.
        {"REGEDIT4\n[\\]\n", "line 2"},
        {"[]\n", "line 1"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\tb\"=\"c\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"tab\there\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X\tY]\n", "line 1"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=str(1048577):\"\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=str(-5):\"\"\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=hex(100000001):00\n", "line 2"},
        {"[HKEY_LOCAL_MACHINE\\X]\n\"a\"=dword:+1\n", "line 2"},
    };
    // rfind(c.line, 0) == 0 means the error starts with the expected "line N".
    for (const Case& c : cases) {
        RegistryTree tree;
        std::string error;
        EXPECT_FALSE(tree.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
        // A failed parse leaves no keys at all, even those parsed before the bad line.
        EXPECT_TRUE(tree.keys().empty()) << c.text;  // all or nothing
    }
}

// Both sides of every limit in the file, for each form a value can take: the data of a value
// is at most 1 MiB with its NUL and zeros, a dword at most 8 digits, a key name at most 255
// characters and a value name at most 16383.
TEST(RegistryText, EveryFormIsTakenUpToItsLimitAndRefusedPastIt) {
    // Every limit case is built around this one size. Text of mib - 1 chars plus the NUL is
    // exactly 1 MiB and is taken; mib chars plus the NUL is one byte over and is refused.
    const size_t mib = sim::kMaxValueDataSize;
    // Builds "41,41,..." for count bytes, 3 characters per byte after the first, so hex data of an
    // exact byte count can be written.
    auto hexBytes = [](size_t count) {
        std::string text;
        text.reserve(count * 3);
        for (size_t i = 0; i < count; ++i) {
            text += i == 0 ? "41" : ",41";
        }
        return text;
    };
    // A size of 0 means the case does not check the parsed size. The value-name cases use it
    // because only the name length is being tested there.
    const struct {
        const char* what;
        std::string line;  // under [X]
        bool taken;
        uint32_t size;  // of the value taken
    } cases[] = {
        {"text and NUL of 1 MiB", "\"v\"=\"" + std::string(mib - 1, 'a') + "\"", true, 1u << 20},
        {"text and NUL past 1 MiB", "\"v\"=\"" + std::string(mib, 'a') + "\"", false, 0},
        {"str(N) of 1 MiB", "\"v\"=str(1048576):\"a\"", true, 1u << 20},
        {"str(N) past 1 MiB", "\"v\"=str(1048577):\"a\"", false, 0},
        {"str(N), text and NUL of 1 MiB",
         "\"v\"=str(1048576):\"" + std::string(mib - 1, 'a') + "\"", true, 1u << 20},
        {"str(N) one short of its text and NUL",
         "\"v\"=str(1048576):\"" + std::string(mib, 'a') + "\"", false, 0},
        {"str(N) of its text and NUL", "\"v\"=str(4):\"abc\"", true, 4},
        {"str(N) below its text and NUL", "\"v\"=str(3):\"abc\"", false, 0},
        {"hex of 1 MiB", "\"v\"=hex:" + hexBytes(mib), true, 1u << 20},
        {"hex past 1 MiB", "\"v\"=hex:" + hexBytes(mib + 1), false, 0},
        {"hex(type) of 1 MiB", "\"v\"=hex(1):" + hexBytes(mib), true, 1u << 20},
        {"hex(type) past 1 MiB", "\"v\"=hex(1):" + hexBytes(mib + 1), false, 0},
        {"hex(type) of the largest type", "\"v\"=hex(ffffffff):41", true, 1},
        {"hex(type) past the largest type", "\"v\"=hex(100000000):41", false, 0},
        {"dword of 8 digits", "\"v\"=dword:ffffffff", true, 4},
        {"dword of 9 digits", "\"v\"=dword:0ffffffff", false, 0},
        {"value name of 16383", "\"" + std::string(16383, 'n') + "\"=\"a\"", true, 0},
        {"value name of 16384", "\"" + std::string(16384, 'n') + "\"=\"a\"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryTree tree;
        std::string error;
        EXPECT_EQ(tree.parse("[HKEY_LOCAL_MACHINE\\X]\n" + c.line + "\n", &error), c.taken)
            << error;
        // Where the line is taken, the single value under X must have exactly the expected data
        // size. For str(4):"abc" that is 4, the three letters and the NUL.
        if (c.taken && c.size != 0) {
            const sim::RegKeyNode* key = tree.find("HKEY_LOCAL_MACHINE\\X");
            ASSERT_NE(key, nullptr);
            ASSERT_EQ(key->values.size(), 1u);
            EXPECT_EQ(key->values[0].size(), c.size);
        }
        if (!c.taken) {
            EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
        }
    }
    // The key-name limit is checked on the header itself: 255 characters after the root are taken
    // and 256 are refused.
    const struct {
        size_t length;
        bool taken;
    } keyNames[] = {{255, true}, {256, false}};
    for (const auto& c : keyNames) {
        RegistryTree tree;
        std::string error;
        EXPECT_EQ(tree.parse("[HKEY_LOCAL_MACHINE\\" + std::string(c.length, 'k') + "]\n", &error),
                  c.taken)
            << c.length << error;
    }
}

// A file written by hand with CRLF line ends, a blank line and a ; comment must be read. A file
// that does not parse must never be replaced by a write.
TEST_F(SimRegistryTest, AHandEditedFileIsReadAndABrokenOneIsNeverOverwritten) {
    {
        std::ofstream out(SimRegistry::filePath());
        out << "REGEDIT4\r\n\r\n; edited by hand\r\n[HKEY_LOCAL_MACHINE\\Software\\E]\r\n"
               "\"V\"=\"7\"\r\n";
    }
    RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\E");
    ASSERT_TRUE(key);
    char buf[8];
    uint32_t size = sizeof buf;
    ASSERT_TRUE(key.query("V", buf, &size));
    EXPECT_STREQ(buf, "7");

    const std::string broken = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\E]\n\"V\"=what\n";
    {
        std::ofstream out(SimRegistry::filePath());
        out << broken;
    }
    // The create fails because the existing file cannot be parsed, and the check that follows
    // proves the file is byte for byte what was written.
    EXPECT_FALSE(RegKey::create(RegRoot::LocalMachine, "Software\\F"));
    std::string text;
    ASSERT_TRUE(sim::readWholeFile(SimRegistry::filePath(), &text));
    EXPECT_EQ(text, broken);
}

// Every read sees the file as it is now: edits in place of the same size, made at once one after
// the other, a store between them, and a file back to a text read before.
TEST_F(SimRegistryTest, EachReadSeesTheFileAsItIsNow) {
    // Each hand edit rewrites the whole file with text of the same length, "7" and "8" alike, so a
    // reader that went by size alone would miss it.
    const auto handEdit = [](const char* value) {
        std::ofstream out(SimRegistry::filePath());
        out << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\E]\r\n\"V\"=\"" << value << "\"\r\n";
    };
    const auto read = [] {
        RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\E");
        char buf[8] = {};
        uint32_t size = sizeof buf;
        return key && key.query("V", buf, &size) ? std::string(buf) : std::string("(none)");
    };
    handEdit("7");
    EXPECT_EQ(read(), "7");
    handEdit("8");
    EXPECT_EQ(read(), "8");
    {
        // A store through RegKey between the hand edits; the next read must see "9" and not an
        // older text.
        RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\E");
        ASSERT_TRUE(key.setString("V", "9", 2));
    }
    EXPECT_EQ(read(), "9");
    handEdit("7");
    EXPECT_EQ(read(), "7");
    {
        std::ofstream out(SimRegistry::filePath());
        out << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\E]\n\"V\"=what\n";
    }
    // This first call drops any earlier reason, so the later takeFailure can only return the
    // failure from this read.
    SimRegistry::takeFailure();
    // A broken file reads as if no key were there, not as the last good text.
    EXPECT_EQ(read(), "(none)");
    // The value on the third line is the one that does not parse, and the reason says so.
    EXPECT_NE(SimRegistry::takeFailure().find("line 3"), std::string::npos);
}

// A file read again unchanged is not read again, but every change is seen at the next read: one
// written in place with the same size, right after it was read or long after the read that
// came before, and one replaced whole.
TEST_F(SimRegistryTest, AFileOfTheSameSizeWrittenAgainIsSeenAtTheNextRead) {
    // Checks that the store notices each change while it may skip a file that is unchanged.
    const std::string path = SimRegistry::filePath();
    const auto text = [](char value) {
        return std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\E]\n\"V\"=\"") + value +
               "\"\n";
    };
    // Truncates and rewrites the same file, so only its contents and times change, never its size
    // or identity.
    const auto inPlace = [&](char value) {
        std::ofstream out(path);  // the same file, truncated and written
        out << text(value);
    };
    // Writes a second file and renames it over the registry file, so the path names a new file.
    const auto replaced = [&](char value) {
        {
            std::ofstream out(path + ".new");
            out << text(value);
        }
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    };
    const auto read = [] {
        RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\E");
        char buf[4] = {};
        uint32_t size = sizeof buf;
        return key && key.query("V", buf, &size) ? buf[0] : '-';
    };
    struct Case {
        const char* what;
        // When true, the test sleeps 50 ms after writing, so the file's last change lies well
        // before the reads.
        bool settledBeforeRead;  // the file's last change lies well before the first read
        std::function<void(char)> write;
    };
    const Case cases[] = {
        {"in place, right after the read", false, inPlace},
        {"in place, after a read of a file long unchanged", true, inPlace},
        {"replaced whole, after a read of a file long unchanged", true, replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inPlace('1');
        if (c.settledBeforeRead) {
            usleep(50000);
        }
        // Two reads of an unchanged file must both give '1'; the second may come from what the
        // first read.
        EXPECT_EQ(read(), '1');
        EXPECT_EQ(read(), '1');
        c.write('2');
        // The rewrite of the same size must be seen at the very next read in all three cases.
        EXPECT_EQ(read(), '2');
    }
}

// Inside update the tree is changed directly. The changes are visible afterward to RegKey::open,
// which reads the store.
TEST_F(SimRegistryTest, DeletingAKeyTakesItsSubkeysOnly) {
    SimRegistry::update([](RegistryTree& tree) {
        tree.create("HKEY_LOCAL_MACHINE\\S\\A\\B");
        tree.create("HKEY_LOCAL_MACHINE\\S\\AB");
        // The delete matches the path whatever its case and takes B with A. The second delete
        // fails because the key is already gone.
        EXPECT_TRUE(tree.deleteKey("HKEY_LOCAL_MACHINE\\s\\a"));
        EXPECT_FALSE(tree.deleteKey("HKEY_LOCAL_MACHINE\\S\\A"));
        return true;
    });
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "S\\A\\B"));
    // AB shares A's prefix but is a sibling, not a subkey, so it must survive the delete.
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, "S\\AB"));
}

// Four forked processes each write 25 dwords under a key of their own. If any write read a stale
// file and overwrote another process's store, a key would end with fewer than 25 values.
TEST_F(SimRegistryTest, ConcurrentWritersFromManyProcessesLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kWrites = 25;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                std::string path = "Software\\P" + std::to_string(p);
                RegKey key = RegKey::create(RegRoot::LocalMachine, path.c_str());
                ok =
                    ok && key.setDword(("V" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
            }
            // _exit ends the child without running the parent's test teardown.
            _exit(ok ? 0 : 1);
        }
    }
    for (int p = 0; p < kProcesses; ++p) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The callback's return value is not used by the test; it returns 0 only because read needs a
    // result.
    SimRegistry::read([&](const RegistryTree& tree) {
        for (int p = 0; p < kProcesses; ++p) {
            const auto* node = tree.find("HKEY_LOCAL_MACHINE\\Software\\P" + std::to_string(p));
            EXPECT_EQ(node != nullptr ? node->values.size() : 0u, static_cast<size_t>(kWrites));
        }
        return 0;
    });
}

// Every tree that the store takes in comes back from its own text form unchanged.
TEST(RegistryText, WhatParsesIsWrittenSoThatItReadsBackTheSame) {
    // Each text covers a case the writer must escape or choose a form for: brackets, backslashes
    // and slashes in names, the largest padded string, empty hex, bytes above 0x7F, names that
    // differ only in case, and a tab.
    const char* const texts[] = {
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"V\"=\"x\"\n",
        "[HKEY_LOCAL_MACHINE\\A]]\n\"]\"=\"[x]\"\n\"[\"=\"\"\n",     // brackets in names
        "[HKEY_LOCAL_MACHINE\\a\\\\b/c]\n@=str(9):\"q\\\"\\\\\"\n",  // separators, escapes
        "[X]\n\"p\"=str(1048576):\"\"\n",                            // the largest padded string
        "[X]\n\"h\"=hex(7):00,01,00,00\n\"z\"=hex(1):\n\"d\"=dword:0\n\"s\"=hex(1):41,00,42,00\n",
        "[X]\n\"u\"=\"\xe3\x82\xbb\"\n",               // bytes above 0x7F are text
        "[X]\n\"a\"=\"1\"\n[x]\n\"A\"=\"2\"\n",        // one key and one value, whatever the case
        "[X\\y]\n[x\\Z]\n\"v\"=hex(1):09,00,00,00\n",  // a tab is written as bytes
    };
    for (const char* text : texts) {
        RegistryTree first;
        std::string error;
        // parse, then check, then format, then parse again. The two trees must compare equal, so
        // formatting loses nothing that parsing took in.
        ASSERT_TRUE(first.parse(text, &error)) << text << error;
        EXPECT_TRUE(first.check(&error)) << text << error;
        RegistryTree second;
        ASSERT_TRUE(second.parse(first.format(), &error)) << first.format() << error;
        EXPECT_TRUE(first == second) << first.format() << "--\n" << second.format();
    }
}

// The registry file's current text, read without going through the store.
std::string fileText() {
    std::string text;
    sim::readWholeFile(SimRegistry::filePath(), &text);
    return text;
}

// Replaces the registry file with exactly these bytes, bypassing the store's own writer.
void writeFileText(const std::string& text) {
    std::ofstream(SimRegistry::filePath(), std::ios::binary) << text;
}

// Names and sizes that the file cannot hold must be refused, with a reason that says which rule
// was broken.
TEST_F(SimRegistryTest, NamesAndSizesTheFileCannotCarryAreRefusedWithTheReason) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\T");
    ASSERT_TRUE(key);
    SimRegistry::takeFailure();
    const struct {
        std::string path;
        const char* why;
    } badKeys[] = {
        {"Software\\a\nb", "control character in key name"},
        {"Software\\x]\n[HKEY_LOCAL_MACHINE\\Injected", "control character in key name"},
        {"Software\\" + std::string(256, 'k'), "longer than 255"},
    };
    for (const auto& c : badKeys) {
        EXPECT_FALSE(RegKey::create(RegRoot::LocalMachine, c.path.c_str())) << c.path;
        EXPECT_NE(SimRegistry::takeFailure().find(c.why), std::string::npos) << c.path;
    }
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Injected"));
    EXPECT_TRUE(
        RegKey::create(RegRoot::LocalMachine, ("Software\\" + std::string(255, 'k')).c_str()));
    // A lone bracket is a legal name character; only control characters and length are refused.
    EXPECT_TRUE(RegKey::create(RegRoot::LocalMachine, "Software\\x]"));

    const std::string longName(16384, 'n');
    const struct {
        const char* name;
        uint32_t size;
        const char* why;
    } badValues[] = {
        {"a\nb", 2, "control character in value name"},
        {"a\rb", 2, "control character in value name"},
        {longName.c_str(), 2, "longer than 16383"},
        {"big", sim::kMaxValueDataSize + 1, "over 1 MiB"},
    };
    // One byte over the limit; data[0] is '1' and the rest are zeros, so the value sizes of 2
    // below are "1" with its NUL.
    std::vector<char> data(sim::kMaxValueDataSize + 1, 0);
    data[0] = '1';
    for (const auto& c : badValues) {
        EXPECT_FALSE(key.setString(c.name, data.data(), c.size)) << c.why;
        EXPECT_NE(SimRegistry::takeFailure().find(c.why), std::string::npos) << c.why;
    }
    // 16383 characters, one fewer than the refused name, are taken.
    EXPECT_TRUE(key.setString(longName.substr(1).c_str(), "1", 2));
    // Exactly 1 MiB: '1' and zeros, a padded string, which must read back whole.
    ASSERT_TRUE(key.setString("big", data.data(), sim::kMaxValueDataSize));
    std::vector<char> back(sim::kMaxValueDataSize, 'x');
    uint32_t size = sim::kMaxValueDataSize;
    ASSERT_TRUE(key.query("big", back.data(), &size));
    EXPECT_EQ(size, sim::kMaxValueDataSize);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));

    // An empty key path is refused by the writer as by the parser.
    EXPECT_FALSE(SimRegistry::update([](RegistryTree& tree) {
        tree.create("\\");
        return true;
    }));
    EXPECT_NE(SimRegistry::takeFailure().find("empty key path"), std::string::npos);

    // What the store holds after all this reads back as it is.
    RegistryTree tree;
    std::string error;
    ASSERT_TRUE(SimRegistry::load(&tree, &error)) << error;
    RegistryTree again;
    ASSERT_TRUE(again.parse(tree.format(), &error)) << error;
    EXPECT_TRUE(tree == again);
}

// The store's side of the 1 MiB limit, for each form its file writes: what it takes at the
// limit is in the file in that form and loads back whole; one byte more is refused.
TEST_F(SimRegistryTest, TheStoreTakesEachFormUpToOneMiBAndRefusesOneByteMore) {
    // Each form is written at the limit and one byte past it; the data is built so the store must
    // choose that form.
    const size_t mib = sim::kMaxValueDataSize;
    // The data of a value of the given size in each form.
    const struct {
        const char* form;  // how the file writes it
        std::function<std::vector<char>(size_t)> data;
    } forms[] = {
        {"\"=\"",
         [](size_t n) {
             // All 'a' with a single NUL at the end is plain quoted text.
             std::vector<char> d(n, 'a');
             d.back() = 0;
             return d;
         }},
        {"\"=str(",
         [](size_t n) {
             // One 'a' followed only by zeros is written as str(N) with its full length.
             std::vector<char> d(n, 0);
             d[0] = 'a';
             return d;
         }},
        {"\"=hex(1):",
         [](size_t n) {
             // A leading tab cannot be written as text, so the data goes out as hex(1) bytes.
             std::vector<char> d(n, 'a');
             d[0] = '\t';
             return d;
         }},
    };
    RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\Limit");
    ASSERT_TRUE(key);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        SimRegistry::takeFailure();
        // mib + 1 bytes in this form must be refused, and the reason must say it is over 1 MiB.
        const std::vector<char> over = f.data(mib + 1);
        EXPECT_FALSE(key.setString("v", over.data(), static_cast<uint32_t>(over.size())));
        EXPECT_NE(SimRegistry::takeFailure().find("over 1 MiB"), std::string::npos);

        const std::vector<char> whole = f.data(mib);
        ASSERT_TRUE(key.setString("v", whole.data(), static_cast<uint32_t>(whole.size())));
        // The file must hold the value in the form expected, for example "\"v\"=str(" for the
        // padded string.
        EXPECT_NE(fileText().find(std::string("\"v") + f.form), std::string::npos);
        RegistryTree tree;
        std::string error;
        ASSERT_TRUE(SimRegistry::load(&tree, &error)) << error;
        const sim::RegKeyNode* node = tree.find("HKEY_LOCAL_MACHINE\\Software\\Limit");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->values.size(), 1u);
        EXPECT_EQ(node->values[0].size(), mib);
        std::vector<char> back(mib, 'x');
        uint32_t size = static_cast<uint32_t>(mib);
        ASSERT_TRUE(
            RegKey::open(RegRoot::LocalMachine, "Software\\Limit").query("v", back.data(), &size));
        EXPECT_EQ(size, mib);
        EXPECT_TRUE(back == whole);
    }

    // A tree changed in place is held to the same limit when it is written, zeros counted, and
    // a count of zeros so large that the size wraps is no way round it.
    const struct {
        uint32_t zeros;
        bool taken;
    } padded[] = {{static_cast<uint32_t>(mib) - 1, true},
                  {static_cast<uint32_t>(mib), false},
                  {0xFFFFFFFFu, false}};
    for (const auto& c : padded) {
        SCOPED_TRACE(c.zeros);
        SimRegistry::takeFailure();
        EXPECT_EQ(SimRegistry::update([&](RegistryTree& tree) {
                      sim::RegValue value;
                      value.name = "p";
                      value.type = 1;
                      value.data = {'a'};
                      value.zeros = c.zeros;
                      tree.create("HKEY_LOCAL_MACHINE\\Software\\Limit").setValue(value);
                      return true;
                  }),
                  c.taken);
        EXPECT_EQ(SimRegistry::takeFailure().find("over 1 MiB") != std::string::npos, !c.taken);
    }
}

// The fifth line's value data does not parse. Reads must give the driver defaults rather than the
// two values on the lines above it, and the failure must be logged only once over two reads.
TEST_F(SimRegistryTest, AFileThatDoesNotParseIsReadAsAWholeOrNotAtAllAndSaidOnce) {
    const std::string broken =
        "REGEDIT4\n"
        "[HKEY_LOCAL_MACHINE\\Software\\3Vav Interactive\\Dudezi2\\TVOut]\n"
        "\"DIZA2_TVOUT\"=str(50):\"1\"\n"
        "\"DIZA2_TVOUT_BRIGHTNESS\"=str(50):\"200\"\n"
        "\"DIZA2_TVOUT_CONTRAST\"=oops\n";
    writeFileText(broken);
    SimRegistry::takeFailure();
    for (int i = 0; i < 2; ++i) {
        TVOutStatus s{};
        s.resolution = 7;
        duvuzGetTVOutStatus(&s);
        EXPECT_EQ(s.enable, 0);  // the defaults, not the keys above the bad line
        EXPECT_EQ(s.brightness, 127);
    }
    // No key from the broken file is visible, including the one whose header parsed.
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software\\3Vav Interactive"));
    std::string failure = SimRegistry::takeFailure();
    EXPECT_NE(failure.find("registry.reg: line 5: bad value data"), std::string::npos) << failure;

    std::string debug;
    sim::readWholeFile(root() + "/debug-output.log", &debug);
    size_t said = 0;
    for (size_t at = debug.find("line 5"); at != std::string::npos;
         at = debug.find("line 5", at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1u) << debug;
    // Reading a broken file must not rewrite it.
    EXPECT_EQ(fileText(), broken);
}

// Runs body in a child process, as a user that cannot write the root when asked (nobody, when
// this runs as root); returns the child's exit status.
int runInChild(const std::function<int()>& body, bool asOtherUser = false) {
    // The child leaves through _exit with body's result as its status, so the parent's test state
    // and teardown never run in it.
    pid_t pid = fork();
    if (pid == 0) {
        // Only when running as root, drop to nobody (65534): clear the groups and set the group
        // before the user, since a process can no longer change its group once it gave up root.
        // Status 100 marks a failed drop.
        if (asOtherUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 when the child did not exit normally, for example when killed by a signal, as the
    // killed-writer test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SimRegistryTest, AReadOnlyRootIsReadAndEveryWriteFailsWithTheReason) {
    RegKey written = RegKey::create(RegRoot::LocalMachine, "Software\\R");
    ASSERT_TRUE(written.setString("V", "7", 2));
    // The second pass removes registry.lock first, so reading a read-only root must not depend on
    // creating the lock file.
    for (bool lockFileExists : {true, false}) {
        SCOPED_TRACE(lockFileExists);
        if (!lockFileExists) {
            std::remove((root() + "/registry.lock").c_str());
        }
        // The root becomes read-only for everyone but its owner, and the child runs as another
        // user, so every write to the root fails.
        ASSERT_EQ(chmod(root().c_str(), 0555), 0);
        // Return codes show which step went wrong: 1 the read, 4 the full-access open, 2 a write
        // that succeeded, 3 a missing reason.
        int status = runInChild(
            [] {
                RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\R");
                char buf[8] = {};
                uint32_t size = sizeof buf;
                if (!key || !key.query("V", buf, &size) || std::strcmp(buf, "7") != 0) {
                    return 1;
                }
                SimRegistry::takeFailure();
                // Full access promises writes: it fails here, while a plain open still reads.
                if (RegKey::openAllAccess(RegRoot::LocalMachine, "Software\\R")) {
                    return 4;
                }
                SimRegistry::takeFailure();
                if (key.setString("V", "8", 2) ||
                    RegKey::create(RegRoot::LocalMachine, "Software\\N")) {
                    return 2;
                }
                std::string why = SimRegistry::takeFailure();
                return why.find("Permission denied") != std::string::npos ? 0 : 3;
            },
            true);
        // Permission is restored before the check, so the fixture can still clear the root if the
        // check fails.
        chmod(root().c_str(), 0700);
        EXPECT_EQ(status, 0);
    }
}

// Each str(1048576):"" line costs some 25 bytes in the file and 1 MiB if expanded. 1,500 of them
// expanded would need about 1.5 GiB, far over the child's 512 MiB address-space limit.
TEST_F(SimRegistryTest, PaddedStringsCostTheirTextNotTheirLength) {
#ifdef VEXT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address space limit does not hold under AddressSanitizer";
#endif
    // 1,500 values of 1 MiB each in a file of some 50 kB.
    std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Big]\n";
    for (int i = 0; i < 1500; ++i) {
        text += "\"V" + std::to_string(i) + "\"=str(1048576):\"\"\n";
    }
    writeFileText(text);
    int status = runInChild([] {
        // RLIMIT_AS caps the child's address space; the query can succeed only if the store keeps
        // padded values short.
        rlimit limit{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
        RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\Big");
        std::vector<char> buf(sim::kMaxValueDataSize, 'x');
        uint32_t size = sim::kMaxValueDataSize;
        // The last value must still read back at its full 1 MiB and end in a NUL.
        if (!key || !key.query("V1499", buf.data(), &size) || size != sim::kMaxValueDataSize ||
            buf[size - 1] != 0) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    // And a write keeps them as short as they were.
    RegKey key = RegKey::open(RegRoot::LocalMachine, "Software\\Big");
    // A write rewrites the whole file. Keeping the padded strings in str(N) form holds the growth
    // to the new dword line, well under 100 bytes.
    ASSERT_TRUE(key.setDword("N", 1));
    EXPECT_LT(fileText().size(), text.size() + 100);
}

// A writer killed mid-write must leave registry.reg as it was and its partial temporary file
// behind. The next writer must remove the leftovers and not follow a link placed where its
// temporary file goes.
TEST_F(SimRegistryTest, AWriterKilledInTheMiddleOfAWriteLeavesTheFileWholeAndTheNextCleansUp) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\W");
    ASSERT_TRUE(key.setDword("V", 1));
    const std::string before = fileText();
    const std::string temp = SimRegistry::filePath() + ".tmp";

    // The file size limit kills the writer (SIGXFSZ) with 4 kB of its 64 kB written.
    int status = runInChild([&] {
        // No core file is left by the kill. The 4096-byte file size limit makes the write of the
        // 64 KiB value raise SIGXFSZ.
        rlimit noCore{0, 0};
        rlimit fileSize{4096, 4096};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::string bulk(65536, 'Z');
        key.setString("Bulk", bulk.c_str(), static_cast<uint32_t>(bulk.size() + 1));
        return 0;
    });
    // Killed by the signal, so runInChild returns -1.
    EXPECT_EQ(status, -1);  // killed
    struct stat st {};
    // The temporary file stopped at exactly the limit, and the real file was never touched, so
    // writes go to the temporary file first.
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_EQ(fileText(), before);

    // What else may lie there: a leftover of the temporary file's older name, and a link that a
    // writer must not follow.
    const std::string victim = root() + "/victim";
    std::ofstream(victim) << "keep";
    // A partial file under the temporary file's older name must also be removed by the next write.
    std::ofstream(SimRegistry::filePath() + ".tmp.99999") << "REGEDIT4\n[HKEY_LOC";
    ASSERT_TRUE(key.setDword("V", 2));
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    EXPECT_NE(access((SimRegistry::filePath() + ".tmp.99999").c_str(), F_OK), 0);
    // Now a symbolic link sits at the temporary path. The write must succeed without writing
    // through it, so the victim still reads "keep".
    ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
    ASSERT_TRUE(key.setDword("V", 3));
    std::string text;
    sim::readWholeFile(victim, &text);
    EXPECT_EQ(text, "keep");
    EXPECT_NE(fileText().find("\"V\"=dword:00000003"), std::string::npos);
}

// A writer stopped inside update holds the registry lock. Another writer must give up after a
// bounded time and name the holder's pid, readers must not wait at all, and the lock must be free
// once the holder dies.
TEST_F(SimRegistryTest, AStoppedWriterHoldsOthersUpForBoundedTimeAndIsNamed) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, "Software\\L");
    ASSERT_TRUE(key);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        SimRegistry::update([&](RegistryTree&) {
            (void)!write(ready[1], "s", 1);
            raise(SIGSTOP);
            // The child is killed while stopped, so this update never returns.
            return false;
        });
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    int status = 0;
    // WUNTRACED lets waitpid report the stop, so the test goes on only once the child is really
    // stopped.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // If setString waited forever, SIGALRM would end the test process after 60 seconds instead of
    // hanging.
    alarm(60);  // a wait without a bound ends the test here, not never

    SimRegistry::takeFailure();
    EXPECT_FALSE(key.setString("V", "1", 2));
    std::string failure = SimRegistry::takeFailure();
    EXPECT_NE(failure.find("registry.lock held by process " + std::to_string(pid)),
              std::string::npos)
        << failure;
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, "Software\\L"));  // readers never wait

    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // After SIGKILL the same write succeeds, so the lock does not outlive its holder.
    EXPECT_TRUE(key.setString("V", "1", 2));  // a dead holder holds nothing
    alarm(0);
    close(ready[0]);
    close(ready[1]);
}

// The times registry.reg was replaced while body ran.
int replacements(const std::string& root, const std::function<void()>& body) {
    // Watches the root for files moved into it. A write that replaces registry.reg by rename shows
    // up as an event named registry.reg.
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, root.c_str(), IN_MOVED_TO) < 0) {
        return -1;
    }
    body();
    int count = 0;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    // IN_NONBLOCK makes read return -1 once the queue is empty, which ends the loop instead of
    // blocking.
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        // Events vary in length: each header is followed by len bytes of name, so p moves past
        // both.
        for (char* p = buf; p < buf + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            count += event->len > 0 && std::strcmp(event->name, "registry.reg") == 0;
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(fd);
    return count;
}

// A store that changes nothing must not replace the file. Setting the same record again or
// creating an existing key path leaves it in place, while one changed brightness replaces it once.
TEST_F(SimRegistryTest, AStoreReplacesTheFileOnlyForWhatChanged) {
    TVOutStatus record{};
    record.resolution = 7;
    // The record is first filled by a get, so the sets below change only the fields this test
    // assigns.
    duvuzGetTVOutStatus(&record);
    record.enable = 1;
    duvuzSetTVOutStatus(&record);
    EXPECT_EQ(replacements(root(), [&] { duvuzSetTVOutStatus(&record); }), 0);
    record.brightness = 200;
    EXPECT_EQ(replacements(root(), [&] { duvuzSetTVOutStatus(&record); }), 1);
    EXPECT_EQ(replacements(root(), [] { RegKey::create(RegRoot::LocalMachine, "Software"); }), 0);
    TVOutStatus back{};
    back.resolution = 7;
    // The one replacement really stored the new brightness.
    duvuzGetTVOutStatus(&back);
    EXPECT_EQ(back.brightness, 200);
}

}  // namespace
}  // namespace vext
