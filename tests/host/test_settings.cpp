/*
 * duvuzGetTVOutStatus fills a record from values under kRoot and its per-resolution subkeys, using
 * defaults where values are missing. duvuzSetTVOutStatus writes each field back as decimal text.
 * The fixture's helpers write and read raw registry values directly, so the tests check both the
 * names and layout in the registry and the way the driver parses stored text. Each test starts
 * from the fixture's simulated root, where no settings key exists yet. ValueNames adds a simulated
 * board and shared block, so that a stored value's effect on programming the encoder can be seen.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/registry.h"
#include "platform/sim/board/control.h"
#include "tests/host/sim_root_fixture.h"

namespace vext {
namespace {

using platform::RegKey;
using platform::RegRoot;

// Resolution subkeys such as "\\800x600", and their OverScan and UnderScan children, are appended
// to this root.
const std::string kRoot = "Software\\3Vav Interactive\\Dudezi2\\TVOut";

class SettingsStore : public test::SimRootTest {
  protected:
    static void store(const std::string& subkey, const char* name, const std::string& text) {
        RegKey key = RegKey::create(RegRoot::LocalMachine, (kRoot + subkey).c_str());
        ASSERT_TRUE(key);
        // The size counts the terminator, as the driver would store it.
        ASSERT_TRUE(key.setString(name, text.c_str(), static_cast<uint32_t>(text.size() + 1)));
    }
    // The raw bytes of a stored value, or an empty string when there is none.
    static std::string stored(const std::string& subkey, const char* name,
                              uint32_t* type = nullptr) {
        RegKey key = RegKey::open(RegRoot::LocalMachine, (kRoot + subkey).c_str());
        char buf[256];
        uint32_t size = sizeof buf;
        if (!key || !key.query(name, buf, &size, type)) {
            return {};
        }
        // size bytes are returned, trailing NULs included, so callers compare through c_str() when
        // they want only the text.
        return std::string(buf, size);
    }
    static TVOutStatus get(uint16_t resolution) {
        TVOutStatus s;
        // The 0xEE fill shows any byte that the driver leaves untouched.
        std::memset(&s, 0xEE, sizeof s);
        s.resolution = resolution;
        duvuzGetTVOutStatus(&s);
        return s;
    }
};

TEST_F(SettingsStore, EmptyRegistryGivesDefaults) {
    TVOutStatus s = get(7);
    EXPECT_EQ(s.resolution, 7);
    EXPECT_EQ(s.enable, 0);
    EXPECT_EQ(s.outputDevice, 3);
    EXPECT_EQ(s.dotCrawl, 0);
    EXPECT_EQ(s.flickerFilter, 0);
    EXPECT_EQ(s.tvOnly, 0);
    EXPECT_EQ(s.underscan, 0);
    EXPECT_EQ(s.contrast, 3);
    EXPECT_EQ(s.brightness, 127);
    EXPECT_EQ(s.position[0].horizontal, 32);
    EXPECT_EQ(s.position[0].vertical, 0);
    EXPECT_EQ(s.position[1].horizontal, 48);
    EXPECT_EQ(s.position[1].vertical, 2);
    for (uint8_t b : s.reserved) {
        EXPECT_EQ(b, 0xEE);  // the driver never touches the reserved bytes
    }
}

// Code 12 has no timing entry, so each of its positions is kNoTimingDefaultPosition. 0x88 gives
// code 8's positions, because the 0x80 flag is masked off for the lookup.
TEST_F(SettingsStore, PositionDefaultsFollowTheTimingTable) {
    struct Case {
        uint16_t code;
        uint16_t overH, overV, underH, underV;
    } cases[] = {
        {3, 27, 0, 46, 3},
        {6, 52, 2, 70, 8},
        {8, 36, 0, 62, 2},
        {12, kNoTimingDefaultPosition, kNoTimingDefaultPosition, kNoTimingDefaultPosition,
         kNoTimingDefaultPosition},
        {0x88, 36, 0, 62, 2},  // flag masked off for the timing lookup
    };
    for (const Case& c : cases) {
        TVOutStatus s = get(c.code);
        EXPECT_EQ(s.position[0].horizontal, c.overH) << c.code;
        EXPECT_EQ(s.position[0].vertical, c.overV) << c.code;
        EXPECT_EQ(s.position[1].horizontal, c.underH) << c.code;
        EXPECT_EQ(s.position[1].vertical, c.underV) << c.code;
    }
}

// Each value is stored as REG_SZ of exactly 50 bytes: the text followed by NULs, so "1" is padded
// with 49 and "65535" with 45. Code 8 stores under "\\800x600". Brightness 65535 tests the top of
// the uint16 range.
TEST_F(SettingsStore, RoundTripStoresFiftyBytesOfDecimalText) {
    TVOutStatus in{};
    in.resolution = 8;
    in.enable = 1;
    in.outputDevice = 2;
    in.dotCrawl = 1;
    in.flickerFilter = 1;
    in.tvOnly = 1;
    in.underscan = 1;
    in.contrast = 5;
    in.brightness = 65535;
    in.position[0] = {40, 4};
    in.position[1] = {60, 7};
    duvuzSetTVOutStatus(&in);

    uint32_t type = 0;
    std::string underscan = stored("\\800x600", "DIZA2_TVOUT_UNDERSCAN", &type);
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_EQ(underscan, std::string("1") + std::string(49, '\0'));
    EXPECT_EQ(stored("", "DIZA2_TVOUT_BRIGHTNESS"), std::string("65535") + std::string(45, '\0'));
    EXPECT_EQ(stored("\\800x600\\OverScan", "DIZA2_TVOUT_HORIZONTAL").c_str(), std::string("40"));
    EXPECT_EQ(stored("\\800x600\\OverScan", "DIZA2_TVOUT_VERTICAL").c_str(), std::string("4"));
    EXPECT_EQ(stored("\\800x600\\UnderScan", "DIZA2_TVOUT_HORIZONTAL").c_str(), std::string("60"));
    EXPECT_EQ(stored("\\800x600\\UnderScan", "DIZA2_TVOUT_VERTICAL").c_str(), std::string("7"));

    TVOutStatus out = get(8);
    in.resolution = 8;
    // The reserved bytes of out keep get's 0xEE fill, so they are copied over before the whole
    // records are compared.
    std::memcpy(out.reserved, in.reserved, sizeof in.reserved);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

// With the 0x80 flag set, get ignores every stored value and returns the defaults. Reading plain
// code 7 afterwards still finds brightness 200, which proves the store holds the values.
TEST_F(SettingsStore, DefaultsOnlyFlagIgnoresTheRegistry) {
    store("", "DIZA2_TVOUT_BRIGHTNESS", "200");
    store("", "DIZA2_TVOUT", "1");
    store("\\640x480", "DIZA2_TVOUT_UNDERSCAN", "1");
    store("\\640x480\\OverScan", "DIZA2_TVOUT_HORIZONTAL", "99");
    TVOutStatus s = get(0x87);
    EXPECT_EQ(s.resolution, 0x87);
    EXPECT_EQ(s.brightness, 127);
    EXPECT_EQ(s.enable, 0);
    EXPECT_EQ(s.underscan, 0);
    EXPECT_EQ(s.position[0].horizontal, 32);
    EXPECT_EQ(get(7).brightness, 200);
}

// Code 16 has no named subkey, so its values go under "\\Unknown" and are read back from there.
TEST_F(SettingsStore, UnnamedResolutionStoresUnderUnknown) {
    TVOutStatus in{};
    in.resolution = 16;
    in.underscan = 1;
    in.position[1] = {5, 6};
    duvuzSetTVOutStatus(&in);
    EXPECT_EQ(stored("\\Unknown", "DIZA2_TVOUT_UNDERSCAN").c_str(), std::string("1"));
    EXPECT_EQ(stored("\\Unknown\\UnderScan", "DIZA2_TVOUT_VERTICAL").c_str(), std::string("6"));
    TVOutStatus out = get(16);
    EXPECT_EQ(out.underscan, 1);
    EXPECT_EQ(out.position[1].horizontal, 5);
}

// Leading whitespace and one '+' are skipped, and parsing stops at the first non-digit; text with
// no digits gives 0, and a sign followed by a space gives 0. Only the low 16 bits are kept: -1
// gives 65535, 65536 gives 0, 70000 - 65536 = 4464, and 99999999999 mod 65536 = 59391.
TEST_F(SettingsStore, StoredTextIsParsedAsTheDriverDoes) {
    struct Case {
        std::string text;
        uint16_t brightness;
    } cases[] = {
        {"300", 300},    {"abc", 0},    {"", 0},       {"  42", 42},
        {"\t+17x", 17},  {"12abc", 12}, {"-1", 65535}, {"65536", 0},
        {"70000", 4464}, {"007", 7},    {"- 5", 0},    {"99999999999", 59391},
    };
    for (const Case& c : cases) {
        store("", "DIZA2_TVOUT_BRIGHTNESS", c.text);
        EXPECT_EQ(get(7).brightness, c.brightness) << '"' << c.text << '"';
    }
}

TEST_F(SettingsStore, DataLongerThanFiftyBytesGivesTheDefault) {
    // 49 digits plus the NUL make the 50 bytes allowed; the result is whatever parseSettingText
    // gives, cut to 16 bits.
    store("", "DIZA2_TVOUT_CONTRAST", std::string(49, '7'));  // 50 bytes with the NUL
    EXPECT_EQ(get(7).contrast,
              static_cast<uint16_t>(parseSettingText(std::string(49, '7').c_str(), 49)));
    store("", "DIZA2_TVOUT_CONTRAST", std::string(50, '7'));  // 51 bytes
    // At 51 bytes the value is rejected and the default contrast 3 is used.
    EXPECT_EQ(get(7).contrast, 3);
}

TEST_F(SettingsStore, DataWithoutNulEndsAtItsLength) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, kRoot.c_str());
    // Only the two bytes given are stored, so the text read is "12".
    ASSERT_TRUE(key.setString("DIZA2_TVOUT_BRIGHTNESS", "12345", 2));
    EXPECT_EQ(get(7).brightness, 12);
    // The type plays no part: a REG_DWORD's bytes are read as text too.
    ASSERT_TRUE(key.setDword("DIZA2_TVOUT_CONTRAST", 0x3531));  // '1', '5', NUL, NUL
    // Stored little-endian, 0x3531 gives the bytes '1', '5', NUL, NUL, which parse as 15.
    EXPECT_EQ(get(7).contrast, 15);
    ASSERT_TRUE(key.setDword("DIZA2_TVOUT_CONTRAST", 9));  // a tab and NULs: no digits
    // The bytes are a tab and three NULs. The tab is skipped as whitespace, no digit follows, and
    // the result is 0.
    EXPECT_EQ(get(7).contrast, 0);
}

TEST_F(SettingsStore, MinusOneIsWrittenBackAs65535) {
    store("", "DIZA2_TVOUT_BRIGHTNESS", "-1");
    TVOutStatus s = get(7);
    duvuzSetTVOutStatus(&s);
    // -1 is parsed to 65535 and written back as that number, not as the original text.
    EXPECT_EQ(stored("", "DIZA2_TVOUT_BRIGHTNESS").c_str(), std::string("65535"));
}

// Unlike the record's uint16 fields, the full int value comes back, so "-1" stays -1. A missing
// name, a missing subkey, and resolution 0x80 with its flag set each give the default passed in.
TEST_F(SettingsStore, ReadSettingReturnsTheWholeValue) {
    store("", "DIZA2_TVOUT", "-1");
    EXPECT_EQ(readTVOutSetting(7, nullptr, "DIZA2_TVOUT", 0), -1);
    EXPECT_EQ(readTVOutSetting(7, nullptr, "DIZA2_TVOUT_MISSING", 1234), 1234);
    EXPECT_EQ(readTVOutSetting(7, "NoSuchKey", "DIZA2_TVOUT", 55), 55);
    EXPECT_EQ(readTVOutSetting(0x80, nullptr, "DIZA2_TVOUT", 77), 77);
}

TEST_F(SettingsStore, NullRecordTouchesNothing) {
    EXPECT_EQ(duvuzGetTVOutStatus(nullptr), 0);
    EXPECT_EQ(duvuzSetTVOutStatus(nullptr), 0);
    // No settings key was created, so the null record wrote nothing to the store.
    EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software"));
}

// ---- the names under which an installation keeps the settings ----

// Every value the driver reads, under the key and the literal name that an existing installation,
// a panel of another version or a hand edit uses. field is the value's byte offset in the record.
constexpr size_t kNoField = sizeof(TVOutStatus);
struct NamedValue {
    const char* subkey;
    const char* name;
    size_t field;
};
// The resolution used with this table is code 7, so its per-resolution values sit under
// "\\640x480".
const NamedValue kNamedValues[] = {
    {"", "DIZA2_TVOUT", offsetof(TVOutStatus, enable)},
    {"", "DIZA2_TVOUT_OUTDEV", offsetof(TVOutStatus, outputDevice)},
    {"", "DIZA2_TVOUT_DOTCRAWL", offsetof(TVOutStatus, dotCrawl)},
    {"", "DIZA2_TVOUT_FILTER", offsetof(TVOutStatus, flickerFilter)},
    {"", "DIZA2_TVOUT_TVONLY", offsetof(TVOutStatus, tvOnly)},
    {"", "DIZA2_TVOUT_CONTRAST", offsetof(TVOutStatus, contrast)},
    {"", "DIZA2_TVOUT_BRIGHTNESS", offsetof(TVOutStatus, brightness)},
    {"\\640x480", "DIZA2_TVOUT_UNDERSCAN", offsetof(TVOutStatus, underscan)},
    {"\\640x480\\OverScan", "DIZA2_TVOUT_HORIZONTAL",
     offsetof(TVOutStatus, position[0].horizontal)},
    {"\\640x480\\OverScan", "DIZA2_TVOUT_VERTICAL", offsetof(TVOutStatus, position[0].vertical)},
    {"\\640x480\\UnderScan", "DIZA2_TVOUT_HORIZONTAL",
     offsetof(TVOutStatus, position[1].horizontal)},
    {"\\640x480\\UnderScan", "DIZA2_TVOUT_VERTICAL", offsetof(TVOutStatus, position[1].vertical)},
    // Not a record field: it keeps the encoder from being written.
    {"", "DIZA2_TVOUT_IGNORE_CH7003", kNoField},
};

// memcpy avoids aliasing and alignment trouble when reading a uint16 at a byte offset. Every field
// listed here is read as 16 bits.
uint16_t fieldAt(const TVOutStatus& s, size_t field) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&s) + field, sizeof v);
    return v;
}
void setFieldAt(TVOutStatus& s, size_t field, uint16_t v) {
    std::memcpy(reinterpret_cast<char*>(&s) + field, &v, sizeof v);
}

// The store with a board and a live 640x480 mode behind it, for the switch that the encoder
// programming reads.
class ValueNames : public SettingsStore {
  protected:
    // A fresh shared block is set up over simulated board 0, with its register base at the board's
    // window. The live status for code 7 is read from the store and enabled, so that
    // programTVEncoder has an enabled mode to program.
    void SetUp() override {
        SettingsStore::SetUp();
        resetSharedBlockForTesting();
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
        createSharedBlock();
        ASSERT_NE(sharedBlock(), nullptr);
        sharedBlock()->regBase = sim::kBoardWindowAddress[0];
        claimRegisterWindows();  // as the host's mode set does
        TVOutStatus& live = sharedBlock()->status;
        live.resolution = 7;
        duvuzGetTVOutStatus(&live);
        live.enable = 1;
    }
    void TearDown() override {
        resetSharedBlockForTesting();
        SettingsStore::TearDown();
    }
    // Clears board 0's log, programs the encoder, and reports whether any transaction reached the
    // board.
    static bool encoderWritten() {
        EXPECT_TRUE(sim::clearBoardLog(0));
        programTVEncoder();
        sim::BoardSnapshot b;
        EXPECT_TRUE(sim::readBoard(0, &b));
        return !b.transactions.empty();
    }
};

// Values 1000 and up are stored one at a time and accumulate. After each store, every field must
// equal the expected record, so each name changes only its own field. The encoder is written for
// every entry but the switch. The switch is last in the table, so all earlier entries are checked
// without it.
TEST_F(ValueNames, ValueStoredByHandChangesExactlyItsField) {
    TVOutStatus expected = get(7);
    uint16_t value = 1000;
    for (const NamedValue& v : kNamedValues) {
        SCOPED_TRACE(std::string(v.subkey) + " " + v.name);
        store(v.subkey, v.name, std::to_string(value));
        if (v.field != kNoField) {
            setFieldAt(expected, v.field, value);
        }
        TVOutStatus s = get(7);
        for (const NamedValue& f : kNamedValues) {
            if (f.field != kNoField) {
                EXPECT_EQ(fieldAt(s, f.field), fieldAt(expected, f.field)) << "field of " << f.name;
            }
        }
        EXPECT_EQ(encoderWritten(), v.field != kNoField);
        ++value;
    }
}

// Each field gets a distinct value starting at 2000, in table order, and must come back as that
// decimal text under its own subkey and name.
TEST_F(ValueNames, SetStoresEachFieldUnderItsName) {
    TVOutStatus r{};
    r.resolution = 7;
    uint16_t value = 2000;
    for (const NamedValue& v : kNamedValues) {
        if (v.field != kNoField) {
            setFieldAt(r, v.field, value++);
        }
    }
    duvuzSetTVOutStatus(&r);
    for (const NamedValue& v : kNamedValues) {
        SCOPED_TRACE(std::string(v.subkey) + " " + v.name);
        const std::string text = stored(v.subkey, v.name).c_str();
        if (v.field == kNoField) {
            // The switch is not a record field, so set never writes it, and the read finds
            // nothing.
            EXPECT_EQ(text, "");  // the panel never stores the switch
        } else {
            EXPECT_EQ(text, std::to_string(fieldAt(r, v.field)));
        }
    }
}

}  // namespace
}  // namespace vext
