// A bench day in one process: run after run, with Saves and Prints and the other windows the
// runs open, the program holds no more windows at the end than after its first runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <set>
#include <sstream>
#include <string>

#include "interface/Main.h"
#include "interface/Pictures.h"
#include "tests/scenario/Harness.h"
#include "tests/scenario/TranscriptLines.h"

namespace {

using scenario::Lines;
using scenario::StartsWith;

struct LiveWindows {
    qsizetype dialogs = 0; // of the main window
    qsizetype widgets = 0; // of the whole process
};

LiveWindows Live(TMainFrm& window) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {window.findChildren<QDialog*>().size(), QApplication::allWidgets().size()};
}

size_t Count(const std::string& transcript, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : Lines(transcript)) n += StartsWith(line, prefix) ? 1 : 0;
    return n;
}

// The operator's steps of one run of the sample test: a new serial number at its end and the
// report saved; every third run also a Save and a Print of the report.
void OneRun(scenario::Harness& harness, int number) {
    harness.RunStep("dialog SerialFrm type ComboBoxSerialNumber \"SN " + std::to_string(number) +
                    "\"");
    harness.RunStep("dialog SerialFrm click ButtonOK");
    harness.RunStep("save-as run.txt");
    harness.RunStep("click StartBtn");
    if (number % 3 != 0) return;
    harness.RunStep("save-as saved.rtf");
    harness.RunStep("click SaveBtn");
    harness.RunStep("print-to certificate.pdf");
    harness.RunStep("click PrintButton");
}

TEST(BenchDay, RunsSavesAndPrintsLeaveNoWindowBehind) {
    std::ostringstream transcript;
    scenario::Harness harness(transcript);
    harness.RunScript("operator careful\n"
                      "start\n"
                      "click PowerBtn\n"
                      "select CableLst Cable 24 wires straight\n",
                      SAMPLE_PROGRAM_FOLDER);
    int run = 0;
    while (run < 3) OneRun(harness, ++run);
    const LiveWindows first = Live(*harness.Window());
    while (run < 15) OneRun(harness, ++run);
    const LiveWindows later = Live(*harness.Window());

    // The runs did open the report information each time: at each run's end, and at each
    // Save and each Print.
    EXPECT_EQ(Count(transcript.str(), "dialog SerialFrm caption=\"Report Information\""),
              15u + 2 * 5);
    EXPECT_EQ(harness.Window()->SerialNumberList.size(), 15u);
    EXPECT_EQ(later.dialogs, first.dialogs);
    EXPECT_EQ(later.widgets, first.widgets);
}

// The monitor of a self-test under "/ISO9001", the relay range of a relays test under
// "/PARTIALRELAYSTEST" and the category results of a chart bin, each opened again and again.
TEST(BenchDay, TheMonitorTheRelayRangeAndTheCategoryResultsLeaveNoWindowBehind) {
    std::ostringstream transcript;
    scenario::Harness harness(transcript);
    harness.RunScript("operator careful\n"
                      "args /ISO9001 /PARTIALRELAYSTEST\n"
                      "start\n"
                      "click PowerBtn\n",
                      SAMPLE_PROGRAM_FOLDER);
    auto round = [&] {
        harness.RunStep("select CableLst Calbrix box self-test");
        harness.RunStep("check CheckBoxIso off");
        harness.RunStep("click StartBtn");
        harness.RunStep("select CableLst Brevant switching unit 48 channels");
        harness.RunStep("check CheckBoxIso off");
        harness.RunStep("dialog PartialRelaysFrm type EditTo 2");
        harness.RunStep("dialog PartialRelaysFrm click ButtonOK");
        harness.RunStep("click StartBtn");
        harness.RunStep("mouse-down ImageDistribRelays 30 50");
    };
    round();
    const LiveWindows first = Live(*harness.Window());
    for (int i = 0; i < 4; ++i) round();
    const LiveWindows later = Live(*harness.Window());

    EXPECT_EQ(Count(transcript.str(), "dialog MonitorFrm closed"), 5u);
    EXPECT_EQ(Count(transcript.str(), "dialog PartialRelaysFrm closed"), 5u);
    EXPECT_EQ(Count(transcript.str(), "dialog CategoryResultsFrm closed"), 5u);
    EXPECT_EQ(later.dialogs, first.dialogs);
    EXPECT_EQ(later.widgets, first.widgets);
}

// Connecting and disconnecting all day: the start button's glyph and the window's animated
// icon are the same few pictures at every state change, not new ones that Qt's pixmap cache
// would keep another copy of each time.
TEST(BenchDay, ConnectingAndDisconnectingShowsTheSamePictures) {
    std::ostringstream transcript;
    scenario::Harness harness(transcript);
    harness.RunScript("start\n", SAMPLE_PROGRAM_FOLDER);
    TMainFrm& window = *harness.Window();
    std::set<qint64> shown;
    auto look = [&] {
        shown.insert(window.StartBtn->icon().pixmap(16, 16).cacheKey());
        shown.insert(window.windowIcon().pixmap(32, 32).cacheKey());
    };
    constexpr int Cycles = 30;
    for (int i = 0; i < Cycles; ++i) {
        harness.RunStep("click PowerBtn");
        ASSERT_TRUE(window.Connected) << i;
        look();
        harness.RunStep("click PowerBtn");
        harness.RunStep("ticks 2");
        ASSERT_FALSE(window.Connected) << i;
        look();
    }
    // The start glyph and the frames of the icon, whichever the ticks showed.
    EXPECT_LE(shown.size(), 1u + AnimationFrameCount);
}

} // namespace
