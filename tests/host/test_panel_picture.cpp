// The picture of the simulated dialog 101: its texts stand where the template puts them, in the
// language of the simulated system, and its icons are the generated ones. Regions are compared,
// not the pixels of glyphs, so that another version of a font changes nothing here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/resources/slider_icons.h"
#include "panel/tvout_dialog.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/font.h"
#include "platform/sim/screen/help.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/picture_check.h"
#include "tests/host/sim_root_fixture.h"

namespace vext {
namespace {

using sim::Box;
using sim::SimDialog;

namespace st = platform::style;

// The group box whose text holds a doubled ampersand.
constexpr int kContrastGroup = 1018;

class PanelPicture : public test::SimRootTest {
  protected:
    // The common controls are registered before any dialog is built. Both language environment
    // variables are cleared, so that a language set in the environment of the test run takes no
    // part.
    void SetUp() override {
        SimRootTest::SetUp();
        platform::registerCommonControls();
        unsetenv(sim::kUserLanguageVariable);
        unsetenv(sim::kSystemLanguageVariable);
    }
    // Clears the dialog hook even when a test failed inside open before open could clear it.
    void TearDown() override {
        sim::setDialogUser(nullptr);
        SimRootTest::TearDown();
    }

    // The hook runs on the dialog while TVOutControl shows it. An ASSERT in look returns only from
    // look, and TVOutControl still runs to its end. Clearing the hook afterwards keeps it from
    // running on any later dialog.
    static void open(std::function<void(SimDialog&)> look) {
        sim::setDialogUser(std::move(look));
        TVOutControl(nullptr);
        sim::setDialogUser(nullptr);
    }
};

// Two pictures of the same window, with and without text; the pixels that differ are the ink of
// text. textBoxes and textIds run in parallel.
struct Shot {
    sim::FramedWindow with;
    sim::FramedWindow without;
    std::vector<Box> textBoxes;  // in picture coordinates, one for each control with text
    std::vector<int> textIds;
    Box caption{};
    uint16_t language = 0;
};

// A control counts as text only when it is visible, is not a trackbar, an icon or a grey frame,
// and its label is not empty once its mnemonics are taken out.
bool isShownText(const sim::SimControl& c) {
    if (!c.visible || c.isTrackbar() || c.iconId != 0 ||
        (c.style & st::kSsTypeMask) == st::kSsGrayFrame) {
        return false;
    }
    return !sim::parseLabel(c.text).text.empty();
}

Shot take(SimDialog& d) {
    Shot s;
    s.with = d.picture();
    s.without = d.picture({false});
    s.caption = s.with.caption;
    s.language = d.dialogTemplate().language;
    for (const auto& c : d.controls()) {
        if (!isShownText(*c)) {
            continue;
        }
        // Control rects are in client coordinates. Adding the client origin puts them in the
        // picture's coordinates.
        Box b{c->rect.left + s.with.clientLeft, c->rect.top + s.with.clientTop,
              c->rect.right + s.with.clientLeft, c->rect.bottom + s.with.clientTop};
        if (c->isButton() && c->buttonType() == st::kBsGroupBox) {
            // A group box draws its text only on its top line, so its box is cut to one font
            // height and ink elsewhere inside the frame counts as stray.
            b.bottom = b.top + d.font()->height();  // the caption on the top line
        }
        s.textBoxes.push_back(b);
        s.textIds.push_back(c->controlId);
    }
    return s;
}

using test::inside;

std::vector<std::pair<int, int>> textPixels(const Shot& s) {
    return test::textPixels(s.with, s.without);
}

// With no system language the US English template is used; with 0x0411 the Japanese one. Every ink
// pixel must fall in some text box or in the caption. The caption needs more than 20 pixels of ink
// and each control more than 10.
TEST_F(PanelPicture, TextsStandWhereTheTemplatePutsThemInTheSystemsLanguage) {
    struct Case {
        const char* systemLanguage;  // as vextsim system set language stores it
        uint16_t templateLanguage;
    };
    for (const Case& c :
         {Case{nullptr, platform::kLangEnglishUS}, Case{"0x0411", platform::kLangJapanese}}) {
        SCOPED_TRACE(c.systemLanguage != nullptr ? c.systemLanguage : "(unset)");
        ASSERT_TRUE(sim::setMachineFact("language", c.systemLanguage ? c.systemLanguage : ""));
        Shot s;
        open([&](SimDialog& d) {
            ASSERT_NE(d.font(), nullptr);
            // The dialog's base units are the font's average width and its height.
            EXPECT_EQ(d.baseUnitX(), d.font()->averageWidth());
            EXPECT_EQ(d.baseUnitY(), d.font()->height());
            s = take(d);
        });
        EXPECT_EQ(s.language, c.templateLanguage);
        ASSERT_FALSE(s.textBoxes.empty());
        std::vector<int> inks(s.textBoxes.size(), 0);
        int captionInk = 0;
        int stray = 0;
        // A pixel in two overlapping boxes counts for each of them.
        for (const auto& [x, y] : textPixels(s)) {
            bool placed = false;
            for (size_t i = 0; i < s.textBoxes.size(); ++i) {
                if (inside(s.textBoxes[i], x, y)) {
                    ++inks[i];
                    placed = true;
                }
            }
            if (inside(s.caption, x, y)) {
                ++captionInk;
                placed = true;
            }
            // All stray pixels are counted, but only the first five are reported, to keep the
            // output short.
            if (!placed && ++stray <= 5) {
                ADD_FAILURE() << "text outside every text's control at " << x << ", " << y;
            }
        }
        EXPECT_EQ(stray, 0);
        EXPECT_GT(captionInk, 20) << "the caption bar's title";
        for (size_t i = 0; i < inks.size(); ++i) {
            EXPECT_GT(inks[i], 10) << "no text in control " << s.textIds[i];
        }
    }
}

// The ink on the group's top strip must span the width of the text with a single ampersand, within
// 2 pixels. The ASSERT that the two widths differ by more than 3 keeps the check from passing when
// both widths are the same.
TEST_F(PanelPicture, ADoubleAmpersandShowsOneAmpersand) {
    open([](SimDialog& d) {
        const Shot s = take(d);
        const sim::SimControl* group = d.control(kContrastGroup);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->text, "Contrast&&Brightness");
        const Box strip{group->rect.left + s.with.clientLeft, group->rect.top + s.with.clientTop,
                        group->rect.right + s.with.clientLeft,
                        group->rect.top + s.with.clientTop + d.font()->height()};
        // Starting each bound at the opposite edge means the first pixel found sets both. With no
        // ink at all, right - left stays negative and the check fails.
        int left = strip.right;
        int right = strip.left;
        for (const auto& [x, y] : textPixels(s)) {
            if (inside(strip, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
        const int one = d.font()->width("Contrast&Brightness");
        const int two = d.font()->width("Contrast&&Brightness");
        ASSERT_GT(two - one, 3);
        EXPECT_NEAR(right - left, one, 2);
    });
}

// For controls 1022 and 1023, in both languages, each '#' of the generated icon rows must be black
// at the same offset in the control, in the picture without text. Only the overlap of the control
// and kSliderIconSize is checked, and more than 50 pixels must be inked.
TEST_F(PanelPicture, TheIconsAreTheGeneratedImages) {
    struct Case {
        const char* systemLanguage;
        int control;
        int icon;
    };
    for (const Case& c : {Case{nullptr, 1022, kContrastIconId},
                          {nullptr, 1023, kBrightnessIconId},
                          {"0x0411", 1022, kContrastIconId},
                          {"0x0411", 1023, kBrightnessIconId}}) {
        SCOPED_TRACE(std::to_string(c.control) + (c.systemLanguage ? " ja" : " en"));
        ASSERT_TRUE(sim::setMachineFact("language", c.systemLanguage ? c.systemLanguage : ""));
        open([&](SimDialog& d) {
            const sim::FramedWindow w = d.picture({false});
            const platform::Rect r = d.control(c.control)->rect;
            const std::vector<std::string> rows = DrawSliderIcon(c.icon);
            int ink = 0;
            for (int y = 0; y < r.bottom - r.top && y < kSliderIconSize; ++y) {
                for (int x = 0; x < r.right - r.left && x < kSliderIconSize; ++x) {
                    if (rows[y][x] == '#') {
                        ++ink;
                        EXPECT_EQ(w.raster.at(w.clientLeft + r.left + x, w.clientTop + r.top + y),
                                  sim::colour::kBlack)
                            << x << ", " << y;
                    }
                }
            }
            EXPECT_GT(ink, 50);
        });
    }
}

// "&&" shows one ampersand with nothing underlined. A single & underlines the whole character
// after it, even one of three bytes. A trailing & is dropped and underlines nothing. "&&&Both"
// gives one ampersand and underlines B.
TEST(Labels, MnemonicsAreTakenOut) {
    struct Case {
        const char* text;
        const char* shown;
        const char* underlined;
    };
    for (const Case& c : {Case{"Contrast&&Brightness", "Contrast&Brightness", ""},
                          {"&Overscan", "Overscan", "O"},
                          {"TvOnl&y", "TvOnly", "y"},
                          {"\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84(&T)",
                           "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84(T)", "T"},  // "ﾃｽﾄ(&T)"
                          {"&\xe6\xa8\x99\xe6\xba\x96", "\xe6\xa8\x99\xe6\xba\x96",
                           "\xe6\xa8\x99"},  // a mnemonic of three bytes: "&標準"
                          {"&&&Both", "&Both", "B"},
                          {"Reso&", "Reso", ""},
                          {"", "", ""}}) {
        SCOPED_TRACE(c.text);
        const sim::Label label = sim::parseLabel(c.text);
        EXPECT_EQ(label.text, c.shown);
        EXPECT_EQ(
            label.text.substr(label.underlineBegin, label.underlineEnd - label.underlineBegin),
            c.underlined);
    }
}

}  // namespace
}  // namespace vext
