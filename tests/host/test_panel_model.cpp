// The panel's settings model against the simulated registry, through the driver's store.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/settings.h"
#include "panel/tvout_panel.h"
#include "platform/registry.h"
#include "tests/host/sim_root_fixture.h"

namespace vext {
namespace {

using platform::RegKey;
using platform::RegRoot;

class PanelModel : public test::SimRootTest {
  protected:
    // Zero-initialises the record before the driver's get fills it from the store, so any byte the
    // driver leaves alone reads as zero. Only the resolution code is set on the way in.
    static TVOutStatus driverRecord(uint16_t code) {
        TVOutStatus s{};
        s.resolution = code;
        duvuzGetTVOutStatus(&s);
        return s;
    }
    // gtest builds a new fixture for each TEST_F, so every test gets its own panel.
    TVOutPanel panel;
};

// memcmp compares whole structs, padding included. Each expected row lists the code first, then
// the three numbers the panel keeps with it: {7, 640, 480, 16} is the third entry in use.
TEST_F(PanelModel, ConstantsAreThoseOfTheBoard) {
    EXPECT_EQ(panel.resolutionCount, 4);
    const PanelResolution expected[] = {
        {3, 512, 384, 16}, {6, 640, 400, 16}, {7, 640, 480, 16}, {8, 800, 600, 16}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&panel.resolutions[i], &expected[i], sizeof expected[i]), 0) << i;
    }
    // The slots past the four in use, up to MaxPanelResolutions, must be all zero bytes.
    for (int i = 4; i < MaxPanelResolutions; ++i) {
        const PanelResolution zero{};
        EXPECT_EQ(std::memcmp(&panel.resolutions[i], &zero, sizeof zero), 0) << i;
    }
    // The four sliders' limits: maximum, minimum, tick frequency.
    const struct {
        const char* slider;
        // A reference, so the loop below checks the panel's own members and not copies of them.
        const SliderLimits& limits;
        int32_t maximum, minimum, tickFrequency;
    } limits[] = {
        {"contrast", panel.contrastLimits, 7, 0, 1},
        {"brightness", panel.brightnessLimits, 208, 90, 11},
        {"horizontal", panel.horizontalLimits, 255, 0, 16},
        {"vertical", panel.verticalLimits, 255, 0, 16},
    };
    for (const auto& l : limits) {
        EXPECT_EQ(l.limits.maximum, l.maximum) << l.slider;
        EXPECT_EQ(l.limits.minimum, l.minimum) << l.slider;
        EXPECT_EQ(l.limits.tickFrequency, l.tickFrequency) << l.slider;
    }
    EXPECT_STREQ(panel.driverKeyPath,
                 "hardware\\DirectDrawDrivers\\472BEA00-40DF-11D1-A9-DF-00-60-97-C2-ED-B2");
}

// Codes among the four in use give their slot: 7 sits third, so it gives 2. Code 0 gives -1
// although the zeroed unused slots hold 0, which shows that only the first resolutionCount entries
// are searched. Codes 12 and 0x87 are not in the table, and a negative code never matches.
TEST_F(PanelModel, IndexOfResolutionSearchesTheEntriesInUseOnly) {
    const struct {
        int32_t code;
        int32_t index;
    } cases[] = {{7, 2}, {3, 0}, {8, 3}, {6, 1}, {12, -1}, {0x87, -1}, {0, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(panel.IndexOfResolution(c.code), c.index) << c.code;
    }
}

TEST_F(PanelModel, ReadSettingsOfAnUnknownCodeLeavesTheRecordZero) {
    TVOutStatus record;
    // The 0xEE fill would show any byte that a failed read leaves untouched.
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(panel.ReadSettings(&record, 12), 0);
    // 0x87 is not one of the table's codes, so it fails like 12. Both readers return 0 and still
    // leave the whole record zeroed.
    EXPECT_EQ(panel.ReadDefaultSettings(&record, 0x87), 0);
    const TVOutStatus zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
}

// The panel shows a vertical position as 255 minus the stored value. Stored 0 and 255 read as 255
// and 0. Applying 255 and 10 stores 255-255 = 0 and 255-10 = 245. Horizontal positions pass
// through unchanged.
TEST_F(PanelModel, VerticalPositionsAreMirroredBothWays) {
    TVOutStatus stored = driverRecord(7);
    stored.position[0].vertical = 0;
    stored.position[1].vertical = 255;
    // Written through the driver's set, so the panel reads the values from the same store the
    // driver uses.
    duvuzSetTVOutStatus(&stored);

    TVOutStatus record;
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(panel.ReadSettings(&record, 7), 1);
    EXPECT_EQ(record.resolution, 7);
    EXPECT_EQ(record.position[0].vertical, 255);
    EXPECT_EQ(record.position[1].vertical, 0);
    EXPECT_EQ(record.position[0].horizontal, stored.position[0].horizontal);
    // The reserved bytes come back zero despite the 0xEE fill.
    for (uint8_t byte : record.reserved) {
        EXPECT_EQ(byte, 0);
    }

    record.position[0].vertical = 255;
    record.position[1].vertical = 10;
    const TVOutStatus before = record;
    EXPECT_EQ(panel.ApplySettings(&record), 1);
    // ApplySettings mirrors the verticals on the way to the store, not in the caller's record,
    // which is left as it was.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    TVOutStatus out = driverRecord(7);
    EXPECT_EQ(out.position[0].vertical, 0);
    EXPECT_EQ(out.position[1].vertical, 245);
}

// The stored contrast, brightness and vertical position are ignored. The record holds the driver's
// defaults for code 7: contrast 3, brightness 127, and default verticals 0 and 2, which the panel
// shows mirrored as 255 and 253.
TEST_F(PanelModel, ReadDefaultSettingsIgnoresTheStoredValues) {
    TVOutStatus stored = driverRecord(7);
    stored.contrast = 6;
    stored.brightness = 200;
    stored.position[0].vertical = 40;
    duvuzSetTVOutStatus(&stored);

    TVOutStatus record;
    ASSERT_EQ(panel.ReadDefaultSettings(&record, 7), 1);
    EXPECT_EQ(record.resolution, 7);
    EXPECT_EQ(record.contrast, 3);
    EXPECT_EQ(record.brightness, 127);
    EXPECT_EQ(record.position[0].vertical, 255);
    EXPECT_EQ(record.position[1].vertical, 253);
}

TEST_F(PanelModel, CopyCommonSettingsSpreadsTheSevenSharedFields) {
    TVOutStatus records[4];
    // Each record gets its own values in the fields that must not be shared, so a copied field
    // would show as a change.
    for (int i = 0; i < 4; ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].resolution = static_cast<uint16_t>(panel.resolutions[i].code);
        records[i].underscan = static_cast<uint16_t>(i % 2);
        records[i].position[0] = {static_cast<uint16_t>(i), static_cast<uint16_t>(10 + i)};
        records[i].position[1] = {static_cast<uint16_t>(20 + i), static_cast<uint16_t>(30 + i)};
        records[i].reserved[0] = static_cast<uint8_t>(i);
    }
    TVOutStatus source{};
    source.enable = 1;
    source.outputDevice = 2;
    source.dotCrawl = 1;
    source.flickerFilter = 1;
    source.tvOnly = 1;
    source.contrast = 5;
    source.brightness = 101;
    source.underscan = 1;
    // The source's underscan and first position differ from every record's, so spreading either
    // would fail the checks below.
    source.position[0] = {99, 99};

    CopyCommonSettings(&source, records, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].enable, 1);
        EXPECT_EQ(records[i].outputDevice, 2);
        EXPECT_EQ(records[i].dotCrawl, 1);
        EXPECT_EQ(records[i].flickerFilter, 1);
        EXPECT_EQ(records[i].tvOnly, 1);
        EXPECT_EQ(records[i].contrast, 5);
        EXPECT_EQ(records[i].brightness, 101);
        // The resolution, underscan, positions and reserved bytes keep each record's own values.
        // Only enable, outputDevice, dotCrawl, flickerFilter, tvOnly, contrast and brightness take
        // the source's values.
        EXPECT_EQ(records[i].resolution, panel.resolutions[i].code);
        EXPECT_EQ(records[i].underscan, i % 2);
        EXPECT_EQ(records[i].position[0].horizontal, i);
        EXPECT_EQ(records[i].position[1].vertical, 30 + i);
        EXPECT_EQ(records[i].reserved[0], i);
    }

    // From one of the records itself, and a count of 0 that copies nothing.
    records[3].contrast = 1;
    // The source is an element of the destination array itself; copying onto itself is harmless,
    // and records[0] takes contrast 1.
    CopyCommonSettings(&records[3], records, 4);
    EXPECT_EQ(records[0].contrast, 1);
    records[3].contrast = 7;
    // Counts of 0 and -1 copy nothing: records[0] keeps contrast 1 although the source now holds
    // 7.
    CopyCommonSettings(&records[3], records, 0);
    CopyCommonSettings(&records[3], records, -1);
    EXPECT_EQ(records[0].contrast, 1);
}

// The comparison is exact and case sensitive, up to the first NUL. The read buffer holds 50 bytes:
// 50 letters leave no terminator, and 51 bytes do not fit, even when the name is followed by NULs.
TEST_F(PanelModel, IsBoardDisplayDriverWantsExactlyTheBoardsName) {
    const std::string key = panel.driverKeyPath;
    const struct {
        std::string data;  // stored as is, without a terminator unless it holds one
        int32_t expected;
    } cases[] = {
        {std::string("VEXTA", 6), 1},
        {std::string("VEXTA", 5), 1},  // the buffer's zeros end the text
        {std::string("vexta", 6), 0},
        {std::string("VEXTAX", 7), 0},
        {std::string("VEXT", 5), 0},
        {std::string(50, 'V'), 0},                       // fills the buffer, no terminator
        {std::string("VEXTA") + std::string(46, 0), 0},  // 51 bytes: longer than the buffer
    };
    for (const auto& c : cases) {
        RegKey k = RegKey::create(RegRoot::LocalMachine, key.c_str());
        ASSERT_TRUE(k);
        // Each case stores DriverName again under the same key, replacing the data of the case
        // before.
        ASSERT_TRUE(k.setString("DriverName", c.data.data(), static_cast<uint32_t>(c.data.size())));
        EXPECT_EQ(panel.IsBoardDisplayDriver(), c.expected) << c.data.c_str();
    }
}

// A missing key fails, and so does a key that has the board's name under a value other than
// DriverName.
TEST_F(PanelModel, IsBoardDisplayDriverWithoutKeyOrValueIsNotTheBoard) {
    EXPECT_EQ(panel.IsBoardDisplayDriver(), 0);
    RegKey k = RegKey::create(RegRoot::LocalMachine, panel.driverKeyPath);
    ASSERT_TRUE(k);
    ASSERT_TRUE(k.setString("Description", "VEXTA", 6));
    EXPECT_EQ(panel.IsBoardDisplayDriver(), 0);
}

// The board's driver key is opened with full access: where this user could not write the
// registry, the open fails and the Test button stays greyed, even with the board's name there.
TEST_F(PanelModel, IsBoardDisplayDriverNeedsARegistryThatCanBeWritten) {
    RegKey k = RegKey::create(RegRoot::LocalMachine, panel.driverKeyPath);
    ASSERT_TRUE(k);
    ASSERT_TRUE(k.setString("DriverName", "VEXTA", 6));
    ASSERT_EQ(panel.IsBoardDisplayDriver(), 1);
    // root() is the fixture's simulated root, where the registry's writers' lock lives.
    const std::string lock = root() + "/registry.lock";
    // Removes any lock file, so that mkdir can create a directory in its place.
    std::remove(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);  // the writers' lock cannot be opened
    // Reading the key still works, so the failure below comes only from the open with full access.
    EXPECT_TRUE(RegKey::open(RegRoot::LocalMachine, panel.driverKeyPath));  // still read
    EXPECT_EQ(panel.IsBoardDisplayDriver(), 0);
    rmdir(lock.c_str());
    // With the directory gone the check succeeds again, so no earlier failed result is kept.
    EXPECT_EQ(panel.IsBoardDisplayDriver(), 1);
}

}  // namespace
}  // namespace vext
