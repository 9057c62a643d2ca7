// The take-out panel changes colour many times at every end of a run: its buttons look as plain
// push buttons of the panel's colours do, and a window that goes through the colours of
// thousands of ends holds no more memory than after the first few.

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "engine/TakeOuts.h"
#include "interface/Main.h"
#include "interface/widgets/SteadyPaletteButton.h"
#include "tests/support/FakeFtdi.h"
#include "tests/support/TestServices.h"

#if defined(__SANITIZE_ADDRESS__)
#define CALBRIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALBRIX_ASAN 1
#endif
#endif
#ifdef CALBRIX_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace testing_support;

namespace {

// The bytes the program has allocated and not freed.
double HeapBytes() {
#ifdef CALBRIX_ASAN
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
#endif
}

void Paint() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Plain push buttons and steady-palette ones on panels of one colour, side by side.
TEST(SteadyPaletteButtonTest, LooksAsAPlainPushButtonInEveryColourAndState) {
    const platform::TColor colours[] = {platform::clWhite, platform::clLime, platform::clRed,
                                        platform::clBlack, engine::FadeColour(13)};
    for (const platform::TColor colour : colours) {
        QFrame panel;
        panel.setFrameShape(QFrame::StyledPanel);
        panel.setAutoFillBackground(true);
        panel.resize(250, 70);
        QPushButton plain("Check again", &panel);
        SteadyPaletteButton steady("Check again", &panel);
        plain.setGeometry(8, 8, 234, 24);
        steady.setGeometry(8, 38, 234, 24);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, platform::ToQColor(colour));
        panel.setPalette(palette);
        for (const bool enabled : {true, false}) {
            for (const bool isDefault : {false, true}) {
                plain.setEnabled(enabled);
                steady.setEnabled(enabled);
                plain.setDefault(isDefault);
                steady.setDefault(isDefault);
                const QImage face = plain.grab().toImage();
                EXPECT_EQ(steady.grab().toImage(), face)
                    << std::hex << colour << " enabled " << enabled << " default " << isDefault;
                // Not a face that ignores the colour: the outline follows the panel.
                if (colour == platform::clRed && enabled && !isDefault) {
                    EXPECT_GT(qRed(face.pixel(face.width() / 2, 0)),
                              qGreen(face.pixel(face.width() / 2, 0)) + 40);
                }
            }
        }
    }
}

class TakeOutPanelTest : public ::testing::Test {
protected:
    TestPlatform p;
    FakeFtdi ftdi{p.clock};
    platform::Services services = ServicesOf(p, ftdi);
    std::unique_ptr<TMainFrm> frm;

    void SetUp() override {
        frm = std::make_unique<TMainFrm>(services);
        frm->Timer1->SetEnabled(false);
        frm->show();
        frm->ShowTestPanel(true);
        frm->CheckAgainBtn->setEnabled(true);
        Paint();
    }

    // The colours of the panel at one end of the take-out part: the first contact's fade,
    // the good readings, a touch of the second end and a lost contact, each painted.
    void OneEnd() {
        std::vector<platform::TColor> colours{platform::clWhite};
        for (int step = 0; step < engine::FadeSteps; ++step)
            colours.push_back(engine::FadeColour(step));
        for (const platform::TColor colour :
             {platform::clWhite, platform::clLime, platform::clWhite, platform::clBlack,
              platform::clWhite, platform::clRed, platform::clWhite})
            colours.push_back(colour);
        for (const platform::TColor colour : colours) {
            frm->SetPanelTestContColour(colour);
            Paint();
        }
    }
};

TEST_F(TakeOutPanelTest, ColoursOfThousandsOfEndsHoldNoMemory) {
    ASSERT_TRUE(frm->PanelTestCont->isVisible());
    for (int end = 0; end < 20; ++end) OneEnd();
    const double before = HeapBytes();
    // About 7 000 colours: each one held close to a kilobyte in the pixmap cache's names
    // alone, and the cache's pictures on top until its limit.
    for (int end = 0; end < 200; ++end) OneEnd();
    const double held = HeapBytes() - before;
    EXPECT_LT(held, 1024.0 * 1024) << held / 1024 << " KB held";
    EXPECT_EQ(frm->PanelTestContColour, platform::clWhite);
}

} // namespace
