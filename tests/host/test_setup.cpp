// The setup program on the simulation: a medium on drive D:, a simulated Windows NT machine with
// C:\WINNT, and a simulated user answering from the answer script.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/restart.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/registry_store.h"
#include "setup/copy_table.h"
#include "setup/setup_run.h"
#include "setup/texts.h"
#include "tests/host/address_sanitizer.h"
#include "tests/host/mscompress.h"
#include "tests/host/sim_root_fixture.h"

namespace vext::test {
namespace {

namespace fs = std::filesystem;
using setup::kCopyTable;

// Each file's own contents; riched20 lies on the medium uncompressed.
std::string contentsOf(const setup::CopyRecord& record) {
    std::string name = record.targetName;
    if (name == "vextlink.dll") {
        return binarySample(30000, 1);
    }
    if (name == "vextpage.hlp") {
        return textSample();
    }
    if (name == "viziza.sys") {
        return runsSample();
    }
    return "MZ" + name + binarySample(2000 + 100 * (&record - kCopyTable), 5);
}

class SetupTest : public SimRootTest {
  protected:
    void SetUp() override {
        SimRootTest::SetUp();
        sim::dropShutdownPrivilegeForTesting();  // each run is a process of its own
        medium_ = root() + "/drive_d/SETUP";
        fs::create_directories(medium_);
        for (const setup::CopyRecord& record : kCopyTable) {
            std::string data = contentsOf(record);
            if (std::string(record.sourceName) != "riched20.dl_") {
                data = mscompress(medium_, record.targetName, data);
            }
            writeFile(medium_ + "/" + record.sourceName, data);
        }
        ASSERT_TRUE(sim::setMachineFact("program", "D:\\SETUP\\VEXTSETUP.EXE"));
    }

    std::string mediumFile(const char* name) const { return medium_ + "/" + name; }

    // The installed file, or "<missing>".
    static std::string installed(const setup::CopyRecord& record) {
        std::string path = sim::hostPath(sim::machineWindowsDirectory() + "\\" +
                                         setup::kDirectories[record.directory] + record.targetName);
        return fs::exists(path) ? readFile(path) : "<missing>";
    }

    // Every file under the Windows directory, relative to it.
    static std::vector<std::string> windowsFiles() {
        std::vector<std::string> files;
        std::string base = sim::hostPath(sim::machineWindowsDirectory());
        if (!fs::exists(base)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (entry.is_regular_file()) {
                files.push_back(fs::relative(entry.path(), base).string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string screenLog() const { return readFile(root() + "/screen.log"); }
    std::string registryText() const { return readFile(root() + "/registry.reg"); }

    int run(const std::string& answers) {
        sim::addAnswers(answers);
        return setup::runSetup();
    }

    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    std::string medium_;
};

// The registry after an installation: the entries of the setup and the services key that the
// system has, nothing else.
const char* const kRegistryAfterSetup = R"(REGEDIT4

[HKEY_CLASSES_ROOT]

[HKEY_CLASSES_ROOT\CLSID]

[HKEY_CLASSES_ROOT\CLSID\{00BD7141-4A41-11d1-89EA-0020AFC43773}]
@="3Vav Dudezi2 Property Sheet"

[HKEY_CLASSES_ROOT\CLSID\{00BD7141-4A41-11d1-89EA-0020AFC43773}\InProcServer32]
@="vextpage.dll"
"ThreadingModel"="Apartment"

[HKEY_LOCAL_MACHINE]

[HKEY_LOCAL_MACHINE\SOFTWARE]

[HKEY_LOCAL_MACHINE\SOFTWARE\3Vav Interactive]

[HKEY_LOCAL_MACHINE\SOFTWARE\3Vav Interactive\Dudezi2]

[HKEY_LOCAL_MACHINE\SOFTWARE\3Vav Interactive\Dudezi2\D3D]

[HKEY_LOCAL_MACHINE\SOFTWARE\3Vav Interactive\Dudezi2\Zizar]

[HKEY_LOCAL_MACHINE\SOFTWARE\3Vav Interactive\RUVurez]
"EnableRUVurez"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Controls Folder]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Controls Folder\Display]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Controls Folder\Display\shellex]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Controls Folder\Display\shellex\PropertySheetHandlers]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Controls Folder\Display\shellex\PropertySheetHandlers\Dudezi2]
@="{00BD7141-4A41-11d1-89EA-0020AFC43773}"

[HKEY_LOCAL_MACHINE\SYSTEM]

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet]

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services]

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\dudiz]
"Type"=dword:00000001
"Start"=dword:00000002
"Group"="Extended base"
"ErrorControl"=dword:00000001

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\RUVurez]
"Type"=dword:00000001
"Start"=dword:00000002
"Group"="Extended base"
"ErrorControl"=dword:00000001

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\viziza]
"Type"=dword:00000001
"Start"=dword:00000002
"Group"="Extended base"
"ErrorControl"=dword:00000001
)";

// The restart question as the screen log shows it, line feeds written as \n.
const char* const kRestartQuestionShown =
    "\"ｾｯﾄｱｯﾌﾟを完了するには、再起動が必要です。\\n今すぐ再起動しますか?\"";

// Type and byte count of a value as the registry returns them.
std::pair<uint32_t, uint32_t> typeAndSize(platform::RegRoot root, const char* key,
                                          const char* name) {
    platform::RegKey k = platform::RegKey::open(root, key);
    char buf[128];
    uint32_t size = sizeof buf;
    uint32_t type = 0;
    if (!k.query(name, buf, &size, &type)) {
        return {0, 0};
    }
    return {type, size};
}

TEST_F(SetupTest, FullRunExpandsEveryFileAndRegistersThem) {
    EXPECT_EQ(run("ok no"), 0);

    for (const setup::CopyRecord& record : kCopyTable) {
        SCOPED_TRACE(record.targetName);
        EXPECT_TRUE(installed(record) == contentsOf(record));
    }
    EXPECT_EQ(windowsFiles().size(), 12u);  // no temporary file left behind

    // The paths as the dialog shows them, lower-cased.
    std::string log = screenLog();
    const std::string first =
        "control 1006 shows d:\\setup\\vextpage.hl_\n"
        "dialog VEXTSETUP: control 1007 shows c:\\winnt\\help\\vextpage.hlp\n";
    const std::string last =
        "control 1006 shows d:\\setup\\ruvurez.sy_\n"
        "dialog VEXTSETUP: control 1007 shows c:\\winnt\\system32\\drivers\\ruvurez.sys\n";
    EXPECT_NE(log.find(first), std::string::npos) << log;
    EXPECT_NE(log.find(last), std::string::npos) << log;
    EXPECT_LT(log.find(first), log.find(last));
    EXPECT_EQ(count(log, "control 1006 shows"), 12u);

    EXPECT_EQ(registryText(), kRegistryAfterSetup);
    using platform::RegRoot;
    const struct {
        RegRoot root;
        const char* key;
        const char* name;
        uint32_t type;
        uint32_t bytes;
    } values[] = {
        {RegRoot::ClassesRoot, "CLSID\\{00BD7141-4A41-11d1-89EA-0020AFC43773}", nullptr, 1, 28},
        {RegRoot::ClassesRoot, "CLSID\\{00BD7141-4A41-11d1-89EA-0020AFC43773}\\InProcServer32",
         nullptr, 1, 13},
        {RegRoot::ClassesRoot, "CLSID\\{00BD7141-4A41-11d1-89EA-0020AFC43773}\\InProcServer32",
         "ThreadingModel", 1, 10},
        {RegRoot::LocalMachine,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Controls Folder\\Display\\shellex\\"
         "PropertySheetHandlers\\Dudezi2",
         nullptr, 1, 39},
        {RegRoot::LocalMachine, "SOFTWARE\\3Vav Interactive\\RUVurez", "EnableRUVurez", 4, 4},
        {RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RUVurez", "Group", 1, 14},
        {RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\dudiz", "Start", 4, 4},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.key) + " " + (v.name ? v.name : "@"));
        EXPECT_EQ(typeAndSize(v.root, v.key, v.name), std::make_pair(v.type, v.bytes));
    }

    // The restart question, answered No: no restart, and no failure message before it.
    EXPECT_NE(log.find(kRestartQuestionShown), std::string::npos);
    EXPECT_NE(log.find("message box: pressed No"), std::string::npos);
    EXPECT_EQ(log.find("warning"), std::string::npos);
    EXPECT_FALSE(fs::exists(root() + "/restart.log"));
    EXPECT_NE(log.find("dialog VEXTSETUP: closed"), std::string::npos);
}

// What the user saw stays as pictures in the root, each named in the screen log where it
// waited for the user: the dialog before OK, the restart question before No.
TEST_F(SetupTest, KeepsAPictureOfEachWindowThatWaitsForTheUser) {
    ASSERT_TRUE(sim::setMachineFact("language", "0x0411"));
    EXPECT_EQ(run("ok no"), 0);
    const std::string log = screenLog();
    const size_t dialog = log.find("picture: screens/001-VEXTSETUP.png\n");
    const size_t pressed = log.find("dialog VEXTSETUP: pressed OK");
    const size_t question = log.find(kRestartQuestionShown);
    const size_t message = log.find("picture: screens/002-message.png\n");
    ASSERT_NE(dialog, std::string::npos) << log;
    ASSERT_NE(message, std::string::npos) << log;
    EXPECT_LT(dialog, pressed);
    EXPECT_LT(question, message);
    EXPECT_EQ(count(log, "picture: "), 2u);
    for (const char* name : {"001-VEXTSETUP.png", "002-message.png"}) {
        EXPECT_EQ(readFile(root() + "/screens/" + name).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }
}

// Where each file of the medium must go, written out rather than taken from the program's own
// table, so that a wrong name, directory or order there shows.
TEST_F(SetupTest, EveryFileGoesFromItsSourceNameToItsTargetPath) {
    const struct {
        const char* source;
        const char* target;  // under the Windows directory
    } expected[] = {
        {"vextpage.hl_", "help\\vextpage.hlp"},
        {"vextpagj.hl_", "help\\vextpagj.hlp"},
        {"rerez2u.dl_", "system32\\rerez2u.dll"},
        {"vuvad3o.dl_", "system32\\vuvad3o.dll"},
        {"vextlink.dl_", "system32\\vextlink.dll"},
        {"vextpage.dl_", "system32\\vextpage.dll"},
        {"vexttune.dl_", "system32\\vexttune.dll"},
        {"vextaux.dl_", "system32\\vextaux.dll"},
        {"riched20.dl_", "system32\\riched20.dll"},
        {"viziza.sy_", "system32\\drivers\\viziza.sys"},
        {"dudiz.sy_", "system32\\drivers\\dudiz.sys"},
        {"ruvurez.sy_", "system32\\drivers\\ruvurez.sys"},
    };
    ASSERT_EQ(run("ok no"), 0);

    std::string shown;
    for (const auto& e : expected) {
        shown += std::string("dialog VEXTSETUP: control 1006 shows d:\\setup\\") + e.source +
                 "\ndialog VEXTSETUP: control 1007 shows c:\\winnt\\" + e.target + "\n";
    }
    std::string log = screenLog();
    EXPECT_NE(log.find(shown), std::string::npos) << log;

    for (const auto& e : expected) {
        SCOPED_TRACE(e.target);
        const setup::CopyRecord* from = nullptr;
        for (const setup::CopyRecord& record : kCopyTable) {
            from = std::string(record.sourceName) == e.source ? &record : from;
        }
        ASSERT_NE(from, nullptr);
        std::string path = sim::hostPath(std::string("C:\\WINNT\\") + e.target);
        EXPECT_TRUE(readFile(path) == contentsOf(*from));
    }
    EXPECT_EQ(windowsFiles().size(), 12u);
}

TEST_F(SetupTest, SecondRunChangesNothing) {
    ASSERT_EQ(run("ok no"), 0);
    std::string registry = registryText();
    std::vector<std::string> files = windowsFiles();
    ASSERT_EQ(run("ok no"), 0);
    EXPECT_EQ(registryText(), registry);
    EXPECT_EQ(windowsFiles(), files);
    for (const setup::CopyRecord& record : kCopyTable) {
        EXPECT_TRUE(installed(record) == contentsOf(record)) << record.targetName;
    }
}

TEST_F(SetupTest, CancelTouchesNothing) {
    EXPECT_EQ(run("cancel"), 0);
    EXPECT_TRUE(windowsFiles().empty());
    std::string registry = registryText();
    EXPECT_EQ(registry.find("CLSID"), std::string::npos);
    EXPECT_EQ(registry.find("3Vav"), std::string::npos);
    EXPECT_EQ(registry.find("viziza"), std::string::npos);
    EXPECT_EQ(screenLog().find("message box"), std::string::npos);
    EXPECT_FALSE(fs::exists(root() + "/restart.log"));
}

TEST_F(SetupTest, NoAnswerLeavesLikeCancel) {
    EXPECT_EQ(run(""), 0);
    EXPECT_TRUE(windowsFiles().empty());
    EXPECT_NE(screenLog().find("pressed Cancel"), std::string::npos);
}

TEST_F(SetupTest, RefusesWindows95And98) {
    for (uint32_t version : {sim::kVersionWin95, sim::kVersionWin98, 0x10000004u}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(sim::setMachineFact("version", std::to_string(version)));
        std::remove((root() + "/screen.log").c_str());
        EXPECT_EQ(run("ok yes"), 0);
        std::string log = screenLog();
        EXPECT_NE(log.find("message box, warning, OK: \"" + sim::toUtf8(setup::kCaption) +
                           "\" \"このｾｯﾄｱｯﾌﾟはWindowsNT4.0用です。"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("dialog"), std::string::npos);
        EXPECT_FALSE(fs::exists(root() + "/drive_c"));
        EXPECT_FALSE(fs::exists(root() + "/registry.reg"));
        sim::takeAnswer({"ok"});  // the answers the refusal left unused
        sim::takeAnswer({"yes"});
    }
}

TEST_F(SetupTest, MissingOrDamagedSourcesAreSkippedAndReportedOnce) {
    fs::remove(mediumFile("vextpage.hl_"));
    std::string tune = readFile(mediumFile("vexttune.dl_"));
    writeFile(mediumFile("vexttune.dl_"), tune.substr(0, tune.size() / 2));  // cut short
    std::string dudiz = readFile(mediumFile("dudiz.sy_"));
    dudiz[8] = 'B';  // a method the expander does not know
    writeFile(mediumFile("dudiz.sy_"), dudiz);
    std::string link = readFile(mediumFile("vextlink.dl_"));
    link[11] = static_cast<char>(link[11] - 0x40);  // the length 16 KiB short: the data goes on
    writeFile(mediumFile("vextlink.dl_"), link);
    // An earlier installation's panel and driver, which a failed expansion must not damage.
    sim::prepareWindows();
    writeFile(sim::hostPath("C:\\WINNT\\system32\\vexttune.dll"), "earlier version");
    writeFile(sim::hostPath("C:\\WINNT\\system32\\vextlink.dll"), "earlier driver");

    EXPECT_EQ(run("ok no"), 0);

    for (const setup::CopyRecord& record : kCopyTable) {
        std::string name = record.targetName;
        SCOPED_TRACE(name);
        if (name == "vextpage.hlp" || name == "dudiz.sys") {
            EXPECT_EQ(installed(record), "<missing>");
        } else if (name == "vexttune.dll") {
            EXPECT_EQ(installed(record), "earlier version");
        } else if (name == "vextlink.dll") {
            EXPECT_EQ(installed(record), "earlier driver");
        } else {
            EXPECT_TRUE(installed(record) == contentsOf(record));
        }
    }
    EXPECT_EQ(windowsFiles().size(), 10u);

    std::string log = screenLog();
    const std::string message =
        "message box (owned by the dialog), warning, OK: \"Vextaro ｾｯﾄｱｯﾌﾟ\" "
        "\"次のﾌｧｲﾙをｲﾝｽﾄｰﾙできませんでした。"
        "\\nhelp\\vextpage.hlp (vextpage.hl_: ｺﾋﾟｰ元がありません)"
        "\\nsystem32\\vextlink.dll (vextlink.dl_: ｺﾋﾟｰ元を展開できません)"
        "\\nsystem32\\vexttune.dll (vexttune.dl_: ｺﾋﾟｰ元を展開できません)"
        "\\nsystem32\\drivers\\dudiz.sys (dudiz.sy_: ｺﾋﾟｰ元を展開できません)\"";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(count(log, "warning"), 1u);
    // Then registration and the restart question, as after a full copy.
    ASSERT_NE(log.find(kRestartQuestionShown), std::string::npos);
    EXPECT_LT(log.find(message), log.find(kRestartQuestionShown));
    EXPECT_EQ(registryText(), kRegistryAfterSetup);
}

TEST_F(SetupTest, DirectoryInPlaceOfASourceFileIsMissing) {
    fs::remove(mediumFile("vextaux.dl_"));
    fs::create_directory(mediumFile("vextaux.dl_"));
    EXPECT_EQ(run("ok no"), 0);
    EXPECT_EQ(installed(kCopyTable[7]), "<missing>");
    EXPECT_NE(screenLog().find("\\nsystem32\\vextaux.dll (vextaux.dl_: ｺﾋﾟｰ元がありません)\""),
              std::string::npos)
        << screenLog();
    EXPECT_EQ(windowsFiles().size(), 11u);
}

TEST_F(SetupTest, UnwritableTargetIsReported) {
    sim::prepareWindows();
    std::string drivers = sim::hostPath("C:\\WINNT\\system32\\drivers");
    fs::remove_all(drivers);
    writeFile(drivers, "a file where the directory should be");

    EXPECT_EQ(run("ok no"), 0);

    std::string log = screenLog();
    EXPECT_EQ(count(log, "ｺﾋﾟｰ先に書き込めません"), 3u) << log;
    EXPECT_NE(log.find("\\nsystem32\\drivers\\viziza.sys (viziza.sy_: ｺﾋﾟｰ先に書き込めません)"),
              std::string::npos);
    EXPECT_TRUE(installed(kCopyTable[4]) == contentsOf(kCopyTable[4]));
}

TEST_F(SetupTest, RegistryThatCannotBeWrittenIsReported) {
    // A registry file that does not parse is never overwritten: every write fails.
    writeFile(root() + "/registry.reg", "not a registry\n");
    EXPECT_EQ(run("ok no"), 0);
    EXPECT_EQ(windowsFiles().size(), 12u);
    std::string log = screenLog();
    EXPECT_NE(
        log.find("warning, OK: \"Vextaro ｾｯﾄｱｯﾌﾟ\" \"ﾚｼﾞｽﾄﾘに書き込めない項目がありました。\""),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(kRestartQuestionShown), std::string::npos);
    EXPECT_EQ(registryText(), "not a registry\n");
}

TEST_F(SetupTest, WindowsDirectoryThatDoesNotFitFailsEveryRecordCleanly) {
    // 126 characters and the backslash fill the 128-character buffer; one more does not fit.
    for (size_t length : {126u, 127u, 300u}) {
        SCOPED_TRACE(length);
        std::string windows = "C:\\";
        while (windows.size() < length) {
            windows += windows.size() % 60 == 59 ? '\\' : 'W';
        }
        windows.back() = 'W';
        ASSERT_EQ(windows.size(), length);
        ASSERT_TRUE(sim::setMachineFact("windows", windows));
        std::remove((root() + "/screen.log").c_str());

        EXPECT_EQ(run("ok no"), 0);

        std::string log = screenLog();
        if (length == 126) {
            EXPECT_EQ(windowsFiles().size(), 12u);
            EXPECT_EQ(log.find("warning"), std::string::npos);
        } else {
            EXPECT_TRUE(windowsFiles().empty());
            EXPECT_EQ(count(log, "ﾊﾟｽが長すぎます"), 12u);
            EXPECT_EQ(count(log, "warning"), 1u);
            // The dialog shows the bare names it could not place.
            EXPECT_NE(log.find("control 1007 shows vextpage.hlp\n"), std::string::npos);
        }
        EXPECT_NE(log.find("pressed No"), std::string::npos);
    }
}

TEST_F(SetupTest, ProgramPathFitsItsBufferUpTo127Characters) {
    // The medium lies in a directory whose name pads the program's path to the length wanted.
    for (size_t length : {127u, 128u, 150u}) {
        SCOPED_TRACE(length);
        const std::string name = "S.EXE";
        const std::string padding(length - std::strlen("D:\\") - 1 - name.size(), 'M');
        const std::string program = "D:\\" + padding + "\\" + name;
        ASSERT_EQ(program.size(), length);
        fs::remove_all(root() + "/drive_d/" + padding);
        fs::copy(mediumFile(""), root() + "/drive_d/" + padding);
        ASSERT_TRUE(sim::setMachineFact("program", program));
        fs::remove_all(sim::hostPath("C:\\WINNT"));
        std::remove((root() + "/screen.log").c_str());

        EXPECT_EQ(run("ok no"), 0);

        if (length == 127) {
            EXPECT_EQ(windowsFiles().size(), 12u);
            EXPECT_EQ(screenLog().find("warning"), std::string::npos) << screenLog();
        } else {
            EXPECT_TRUE(windowsFiles().empty());
            EXPECT_EQ(count(screenLog(), "ﾊﾟｽが長すぎます"), 12u);
        }
    }
}

// Yes enables the shutdown privilege before it asks for the restart, which the system refuses
// without it; a user who does not hold the privilege is asked all the same and refused.
TEST_F(SetupTest, YesEnablesTheShutdownPrivilegeThenRequestsTheRestartOnce) {
    const struct {
        const char* shutdown;  // machine fact; empty: held
        const char* log;
    } cases[] = {
        {"",
         "shutdown privilege enabled (SeShutdownPrivilege)\n"
         "restart requested (EWX_REBOOT)\n"},
        {"denied",
         "shutdown privilege not enabled: the user does not hold SeShutdownPrivilege\n"
         "restart refused (EWX_REBOOT): the shutdown privilege is not enabled\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shutdown);
        sim::dropShutdownPrivilegeForTesting();
        fs::remove(root() + "/restart.log");
        ASSERT_TRUE(sim::setMachineFact("shutdown", c.shutdown));
        EXPECT_EQ(run("ok yes"), 0);
        EXPECT_EQ(readFile(root() + "/restart.log"), c.log);
        EXPECT_EQ(windowsFiles().size(), 12u);
    }
}

// The simulated system itself: a restart asked for before the privilege is enabled is refused,
// as ExitWindowsEx refuses it.
TEST_F(SetupTest, TheSystemRefusesARestartWithoutTheShutdownPrivilege) {
    sim::dropShutdownPrivilegeForTesting();
    EXPECT_FALSE(platform::requestRestart());
    EXPECT_TRUE(platform::enableShutdownPrivilege());
    EXPECT_TRUE(platform::requestRestart());
    EXPECT_EQ(readFile(root() + "/restart.log"),
              "restart refused (EWX_REBOOT): the shutdown privilege is not enabled\n"
              "shutdown privilege enabled (SeShutdownPrivilege)\n"
              "restart requested (EWX_REBOOT)\n");
}

TEST_F(SetupTest, RunsFromAMediumWhosePathHasCapitals) {
    // The program's own path as the system gives it; setup lower-cases it and still finds files.
    ASSERT_TRUE(sim::setMachineFact("program", "D:\\Setup\\VextSetup.Exe"));
    ASSERT_TRUE(sim::setMachineFact("windows", "C:\\WinNT"));
    EXPECT_EQ(run("ok no"), 0);
    EXPECT_EQ(windowsFiles().size(), 12u);
}

TEST_F(SetupTest, LowerCasingLeavesDoubleByteCharactersAlone) {
    const struct {
        const char* codepage;
        std::string path;
        std::string lowered;
    } cases[] = {
        {"none", "D:\\SETUP\\VEXTLINK.DL_", "d:\\setup\\vextlink.dl_"},
        {"none", "C:\\WinNT\\Help\\", "c:\\winnt\\help\\"},
        // "セ" is 83 5A in Shift-JIS: its second byte is no 'Z'.
        {"932", "D:\\\x83\x5A\\A.DL_", "d:\\\x83\x5A\\a.dl_"},
        {"932", "D:\\\xE0\x41Z", "d:\\\xE0\x41z"},
        {"932", "D:\\A\x83", "d:\\a\x83"},  // a lead byte at the end stays
        {"none", "D:\\\x83\x5A", "d:\\\x83z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(
            sim::setMachineFact("codepage", c.codepage == std::string("none") ? "" : "932"));
        std::string path = c.path;
        setup::lowerCasePath(path.data());
        EXPECT_EQ(path, c.lowered);
    }
}

}  // namespace
}  // namespace vext::test

namespace vext::test {
namespace {

// "ソ" is 83 5C in Shift-JIS: its second byte is a backslash, which is no separator.
const std::string kSo = "\x83\x5C";

TEST_F(SetupTest, DirectoryIsCutAtTheLastBackslashOutsideDoubleByteCharacters) {
    const struct {
        const char* codepage;
        std::string path;
        std::string directory;  // empty: no backslash
    } cases[] = {
        {"932", "D:\\SETUP\\" + kSo + ".EXE", "D:\\SETUP\\"},
        {"932", "D:\\" + kSo + "\\S.EXE", "D:\\" + kSo + "\\"},
        {"932", "D:\\" + kSo + kSo, "D:\\"},
        {"932", "D:\\A\\B\\", "D:\\A\\B\\"},
        {"932", "S" + kSo + ".EXE", ""},
        {"932", "D:\\A\x83", "D:\\"},  // a lead byte at the end stays a lead byte
        // Without double-byte characters every 0x5C is a backslash.
        {"none", "D:\\SETUP\\" + kSo + ".EXE", "D:\\SETUP\\\x83\\"},
        {"none", "SETUP.EXE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(
            sim::setMachineFact("codepage", c.codepage == std::string("none") ? "" : "932"));
        std::string path = c.path;
        EXPECT_EQ(setup::cutAfterLastBackslash(path.data()), !c.directory.empty());
        EXPECT_EQ(std::string(path.c_str()), c.directory);
    }
}

TEST_F(SetupTest, PathMappingKeepsDoubleByteCharactersWhole) {
    const std::string d = root() + "/drive_d/";
    const struct {
        const char* codepage;
        std::string windows;
        std::string host;
    } cases[] = {
        {"932", "D:\\" + kSo + "\\A.DL_", d + kSo + "/A.DL_"},
        {"932", "D:\\" + kSo, d + kSo},
        {"932", "D:\\X" + kSo + "Y\\" + kSo + kSo, d + "X" + kSo + "Y/" + kSo + kSo},
        {"none", "D:\\" + kSo + "\\A.DL_", d + "\x83/A.DL_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        ASSERT_TRUE(
            sim::setMachineFact("codepage", c.codepage == std::string("none") ? "" : "932"));
        EXPECT_EQ(sim::hostPath(c.windows), c.host);
    }
}

// A program whose name and directory hold a character with a 0x5C second byte still finds its
// medium beside itself.
TEST_F(SetupTest, RunsFromAProgramNamedWithADoubleByteBackslash) {
    ASSERT_TRUE(sim::setMachineFact("codepage", "932"));
    const std::string medium = root() + "/drive_d/" + kSo + "SETUP";
    fs::copy(mediumFile(""), medium);
    ASSERT_TRUE(sim::setMachineFact("program", "D:\\" + kSo + "SETUP\\" + kSo + ".EXE"));

    EXPECT_EQ(run("ok no"), 0);

    EXPECT_EQ(windowsFiles().size(), 12u);
    for (const setup::CopyRecord& record : kCopyTable) {
        EXPECT_TRUE(installed(record) == contentsOf(record)) << record.targetName;
    }
    EXPECT_EQ(screenLog().find("warning"), std::string::npos);
}

// A header that claims far more than the data gives, and more than the memory that setup may
// use: the source is damaged, and setup goes on to the end.
TEST_F(SetupTest, LengthBeyondTheMemoryIsADamagedSource) {
#ifdef VEXT_ADDRESS_SANITIZER
    GTEST_SKIP() << "a limit on the address space leaves the sanitizer no room";
#else
    constexpr uint32_t kData = 32u << 20;
    std::string aux = "SZDD\x88\xf0\x27\x33" + std::string("A\0\0\0\0\0", 6);
    while (aux.size() < kData) {
        aux += "\xff" + binarySample(8, static_cast<uint32_t>(aux.size()));  // eight literals
    }
    // As much as the data could give at most, nine times what it gives.
    const auto claimed = static_cast<uint32_t>(9 * (aux.size() - 14));
    for (int i = 0; i < 4; ++i) {
        aux[10 + i] = static_cast<char>(claimed >> (8 * i));
    }
    writeFile(mediumFile("vextaux.dl_"), aux);
    aux.clear();
    aux.shrink_to_fit();

    auto runWithLittleMemory = [this] {
        // Room for setup and a few copies of the data, not for the length claimed.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 8 * kData;
        const rlimit memory{limit, limit};
        setrlimit(RLIMIT_AS, &memory);
        std::exit(run("ok no"));
    };
    EXPECT_EXIT(runWithLittleMemory(), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(installed(kCopyTable[7]), "<missing>");
    EXPECT_EQ(windowsFiles().size(), 11u);
    EXPECT_NE(screenLog().find("\\nsystem32\\vextaux.dll (vextaux.dl_: ｺﾋﾟｰ元を展開できません)\""),
              std::string::npos)
        << screenLog();
#endif
}

}  // namespace
}  // namespace vext::test
