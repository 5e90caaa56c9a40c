// The pictures of setup's dialog and of the message boxes on the simulated screen: each text
// stands where the layout puts it and nowhere else, in the system's language. Regions are
// compared, not the pixels of glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/sim/screen/classic_look.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/windows/machine.h"
#include "setup/resources/setup_dialogs.h"
#include "tests/host/picture_check.h"
#include "tests/host/sim_root_fixture.h"

namespace vext::test {
namespace {

using sim::Box;

// Returns 0 for every message, so the setup template is drawn as it is laid out.
intptr_t noProcedure(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

class ScreenPictures : public SimRootTest {};

TEST_F(ScreenPictures, SetupDialogShowsItsNoticeLabelsPathsAndButtons) {
    ASSERT_EQ(SetupDialogTemplateCount(), 1);
    const platform::DialogTemplate& t = SetupDialogTemplates()[0];
    ASSERT_STREQ(t.name, "VEXTSETUP");
    sim::SimDialog d(t, noProcedure, nullptr);
    ASSERT_NE(d.font(), nullptr);
    // The two path controls get texts before drawing, so that they have ink to find.
    d.find(1006)->text = "d:\\setup\\vextpage.hl_";
    d.find(1007)->text = "c:\\winnt\\help\\vextpage.hlp";
    const sim::FramedWindow with = d.picture();
    const sim::FramedWindow without = d.picture({false});

    // boxes follows this array; the caption is appended last, at index 7, which is why the report
    // below names it.
    const int texts[] = {1000, 1001, 1003, 1004, 1005, 1006, 1007};
    std::vector<Box> boxes;
    for (int id : texts) {
        const platform::Rect r = d.control(id)->rect;
        boxes.push_back(onWindow(with, {r.left, r.top, r.right, r.bottom}));
    }
    boxes.push_back(with.caption);
    int stray = 0;
    // Counts the ink in each box; a pixel outside all of them adds to stray.
    const std::vector<int> ink = inkPerBox(textPixels(with, without), boxes, &stray);
    EXPECT_EQ(stray, 0) << "text outside the controls that have text";
    for (size_t i = 0; i < ink.size(); ++i) {
        EXPECT_GT(ink[i], 10) << "no text in " << (i < 7 ? std::to_string(texts[i]) : "caption");
    }
    // The notice's three lines, one below the other, inside its control.
    const platform::Rect notice = d.control(1003)->rect;
    // Starting at the opposite extremes lets the first pixel found set both bounds.
    int top = with.raster.height();
    int bottom = 0;
    for (const auto& [x, y] : textPixels(with, without)) {
        if (inside(boxes[2], x, y)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    EXPECT_GT(bottom - top, 2 * d.font()->height());
    EXPECT_LE(bottom - top, notice.bottom - notice.top);
}

// A question with two buttons in Japanese, and an error and a warning with OK in English. The
// boxes are the text, the caption and each button, and each needs more than 5 pixels of ink.
TEST_F(ScreenPictures, MessageBoxesHoldTheirTextAndButtonsInTheSystemsLanguage) {
    struct Case {
        const char* language;
        sim::MessageIcon icon;
        std::vector<std::string> buttons;
        const char* text;
    };
    const Case cases[] = {
        {"0x0411",
         sim::MessageIcon::Question,
         {"\xe3\x81\xaf\xe3\x81\x84(&Y)", "\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88(&N)"},
         "\xef\xbd\xbe\xef\xbd\xaf\xef\xbe\x84\xef\xbd\xb1\xef\xbd\xaf\xef\xbe\x8c\xef\xbe\x9f"
         "\xe3\x82\x92\xe5\xae\x8c\xe4\xba\x86\n\xe4\xbb\x8a\xe3\x81\x99\xe3\x81\x90?"},
        {nullptr, sim::MessageIcon::Error, {"OK"}, "ERROR"},
        {nullptr, sim::MessageIcon::Warning, {"OK"}, "A & B: an ampersand of the text's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(sim::setMachineFact("language", c.language != nullptr ? c.language : ""));
        sim::MessageBoxView view{"Vextaro", c.text, c.icon, c.buttons};
        const sim::MessageBoxPicture with = sim::drawMessageBox(view);
        const sim::MessageBoxPicture without = sim::drawMessageBox(view, {false});
        std::vector<Box> boxes{onWindow(with.window, with.text), with.window.caption};
        for (const Box& b : with.buttons) {
            boxes.push_back(onWindow(with.window, b));
        }
        ASSERT_EQ(with.buttons.size(), c.buttons.size());
        int stray = 0;
        const std::vector<int> ink =
            inkPerBox(textPixels(with.window, without.window), boxes, &stray);
        EXPECT_EQ(stray, 0);
        for (size_t i = 0; i < ink.size(); ++i) {
            EXPECT_GT(ink[i], 5) << "no text in box " << i;
        }
        // The text lies beside the icon, and the buttons below both, inside the window.
        EXPECT_GE(with.text.left, with.icon.right);
        for (const Box& b : with.buttons) {
            EXPECT_GE(b.top, std::max(with.text.bottom, with.icon.bottom));
            EXPECT_LE(b.right + with.window.clientLeft, with.window.raster.width());
        }
        // The icon's ink counts the pixels of the picture without text that differ from the button
        // face colour. Text is absent there, so only the icon is counted.
        int iconInk = 0;
        for (int y = with.icon.top; y < with.icon.bottom; ++y) {
            for (int x = with.icon.left; x < with.icon.right; ++x) {
                const Box at = onWindow(without.window, {x, y, x, y});
                iconInk += without.window.raster.at(at.left, at.top) != sim::colour::kButtonFace;
            }
        }
        EXPECT_GT(iconInk, 200) << "the icon";
    }
    // One ampersand of the text stays one: the text is wider than the same without it.
    const sim::ScreenFont* font = sim::messageFont();
    ASSERT_NE(font, nullptr);
    const sim::MessageBoxPicture amp =
        sim::drawMessageBox({"Vextaro", "A & B", sim::MessageIcon::None, {"OK"}});
    EXPECT_EQ(amp.text.width(), font->width("A & B"));
}

}  // namespace
}  // namespace vext::test
