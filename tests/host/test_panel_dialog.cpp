// The settings dialog through the simulation's dialog model: what it shows, what it stores on
// OK, Cancel and Default, its help and its preview.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "driver/settings.h"
#include "panel/resources/dialog101.h"
#include "panel/tvout_dialog.h"
#include "platform/registry.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/help.h"
#include "tests/host/sim_root_fixture.h"

namespace vext {
namespace {

using platform::RegKey;
using platform::RegRoot;
using sim::SimDialog;

constexpr uint16_t k640x480 = 7;
constexpr uint16_t k800x600 = 8;
const uint16_t kCodes[] = {3, 6, 7, 8};

// Fixture for the settings dialog: each test starts from an empty simulated registry, a registered
// control class, no help calls and no language variables, so the dialog opens in US English unless
// a test sets a language.
class PanelDialog : public test::SimRootTest {
  protected:
    void SetUp() override {
        SimRootTest::SetUp();
        // The dialog needs the trackbar class; WithoutTheTrackbarClassNothingIsReadOrStored shows
        // that without it no dialog appears and nothing is read or stored.
        platform::registerCommonControls();
        sim::helpCalls().clear();
        // Unset both language variables so that a language set by one test cannot choose the
        // template or help file of the next.
        unsetenv(sim::kUserLanguageVariable);
        unsetenv(sim::kSystemLanguageVariable);
    }
    void TearDown() override {
        // Clears the dialog user here too, so no callback capturing a finished test's locals
        // survives into the next test.
        sim::setDialogUser(nullptr);
        SimRootTest::TearDown();
    }

    // Runs TVOutControl with the given user acting on the dialog.
    static int32_t run(std::function<void(SimDialog&)> user) {
        // The simulated dialog calls this user once it is open. TVOutControl returns only after
        // the user's actions have closed it, or after the user returns.
        sim::setDialogUser(std::move(user));
        int32_t result = TVOutControl(nullptr);
        // Reset straight away, so a later direct TVOutControl call, as in the re-entry test, runs
        // without a user.
        sim::setDialogUser(nullptr);
        return result;
    }

    // The driver fills the status for the resolution code set in an otherwise zeroed struct. With
    // an empty registry that gives the driver's defaults.
    static TVOutStatus stored(uint16_t code) {
        TVOutStatus s{};
        s.resolution = code;
        duvuzGetTVOutStatus(&s);
        return s;
    }
    // Takes the status by value so the driver writes from a copy and the caller's struct stays
    // unchanged.
    static void store(TVOutStatus s) { duvuzSetTVOutStatus(&s); }

    // True only when the key opens and the value can be read into a 64-byte buffer. A null subkey
    // reads the root key itself, and nested subkeys use backslashes.
    static bool hasValue(const char* subkey, const char* name) {
        std::string path = kTVOutRootKey;
        if (subkey != nullptr) {
            path += std::string("\\") + subkey;
        }
        RegKey key = RegKey::open(RegRoot::LocalMachine, path.c_str());
        char buf[64];
        uint32_t size = sizeof buf;
        return key && key.query(name, buf, &size);
    }

    // Writes the board's display driver name where the panel looks for it. The length passed
    // includes the terminating NUL, so "VEXTA" is stored as 6 bytes.
    static void registerBoardDriver(const char* name) {
        TVOutPanel panel;
        RegKey k = RegKey::create(RegRoot::LocalMachine, panel.driverKeyPath);
        ASSERT_TRUE(k);
        ASSERT_TRUE(
            k.setString(panel.driverValueName, name, static_cast<uint32_t>(std::strlen(name) + 1)));
    }

    static int position(const SimDialog& d, int id) { return d.control(id)->position; }
    static bool isChecked(const SimDialog& d, int id) {
        return d.control(id)->checkState == platform::kButtonChecked;
    }
};

// run returns 1 here even though the user closes nothing. Resolution slider index 2 is 640 x 480,
// and index 3 is 800 x 600 in the tests below.
TEST_F(PanelDialog, OpensOn640x480WithTheSlidersOfThePanel) {
    bool ran = false;
    EXPECT_EQ(run([&](SimDialog& d) {
                  ran = true;
                  EXPECT_EQ(d.dialogTemplate().language, platform::kLangEnglishUS);
                  const struct {
                      int id, min, max, ticks;
                  } sliders[] = {{ctl::kResolution, 0, 3, 1},
                                 {ctl::kContrast, 0, 7, 1},
                                 {ctl::kBrightness, 90, 208, 11},
                                 {ctl::kHorizontal, 0, 255, 16},
                                 {ctl::kVertical, 0, 255, 16}};
                  // Each slider's range and tick frequency are checked; the id in the message
                  // identifies which slider failed.
                  for (const auto& s : sliders) {
                      const sim::SimControl* c = d.control(s.id);
                      EXPECT_EQ(c->rangeMin, s.min) << s.id;
                      EXPECT_EQ(c->rangeMax, s.max) << s.id;
                      EXPECT_EQ(c->tickFrequency, s.ticks) << s.id;
                  }
                  EXPECT_EQ(position(d, ctl::kResolution), 2);
                  EXPECT_EQ(d.control(ctl::kResolutionText)->text, "640 x 480");
              }),
              1);
    EXPECT_TRUE(ran);
}

TEST_F(PanelDialog, EmptyRegistryShowsTheDriversDefaults) {
    run([&](SimDialog& d) {
        EXPECT_TRUE(isChecked(d, ctl::kBoth));
        EXPECT_FALSE(isChecked(d, ctl::kSVideo));
        EXPECT_FALSE(isChecked(d, ctl::kComposite));
        EXPECT_TRUE(isChecked(d, ctl::kOverscan));
        EXPECT_FALSE(isChecked(d, ctl::kUnderscan));
        EXPECT_FALSE(isChecked(d, ctl::kTvOnly));
        EXPECT_FALSE(isChecked(d, ctl::kFlickerFilter));
        EXPECT_EQ(position(d, ctl::kContrast), 3);
        EXPECT_EQ(position(d, ctl::kBrightness), 127);
        // The vertical slider shows 255 minus the driver's value: a stored 0 shows 255, and a
        // stored 40 shows 215.
        EXPECT_EQ(position(d, ctl::kVertical), 255);  // driver position 0, at the bottom end
        EXPECT_EQ(position(d, ctl::kHorizontal), 32);
        // No board display driver registered: Test is greyed, nothing else.
        EXPECT_FALSE(d.control(ctl::kTest)->enabled);
        EXPECT_TRUE(d.control(ctl::kOk)->enabled);
        EXPECT_FALSE(d.control(ctl::kDotCrawl)->visible);
        EXPECT_FALSE(d.control(ctl::kPreviewFrame)->visible);
    });
}

// The name must match "VEXTA" exactly: a lowercase name or one with an extra suffix leaves Test
// greyed. Each case overwrites the same registry value.
TEST_F(PanelDialog, TestIsEnabledOnlyForTheBoardsDisplayDriver) {
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"VEXTA", true}, {"vexta", false}, {"VEXTA2", false}};
    for (const auto& c : cases) {
        registerBoardDriver(c.name);
        // Starts as the opposite of the expectation, so the check fails if the user callback never
        // ran.
        bool enabled = !c.enabled;
        run([&](SimDialog& d) {
            enabled = d.control(ctl::kTest)->enabled;
            EXPECT_TRUE(d.click(ctl::kOk));
        });
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

// position[1] is the underscan pair, and underscan is set here, so the sliders show {77, 40}, with
// the vertical mirrored to 215.
TEST_F(PanelDialog, StoredSettingsAreShownWithTheVerticalSliderMirrored) {
    TVOutStatus s = stored(k640x480);
    s.outputDevice = 1;
    s.tvOnly = 1;
    s.flickerFilter = 1;
    s.dotCrawl = 1;
    s.underscan = 1;
    s.contrast = 6;
    s.brightness = 200;
    s.position[1] = {77, 40};
    store(s);
    run([&](SimDialog& d) {
        EXPECT_TRUE(isChecked(d, ctl::kSVideo));
        EXPECT_FALSE(isChecked(d, ctl::kBoth));
        EXPECT_TRUE(isChecked(d, ctl::kTvOnly));
        EXPECT_TRUE(isChecked(d, ctl::kFlickerFilter));
        EXPECT_TRUE(isChecked(d, ctl::kDotCrawl));
        EXPECT_TRUE(isChecked(d, ctl::kUnderscan));
        EXPECT_FALSE(isChecked(d, ctl::kOverscan));
        EXPECT_EQ(position(d, ctl::kContrast), 6);
        EXPECT_EQ(position(d, ctl::kBrightness), 200);
        EXPECT_EQ(position(d, ctl::kHorizontal), 77);
        EXPECT_EQ(position(d, ctl::kVertical), 255 - 40);
    });
}

// Contrast and output device are shared: the contrast of 6 and Composite, set at 640 x 480, are
// written to all four resolutions. Scan mode and positions belong to each resolution.
TEST_F(PanelDialog, ContrastCarriesToTheNextResolutionAndOkStoresItsOwnScanAndPositions) {
    TVOutStatus big = stored(k800x600);
    big.underscan = 1;
    big.position[0] = {11, 12};
    big.position[1] = {21, 22};
    store(big);

    EXPECT_EQ(run([&](SimDialog& d) {
                  EXPECT_TRUE(d.slide(ctl::kContrast, 6));
                  // Composite is stored as outputDevice 2, as the loop below checks.
                  EXPECT_TRUE(d.click(ctl::kComposite));
                  EXPECT_TRUE(d.slide(ctl::kResolution, 3));
                  EXPECT_EQ(d.control(ctl::kResolutionText)->text, "800 x 600");
                  EXPECT_EQ(position(d, ctl::kContrast), 6);
                  EXPECT_TRUE(isChecked(d, ctl::kComposite));
                  EXPECT_TRUE(isChecked(d, ctl::kUnderscan));
                  // After switching to 800 x 600, the sliders show that resolution's stored
                  // underscan pair {21, 22}, with the vertical mirrored to 233.
                  EXPECT_EQ(position(d, ctl::kHorizontal), 21);
                  EXPECT_EQ(position(d, ctl::kVertical), 255 - 22);
                  EXPECT_TRUE(d.click(ctl::kOk));
                  EXPECT_FALSE(d.isOpen());
                  EXPECT_EQ(d.result(), 1);
              }),
              1);

    // kCodes holds the four resolution codes, so every stored resolution gets the shared values.
    for (uint16_t code : kCodes) {
        TVOutStatus s = stored(code);
        EXPECT_EQ(s.contrast, 6) << code;
        EXPECT_EQ(s.outputDevice, 2) << code;
    }
    TVOutStatus s = stored(k800x600);
    EXPECT_EQ(s.underscan, 1);
    EXPECT_EQ(s.position[0].horizontal, 11);
    EXPECT_EQ(s.position[0].vertical, 12);
    EXPECT_EQ(s.position[1].horizontal, 21);
    EXPECT_EQ(s.position[1].vertical, 22);
}

// Edits at one resolution, the slider moved to another, then OK: the resolution left keeps its
// own settings (its scan and the positions of both scans), not only the shared ones, and the one
// shown at OK keeps its own.
TEST_F(PanelDialog, OkAfterASwitchStoresTheOwnSettingsOfTheResolutionLeft) {
    // Only 800 x 600 is given positions; 640 x 480 starts from the driver's defaults.
    TVOutStatus big = stored(k800x600);
    big.position[0] = {11, 12};
    big.position[1] = {21, 22};
    store(big);

    run([&](SimDialog& d) {
        // The overscan pair at 640 x 480 becomes {40, 255 - 250} = {40, 5}. After Underscan is
        // clicked, the next two slides give the underscan pair {100, 255 - 200} = {100, 55}.
        EXPECT_TRUE(d.slide(ctl::kHorizontal, 40));
        EXPECT_TRUE(d.slide(ctl::kVertical, 250));
        EXPECT_TRUE(d.click(ctl::kUnderscan));
        EXPECT_TRUE(d.slide(ctl::kHorizontal, 100));
        EXPECT_TRUE(d.slide(ctl::kVertical, 200));
        // Brightness is shared, so 180 reaches 800 x 600 as well.
        EXPECT_TRUE(d.slide(ctl::kBrightness, 180));
        EXPECT_TRUE(d.slide(ctl::kResolution, 3));
        // 800 x 600 was stored with overscan, so the radio follows that resolution's own scan
        // mode.
        EXPECT_TRUE(isChecked(d, ctl::kOverscan));
        EXPECT_TRUE(d.click(ctl::kOk));
    });
    TVOutStatus small = stored(k640x480);
    EXPECT_EQ(small.underscan, 1);
    EXPECT_EQ(small.position[0].horizontal, 40);
    EXPECT_EQ(small.position[0].vertical, 5);
    EXPECT_EQ(small.position[1].horizontal, 100);
    EXPECT_EQ(small.position[1].vertical, 55);
    EXPECT_EQ(small.brightness, 180);
    // The resolution on screen at OK keeps its stored overscan and both pairs, because nothing was
    // edited there.
    TVOutStatus after = stored(k800x600);
    EXPECT_EQ(after.underscan, 0);
    EXPECT_EQ(after.position[0].horizontal, 11);
    EXPECT_EQ(after.position[0].vertical, 12);
    EXPECT_EQ(after.position[1].horizontal, 21);
    EXPECT_EQ(after.position[1].vertical, 22);
    EXPECT_EQ(after.brightness, 180);
}

// With an empty registry 640 x 480 starts on overscan at {32, 255}. Each scan mode keeps its own
// slider pair while the dialog is open.
TEST_F(PanelDialog, EachScanModeKeepsItsOwnPositions) {
    run([&](SimDialog& d) {
        EXPECT_TRUE(d.click(ctl::kUnderscan));
        EXPECT_TRUE(d.slide(ctl::kHorizontal, 100));
        EXPECT_TRUE(d.slide(ctl::kVertical, 200));
        EXPECT_TRUE(d.click(ctl::kOverscan));
        EXPECT_EQ(position(d, ctl::kHorizontal), 32);
        EXPECT_EQ(position(d, ctl::kVertical), 255);
        EXPECT_TRUE(d.click(ctl::kUnderscan));
        EXPECT_EQ(position(d, ctl::kHorizontal), 100);
        EXPECT_EQ(position(d, ctl::kVertical), 200);
        // Away to another resolution and back: the pairs stay with 640 x 480.
        EXPECT_TRUE(d.slide(ctl::kResolution, 0));
        EXPECT_TRUE(d.slide(ctl::kResolution, 2));
        EXPECT_TRUE(isChecked(d, ctl::kUnderscan));
        EXPECT_EQ(position(d, ctl::kHorizontal), 100);
        EXPECT_TRUE(d.click(ctl::kOk));
    });
    TVOutStatus s = stored(k640x480);
    EXPECT_EQ(s.underscan, 1);
    // The untouched overscan pair is stored as {32, 0}, because the vertical 255 on screen mirrors
    // back to 0.
    EXPECT_EQ(s.position[0].horizontal, 32);
    EXPECT_EQ(s.position[0].vertical, 0);
    EXPECT_EQ(s.position[1].horizontal, 100);
    EXPECT_EQ(s.position[1].vertical, 55);
}

// Cancel, Escape and closing the window all end with result 2. Each leaves every resolution as it
// was read, whatever was changed before.
TEST_F(PanelDialog, CancelStoresWhatWasReadForAllFourResolutions) {
    TVOutStatus before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = stored(kCodes[i]);
    }
    // The unary plus turns each captureless lambda into a plain function pointer, so the
    // initializer list has a single element type.
    for (auto action : {+[](SimDialog& d) { d.click(ctl::kCancel); },
                        +[](SimDialog& d) { d.pressEscape(); }, +[](SimDialog& d) { d.close(); }}) {
        run([&](SimDialog& d) {
            d.slide(ctl::kBrightness, 150);
            d.click(ctl::kUnderscan);
            d.slide(ctl::kVertical, 3);
            d.slide(ctl::kResolution, 1);
            d.click(ctl::kTvOnly);
            action(d);
            EXPECT_FALSE(d.isOpen());
            EXPECT_EQ(d.result(), 2);
        });
        for (int i = 0; i < 4; ++i) {
            TVOutStatus after = stored(kCodes[i]);
            // Only the bytes before the reserved field are compared, because the reserved tail is
            // not part of the settings.
            EXPECT_EQ(std::memcmp(&after, &before[i], offsetof(TVOutStatus, reserved)), 0)
                << kCodes[i];
        }
    }
    // Every value that was missing is now stored with its default.
    EXPECT_TRUE(hasValue(nullptr, "DIZA2_TVOUT"));
    EXPECT_TRUE(hasValue(nullptr, "DIZA2_TVOUT_BRIGHTNESS"));
    EXPECT_TRUE(hasValue("512x384", "DIZA2_TVOUT_UNDERSCAN"));
    EXPECT_TRUE(hasValue("800x600\\UnderScan", "DIZA2_TVOUT_VERTICAL"));
}

// Default changes only what the dialog shows; Cancel afterwards writes back the values read at
// open, here enable 1, contrast 1 and underscan.
TEST_F(PanelDialog, DefaultThenCancelStoresOnlyWhatWasRead) {
    TVOutStatus s = stored(k640x480);
    s.enable = 1;
    s.contrast = 1;
    s.underscan = 1;
    store(s);
    run([&](SimDialog& d) {
        EXPECT_TRUE(d.click(ctl::kDefault));
        EXPECT_EQ(position(d, ctl::kContrast), 3);
        EXPECT_TRUE(isChecked(d, ctl::kOverscan));
        EXPECT_TRUE(d.click(ctl::kCancel));
    });
    TVOutStatus after = stored(k640x480);
    EXPECT_EQ(after.enable, 1);
    EXPECT_EQ(after.contrast, 1);
    EXPECT_EQ(after.underscan, 1);
}

// Every resolution is first given non-default values, so the test shows that Default reaches all
// four and not only the one on screen.
TEST_F(PanelDialog, DefaultThenOkStoresTheDefaultsOfAllFourResolutions) {
    for (uint16_t code : kCodes) {
        TVOutStatus s = stored(code);
        s.enable = 1;
        s.outputDevice = 1;
        s.brightness = 190;
        s.underscan = 1;
        s.position[0] = {1, 2};
        s.position[1] = {3, 4};
        store(s);
    }
    run([&](SimDialog& d) {
        EXPECT_TRUE(d.click(ctl::kDefault));
        EXPECT_TRUE(d.click(ctl::kOk));
    });
    for (uint16_t code : kCodes) {
        TVOutStatus defaults{};
        // The test reads a resolution code with the 0x80 bit set as that resolution's defaults,
        // then restores the plain code so the structs compare equal.
        defaults.resolution = static_cast<uint16_t>(code | 0x80);
        duvuzGetTVOutStatus(&defaults);
        defaults.resolution = code;
        TVOutStatus after = stored(code);
        EXPECT_EQ(std::memcmp(&after, &defaults, offsetof(TVOutStatus, reserved)), 0) << code;
        // The defaults leave enable at 0, so OK after Default switches TV output off.
        EXPECT_EQ(after.enable, 0) << code;  // TV output is switched off
    }
}

// While the dialog is open, a nested TVOutControl returns 0 at once without opening a second
// dialog. The outer call still returns 1 after OK.
TEST_F(PanelDialog, ASecondCallWhileTheDialogIsOpenReturnsZero) {
    int32_t inner = -1;
    EXPECT_EQ(run([&](SimDialog& d) {
                  inner = TVOutControl(nullptr);
                  EXPECT_TRUE(d.isOpen());
                  d.click(ctl::kOk);
              }),
              1);
    EXPECT_EQ(inner, 0);
    // Once it is closed, the next call opens it again.
    bool reopened = false;
    EXPECT_EQ(run([&](SimDialog&) { reopened = true; }), 1);
    EXPECT_TRUE(reopened);
}

// With the class missing, run still returns 1 but the user never runs, and no settings value is
// written.
TEST_F(PanelDialog, WithoutTheTrackbarClassNothingIsReadOrStored) {
    sim::setCommonControlsRegistered(false);
    bool ran = false;
    EXPECT_EQ(run([&](SimDialog&) { ran = true; }), 1);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(hasValue(nullptr, "DIZA2_TVOUT"));
    // The failed dialog left no dialog open behind: with the class, the next call opens one.
    sim::setCommonControlsRegistered(true);
    EXPECT_EQ(run([&](SimDialog&) { ran = true; }), 1);
    EXPECT_TRUE(ran);
}

TEST_F(PanelDialog, JapaneseUserGetsTheJapaneseTemplate) {
    // Only the user language is set. The template, its caption and the Cancel text follow it,
    // while the resolution text stays "640 x 480".
    setenv(sim::kUserLanguageVariable, "0x0411", 1);
    run([&](SimDialog& d) {
        EXPECT_EQ(d.dialogTemplate().language, platform::kLangJapanese);
        EXPECT_STREQ(d.dialogTemplate().caption, "TVOUTの設定");
        EXPECT_EQ(d.control(ctl::kCancel)->text, "ｷｬﾝｾﾙ");
        EXPECT_EQ(d.control(ctl::kResolutionText)->text, "640 x 480");
    });
}

// ---- help ----

TEST_F(PanelDialog, HelpOpensTheTopicOfTheControlInTheSystemsLanguage) {
    // The help file follows the system language only: a user language alone does not change it,
    // and only one of the system values shown selects VEXTPAGJ.HLP.
    const struct {
        const char* systemLanguage;
        const char* userLanguage;
        int control;
        const char* file;
        int32_t context;
    } cases[] = {
        {nullptr, nullptr, ctl::kBrightness, "VEXTPAGE.HLP", 100003},
        {"0x0411", nullptr, ctl::kBrightness, "VEXTPAGJ.HLP", 100003},
        {"1033", "0x0411", ctl::kBrightness, "VEXTPAGE.HLP", 100003},
        {"0x0412", nullptr, ctl::kOk, "VEXTPAGE.HLP", 100013},
        {nullptr, nullptr, ctl::kCancel, "VEXTPAGE.HLP", 100014},
        {nullptr, nullptr, ctl::kResolutionText, "VEXTPAGE.HLP", 100004},
        {nullptr, nullptr, ctl::kPreviewFrame, "VEXTPAGE.HLP", 100006},
        {nullptr, nullptr, ctl::kTest, "VEXTPAGE.HLP", 100012},
    };
    // Each case sets or unsets both variables explicitly, so no value carries over from the
    // previous case.
    for (const auto& c : cases) {
        if (c.systemLanguage != nullptr) {
            setenv(sim::kSystemLanguageVariable, c.systemLanguage, 1);
        } else {
            unsetenv(sim::kSystemLanguageVariable);
        }
        if (c.userLanguage != nullptr) {
            setenv(sim::kUserLanguageVariable, c.userLanguage, 1);
        } else {
            unsetenv(sim::kUserLanguageVariable);
        }
        sim::helpCalls().clear();
        run([&](SimDialog& d) { EXPECT_TRUE(d.requestHelp(c.control)); });
        ASSERT_EQ(sim::helpCalls().size(), 1u) << c.control;
        const sim::HelpCall& call = sim::helpCalls()[0];
        EXPECT_EQ(call.ownerId, c.control);
        EXPECT_EQ(call.file, c.file);
        EXPECT_EQ(call.command, 0x000Cu);
        // The viewer gets the whole table and finds the control's topic there itself.
        ASSERT_EQ(call.table, HelpContextTable[0]);
        int32_t context = 0;
        // Walks id and context pairs until the zero id that ends the table. A later duplicate id
        // would override an earlier one, because the loop does not stop at the first match.
        for (const int32_t* pair = call.table; pair[0] != 0; pair += 2) {
            if (pair[0] == c.control) {
                context = pair[1];
            }
        }
        EXPECT_EQ(context, c.context);
    }
}

TEST_F(PanelDialog, ControlsWithoutATopicGetNoHelp) {
    run([&](SimDialog& d) {
        // Id -1 is shared by the unnamed items. The request is handled, since it returns true and
        // the dialog stays open, but no help call is made.
        EXPECT_TRUE(d.requestHelp(-1));  // "Reso" and the unnamed group boxes
        EXPECT_TRUE(d.isOpen());
    });
    EXPECT_TRUE(sim::helpCalls().empty());
}

// The help topics in table order, control id and context number, ending with the zero pair.
const int32_t kHelpTopics[][2] = {
    {1018, 100003}, {1007, 100003}, {1008, 100003}, {1022, 100003}, {1023, 100003}, {1012, 100004},
    {1011, 100004}, {1019, 100005}, {1009, 100005}, {1010, 100005}, {1020, 100006}, {1016, 100006},
    {1015, 100006}, {1017, 100006}, {1021, 100007}, {1001, 100007}, {1002, 100007}, {1003, 100007},
    {1006, 100008}, {1005, 100009}, {1004, 100010}, {1014, 100011}, {1000, 100012}, {1, 100013},
    {2, 100014},    {0, 0},
};

// std::size counts the terminating zero pair too, so the test checks that the table ends where
// expected.
TEST_F(PanelDialog, HelpTableHoldsEveryTopicInOrder) {
    for (size_t i = 0; i < std::size(kHelpTopics); ++i) {
        EXPECT_EQ(HelpContextTable[i][0], kHelpTopics[i][0]) << "pair " << i;
        EXPECT_EQ(HelpContextTable[i][1], kHelpTopics[i][1]) << "pair " << i;
    }
}

TEST_F(PanelDialog, EveryControlWithAnIdOpensItsOwnTopicOnce) {
    // Every control of the template that has an id, asked for help: one call, and the table
    // that the viewer gets names the control's topic.
    const platform::DialogTemplate& t = Dialog101Templates()[0];
    // Walks the template's items rather than the table, so any new control with an id must also
    // get a topic.
    for (int i = 0; i < t.itemCount; ++i) {
        const int id = t.items[i].id;
        if (id == -1) {
            continue;
        }
        // No topic uses context 0, so 0 left after the search means the id is missing from the
        // table.
        int32_t expected = 0;
        for (const auto& pair : kHelpTopics) {
            if (pair[0] == id) {
                expected = pair[1];
            }
        }
        ASSERT_NE(expected, 0) << "control " << id << " has no topic";
        sim::helpCalls().clear();
        run([&](SimDialog& d) { EXPECT_TRUE(d.requestHelp(id)); });
        ASSERT_EQ(sim::helpCalls().size(), 1u) << id;
        int32_t context = 0;
        for (const int32_t* pair = sim::helpCalls()[0].table; pair[0] != 0; pair += 2) {
            if (pair[0] == id) {
                context = pair[1];
            }
        }
        EXPECT_EQ(context, expected) << id;
    }
}

// ---- preview ----

struct Box {
    // Plain rectangle for comparing paint calls. The == and << operators below let gtest compare
    // boxes and print them in failure messages.
    int left, top, right, bottom;
};

Box box(const sim::PaintCall& call) {
    return {call.rect.left, call.rect.top, call.rect.right, call.rect.bottom};
}

bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// Four calls per paint: a button-face fill of the frame, a grey rounded rectangle inset 10, 8, a
// light-grey screen inset 14, 12, then a dotted, hatched, transparent picture. The picture lies
// outside the screen (inset 4, 2) for overscan and inside it (inset 20, 18) for underscan.
TEST_F(PanelDialog, PreviewOfAn80By64FrameInBothScanModes) {
    using platform::BrushKind;
    using platform::PenKind;
    const int x0 = 140;
    const int y0 = 150;
    run([&](SimDialog& d) {
        d.setControlRect(ctl::kPreviewFrame, {x0, y0, x0 + 80, y0 + 64});
        d.invalidate();
        d.paintPass();
        for (uint16_t scan : {0, 1}) {
            if (scan == 1) {
                // The scan change alone must add exactly one paint; the first pass comes from
                // paintPass.
                const int paints = d.paintCount();
                EXPECT_TRUE(d.click(ctl::kUnderscan));
                EXPECT_EQ(d.paintCount(), paints + 1);  // the scan change redraws it
            }
            // The first pass covers scan 0, and clicking Underscan repaints for scan 1.
            const auto& calls = d.lastPaint();
            ASSERT_EQ(calls.size(), 4u);
            EXPECT_EQ(box(calls[0]), (Box{x0, y0, x0 + 80, y0 + 64}));
            EXPECT_EQ(calls[0].pen, PenKind::Null);
            EXPECT_EQ(calls[0].brush, BrushKind::ButtonFace);

            EXPECT_EQ(calls[1].shape, sim::PaintCall::Shape::RoundRect);
            EXPECT_EQ(box(calls[1]), (Box{x0 + 10, y0 + 8, x0 + 70, y0 + 56}));
            EXPECT_EQ(calls[1].ellipseWidth, 10);
            EXPECT_EQ(calls[1].pen, PenKind::Black);
            EXPECT_EQ(calls[1].brush, BrushKind::Gray);

            EXPECT_EQ(box(calls[2]), (Box{x0 + 14, y0 + 12, x0 + 66, y0 + 52}));
            EXPECT_EQ(calls[2].ellipseHeight, 20);
            EXPECT_EQ(calls[2].brush, BrushKind::LightGray);

            const Box picture = scan == 0 ? Box{x0 + 4, y0 + 2, x0 + 76, y0 + 62}
                                          : Box{x0 + 20, y0 + 18, x0 + 60, y0 + 46};
            EXPECT_EQ(box(calls[3]), picture) << "scan " << scan;
            EXPECT_EQ(calls[3].pen, PenKind::Dotted);
            EXPECT_EQ(calls[3].brush, BrushKind::Hatched);
            EXPECT_TRUE(calls[3].transparentBackground);
        }
        // The frame was not moved by the redraw, so the layout stays anchored at (140, 150).
        EXPECT_EQ(box(d.lastPaint()[0]), (Box{x0, y0, x0 + 80, y0 + 64}));  // nothing moved
    });
}

// A stored scan value of 2 is neither overscan nor underscan. The picture then matches the screen
// rectangle {14, 12, 66, 52} exactly.
TEST_F(PanelDialog, PreviewOfAnUnknownScanModeSitsOnTheScreen) {
    TVOutStatus s = stored(k640x480);
    s.underscan = 2;
    store(s);
    run([&](SimDialog& d) {
        d.setControlRect(ctl::kPreviewFrame, {0, 0, 80, 64});
        d.invalidate();
        d.paintPass();
        ASSERT_EQ(d.lastPaint().size(), 4u);
        EXPECT_EQ(box(d.lastPaint()[3]), (Box{14, 12, 66, 52}));
        // Neither scan radio is checked, and OK passes the stored value through unchanged.
        EXPECT_FALSE(isChecked(d, ctl::kOverscan));
        EXPECT_FALSE(isChecked(d, ctl::kUnderscan));
        d.click(ctl::kOk);
    });
    // OK writes back the value 2 as it was read, because neither radio was changed.
    EXPECT_EQ(stored(k640x480).underscan, 2);
}

// Changing the resolution must repaint at least once. Default repaints exactly once, and a check
// box such as TV only causes no repaint.
TEST_F(PanelDialog, ResolutionChangeAndDefaultRedrawThePreview) {
    run([&](SimDialog& d) {
        int paints = d.paintCount();
        EXPECT_GE(paints, 1);
        d.slide(ctl::kResolution, 3);
        EXPECT_GT(d.paintCount(), paints);
        paints = d.paintCount();
        d.click(ctl::kDefault);
        EXPECT_EQ(d.paintCount(), paints + 1);
        paints = d.paintCount();
        d.click(ctl::kTvOnly);  // a check box only changes its own state
        EXPECT_EQ(d.paintCount(), paints);
    });
}

}  // namespace
}  // namespace vext
