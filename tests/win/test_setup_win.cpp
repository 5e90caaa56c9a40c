// Setup's file expansion and its own path on the real Win32 platform, with a Japanese system code
// page (932, set by the test's locale): LZ32 behind our check of the source, a target and a
// program named with "ソ" (83 5C, whose second byte is a backslash), and a program path that just
// fits setup's 128-character buffer.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/lz_expand.h"
#include "platform/system_facts.h"
#include "setup/setup_run.h"
#include "tests/win/wintest.h"

namespace {

using vext::platform::expandFile;
using vext::platform::ExpandResult;

constexpr const char* kChildSwitch = "--program-directory-child";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The second process: setup's view of its own file, written to the file named on the command
// line as "1 DIRECTORY" or "0".
struct ProgramDirectoryChild {
    ProgramDirectoryChild() {
        const char* line = GetCommandLineA();
        const char* at = std::strstr(line, kChildSwitch);
        if (at == nullptr) {
            return;
        }
        char path[vext::setup::kDirectoryBufferSize];
        std::string answer = "0";
        if (vext::platform::programFileName(path, sizeof path) &&
            vext::setup::cutAfterLastBackslash(path)) {
            answer = std::string("1 ") + path;
        }
        writeFile(at + std::strlen(kChildSwitch) + 1, answer);
        ExitProcess(0);
    }
} gProgramDirectoryChild;

// A fresh directory under the temporary directory; its path ends in a backslash.
std::string scratchDirectory() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "vext-setup-win\\";
    std::string command = "cmd /c rd /s /q \"" + dir + "\" 2>nul";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// "ソ" in the system's code page.
std::string so() {
    char buf[8] = {};
    WideCharToMultiByte(CP_ACP, 0, L"\x30BD", 1, buf, sizeof buf, nullptr, nullptr);
    return buf;
}

// Runs this program copied to path; what the copy reports of its own directory.
std::string programDirectoryFrom(const std::string& path) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (!CopyFileA(self, path.c_str(), FALSE)) {
        return "<not copied>";
    }
    const std::string out = path + ".txt";
    std::string command = "\"" + path + "\" " + kChildSwitch + " " + out;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        return "<not started>";
    }
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return readFile(out);
}

const char kMagic[] = "SZDD\x88\xF0\x27\x33";

// A compressed file: the header with the length given, then the stream.
std::string szdd(uint32_t length, const std::string& stream) {
    std::string data(kMagic, 8);
    data += "A";
    data += '\0';
    for (int i = 0; i < 4; ++i) {
        data += static_cast<char>(length >> (8 * i));
    }
    return data + stream;
}

// Groups of eight literals.
std::string literals(const std::string& text) {
    std::string stream;
    for (size_t i = 0; i < text.size(); i += 8) {
        stream += '\xFF' + text.substr(i, 8);
    }
    return stream;
}

}  // namespace

TEST(SetupWin, SystemCodePageIsJapanese) {
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(so(), std::string("\x83\x5C"));
}

// The length of the header is the file's; data beyond the group that reaches it is damage, and
// a damaged source leaves the earlier file as it was.
TEST(SetupWin, ExpandsOnlySoundSources) {
    const std::string dir = scratchDirectory();
    const std::string text = "the TV-out driver, thirty-two by";  // 32 bytes
    const struct {
        const char* what;
        std::string source;
        ExpandResult result;
        std::string installed;
    } cases[] = {
        {"sound", szdd(32, literals(text)), ExpandResult::Done, text},
        {"the last group filled up", szdd(30, literals(text)), ExpandResult::Done,
         text.substr(0, 30)},
        {"the length half the data", szdd(16, literals(text)), ExpandResult::SourceCorrupt,
         "earlier"},
        {"the length beyond the data", szdd(40, literals(text)), ExpandResult::SourceCorrupt,
         "earlier"},
        {"a plain file", "MZ plain", ExpandResult::Done, "MZ plain"},
        {"an empty file", "", ExpandResult::Done, ""},
    };
    for (const auto& c : cases) {
        const std::string source = dir + "source.dl_";
        const std::string target = dir + "target.dll";
        writeFile(source, c.source);
        writeFile(target, "earlier");
        if (!EXPECT_TRUE(expandFile(source.c_str(), target.c_str()) == c.result) ||
            !EXPECT_EQ(readFile(target), c.installed)) {
            std::printf("  (%s)\n", c.what);
        }
    }
    // Nothing but the two files: no temporary file is left behind.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*.*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(files, 2);
}

// The temporary file goes beside the target, whose name holds "ソ".
TEST(SetupWin, ExpandsToATargetNamedWithADoubleByteBackslash) {
    const std::string dir = scratchDirectory();
    const std::string source = dir + "a.dl_";
    const std::string target = dir + "a" + so() + ".dll";
    writeFile(source, szdd(8, literals("abcdefgh")));
    EXPECT_TRUE(expandFile(source.c_str(), target.c_str()) == ExpandResult::Done);
    EXPECT_EQ(readFile(target), std::string("abcdefgh"));
}

TEST(SetupWin, DirectoryIsCutAtTheLastBackslashOutsideDoubleByteCharacters) {
    const std::string s = so();
    const struct {
        std::string path;
        std::string directory;
    } cases[] = {
        {"D:\\SETUP\\" + s + ".EXE", "D:\\SETUP\\"},
        {"D:\\" + s + "\\S.EXE", "D:\\" + s + "\\"},
        {"D:\\" + s + s, "D:\\"},
        {"S" + s + ".EXE", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        vext::setup::cutAfterLastBackslash(path.data());
        EXPECT_EQ(std::string(path.c_str()), c.directory);
    }
}

// Setup's own path as the system gives it: 127 characters fit the 128-character buffer with the
// terminating zero, 128 do not; a name holding "ソ" is cut at the backslash before it.
TEST(SetupWin, ProgramDirectory) {
    const std::string dir = scratchDirectory();
    const std::string name = "s.exe";
    for (size_t length : {127u, 128u}) {
        const std::string padded = dir + std::string(length - dir.size() - 1 - name.size(), 'm');
        ASSERT_TRUE(CreateDirectoryA(padded.c_str(), nullptr));
        const std::string program = padded + "\\" + name;
        ASSERT_EQ(program.size(), length);
        EXPECT_EQ(programDirectoryFrom(program), length == 127 ? "1 " + padded + "\\" : "0");
    }
    const std::string named = dir + "setup" + so() + ".exe";
    EXPECT_EQ(programDirectoryFrom(named), "1 " + dir);
}
