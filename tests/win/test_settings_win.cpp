// The settings store against the real Win32 registry, and through the DLL's decorated exports.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "driver/settings.h"
#include "tests/win/export_call.h"
#include "tests/win/wintest.h"

namespace {

using vext::TVOutStatus;

// In the win32 build this is the 64-bit prefix's Wow6432Node view, for the DLL and the test alike.
const char* const kRoot = "Software\\3Vav Interactive\\Dudezi2\\TVOut";

// Each test starts and ends without the TV-out key.
struct CleanKey {
    // The tree is deleted both here and in the destructor, so a test leaves no TV-out key behind
    // however it ends, even after an ASSERT returns early.
    CleanKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot); }
    ~CleanKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot); }
};

// Writes a REG_SZ value directly under kRoot, creating the key if needed; the size counts the
// terminating NUL, so "abc" is stored as 4 bytes. Returns false if the key or the value cannot be
// written.
bool store(const char* name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRoot, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Raw data of a value as the registry returns it; empty when missing.
std::string stored(const std::string& subkey, const char* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    std::string path = std::string(kRoot) + subkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    // Values over 256 bytes fail the query, and the function then returns an empty string.
    char buf[256];
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    // The string keeps the size the registry reports, NULs included, so padding stays visible;
    // c_str() comparisons stop at the first NUL.
    return rc == ERROR_SUCCESS ? std::string(buf, size) : std::string();
}

TVOutStatus get(uint16_t resolution) {
    // Only the resolution is set before the call; it selects which per-resolution subkeys are
    // read.
    TVOutStatus s{};
    s.resolution = resolution;
    duvuzGetTVOutStatus(&s);
    return s;
}

}  // namespace

TEST(Win32Store, RecordRoundTripStoresFiftyByteDecimalText) {
    CleanKey clean;
    TVOutStatus in{};
    in.resolution = 8;
    in.enable = 1;
    in.outputDevice = 1;
    in.flickerFilter = 1;
    in.underscan = 1;
    in.contrast = 4;
    in.brightness = 200;
    in.position[0] = {30, 1};
    in.position[1] = {64, 3};
    duvuzSetTVOutStatus(&in);

    TVOutStatus out = get(8);
    // Only the bytes before the reserved field must round-trip.
    EXPECT_EQ(std::memcmp(&in, &out, offsetof(TVOutStatus, reserved)), 0);

    DWORD type = 0;
    std::string data = stored("\\800x600", "DIZA2_TVOUT_UNDERSCAN", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Each value is written as a fixed 50-byte record: the decimal text, then NUL padding.
    EXPECT_EQ(data.size(), 50u);
    EXPECT_TRUE(data == std::string("1") + std::string(49, '\0'));
    EXPECT_STREQ(stored("\\800x600\\UnderScan", "DIZA2_TVOUT_HORIZONTAL").c_str(), "64");
    EXPECT_EQ(stored("", "DIZA2_TVOUT_BRIGHTNESS").size(), 50u);
}

TEST(Win32Store, ReadFallsBackAsTheStoreDefines) {
    CleanKey clean;
    EXPECT_EQ(get(7).brightness, 127);  // missing value: its default
    ASSERT_TRUE(store("DIZA2_TVOUT_BRIGHTNESS", "abc"));
    EXPECT_EQ(get(7).brightness, 0);                                     // text without digits
    // Fifty digits plus the NUL make 51 bytes, one more than a record holds, so the read gives the
    // default 127.
    ASSERT_TRUE(store("DIZA2_TVOUT_BRIGHTNESS", std::string(50, '1')));  // 51 bytes with the NUL
    EXPECT_EQ(get(7).brightness, 127);
    ASSERT_TRUE(store("DIZA2_TVOUT_BRIGHTNESS", "300"));
    // 300 is read back as stored, with no clamp to 255.
    EXPECT_EQ(get(7).brightness, 300);
    // Resolution 0x87 still reads the default 127, although the root value now holds 300.
    EXPECT_EQ(get(0x87).brightness, 127);
}

TEST(Win32Store, MinusOneIsWrittenBackAs65535) {
    CleanKey clean;
    ASSERT_TRUE(store("DIZA2_TVOUT_CONTRAST", "-1"));
    TVOutStatus s = get(7);
    // "-1" lands in the field as 65535, and the write below stores that number rather than "-1".
    EXPECT_EQ(s.contrast, 65535);
    duvuzSetTVOutStatus(&s);
    EXPECT_STREQ(stored("", "DIZA2_TVOUT_CONTRAST").c_str(), "65535");
}

TEST(Win32Store, DecoratedExportsOfTheDllReachTheSameStore) {
    CleanKey clean;
    wintest::ExportedDll dll(VEXTLINK_DLL);
    ASSERT_TRUE(dll.module() != nullptr);
    TVOutStatus s{};
    s.resolution = 3;
    // A return of 0 means the call went through; resolution 3 then reads a default horizontal
    // value of 46 for the second position.
    EXPECT_EQ(dll.call("_duvuzGetTVOutStatus@4", &s), 0u);
    EXPECT_EQ(s.position[1].horizontal, 46);
    s.brightness = 150;
    EXPECT_EQ(dll.call("_duvuzSetTVOutStatus@4", &s), 0u);
    EXPECT_EQ(get(3).brightness, 150);
    // Null status pointers are accepted by both exports, which still return 0.
    EXPECT_EQ(dll.call("_duvuzGetTVOutStatus@4", nullptr), 0u);
    EXPECT_EQ(dll.call("_duvuzSetTVOutStatus@4", nullptr), 0u);
}
