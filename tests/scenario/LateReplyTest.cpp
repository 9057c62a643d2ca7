// A byte the box sends late, as a busy bench PC whose USB path stalls sees it: a reply that is
// still coming is not taken for a missing one, and the bytes of a reply that did come too late
// are not read as the replies of the commands after it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/scenario/Harness.h"
#include "tests/scenario/TranscriptLines.h"

namespace {

using scenario::Lines;
using scenario::StartsWith;

std::vector<std::string> Run(const std::string& script) {
    std::ostringstream transcript;
    {
        scenario::Harness harness(transcript);
        harness.RunScript(script, SAMPLE_PROGRAM_FOLDER);
    }
    return Lines(transcript.str());
}

const char* const ShowConnect =
    "show Connected SocketLimit HtSelectable SwitchBoardsA SwitchBoardsB BoxNodeCount "
    "StaticTextStatus StaticTextSwNb\n";

// The lines a connect ends with, and every box it showed.
struct Outcome {
    std::vector<std::string> fields;
    std::vector<std::string> boxes;
};

Outcome Connect(const std::string& fault) {
    Outcome o;
    for (const std::string& line : Run("start\n" + fault + "click PowerBtn\n" + ShowConnect)) {
        if (StartsWith(line, "field ") || StartsWith(line, "control ")) o.fields.push_back(line);
        if (StartsWith(line, "box ")) o.boxes.push_back(line);
    }
    return o;
}

// What the box of the default bench sends at connect, byte by byte (counted from 0): 't' and
// 'w' to the probes, the version "1.04" with its NUL, the 64-byte configuration block, the
// supplies ('2', 8 bytes), the switch boards ('N', 2), then for the standby values two 'U' and
// an 'M' (echo, 30 reply bytes and 'k' each) and the supplies again.
struct ConnectPart {
    const char* name;
    int first;
    int count;
};

void PrintTo(const ConnectPart& part, std::ostream* os) {
    *os << part.name;
}

class LateByteAtConnect : public ::testing::TestWithParam<ConnectPart> {};

// Each byte 60 ms late (and the line keeping its order, every byte after it): the block needs
// 67 ms on the wire at 9600 baud, so 60 ms more is past the 100 ms it had.
TEST_P(LateByteAtConnect, LeavesTheConnectWhole) {
    const Outcome clean = Connect("");
    ASSERT_TRUE(clean.boxes.empty());
    ASSERT_EQ(clean.fields.at(0), "field Connected = 1");
    const ConnectPart& part = GetParam();
    for (int index = part.first; index < part.first + part.count; ++index) {
        SCOPED_TRACE("byte " + std::to_string(index) + " of the box 60 ms late");
        const Outcome late = Connect("fault box-to-pc " + std::to_string(index) + " delay 60\n");
        EXPECT_EQ(late.boxes, clean.boxes);
        EXPECT_EQ(late.fields, clean.fields);
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, LateByteAtConnect,
                         ::testing::Values(ConnectPart{"Probes", 0, 2},
                                           ConnectPart{"Version", 2, 5},
                                           ConnectPart{"ConfigurationBlock", 7, 64},
                                           ConnectPart{"SuppliesAndSwitchBoards", 71, 10},
                                           ConnectPart{"StandbyValues", 81, 104}),
                         [](const auto& info) { return std::string(info.param.name); });

// A continuity run of the 24-wire sample: after the line of each wire the supplies ('2', 8
// bytes from the box), then the next wire's selection ('O': 'o', 'k', 'R') and its readings
// ('2' each). A byte late there, counted from the line of wire 5.
struct RunCase {
    const char* name;
    int byte;
    int delayMs;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class LateByteInARun : public ::testing::TestWithParam<RunCase> {};

// What the operator sees of the run (report lines and boxes), and what the box was sent.
std::vector<std::string> RunCable24(const std::string& fault) {
    std::vector<std::string> seen;
    const std::string script = "operator careful\nstart\nclick PowerBtn\n"
                               "select CableLst Cable 24 wires straight\n"
                               "check CheckBoxIso off\ncheck CheckBoxTOs off\ncommands\n" +
                               fault + "click StartBtn\ncommands\n";
    for (const std::string& line : Run(script))
        if (StartsWith(line, "report ") || StartsWith(line, "box ") ||
            StartsWith(line, "commands "))
            seen.push_back(line);
    return seen;
}

// The run ends as on a quiet line, and every command went once: no late byte was read as
// another command's reply.
TEST_P(LateByteInARun, EndsAsOnAQuietLine) {
    const std::vector<std::string> clean = RunCable24("");
    ASSERT_GT(clean.size(), 30u);
    const RunCase& c = GetParam();
    const std::vector<std::string> late =
        RunCable24("when-report \"Connection between  PlugA.  5-E\" fault box-to-pc " +
                   std::to_string(c.byte) + " delay " + std::to_string(c.delayMs) + "\n");
    EXPECT_EQ(late, clean);
}

INSTANTIATE_TEST_SUITE_P(
    Run, LateByteInARun,
    ::testing::Values(
        // The supplies' last word in the readings of wire 6, past the 100 ms it once had: it
        // was read as the next reading's reference ("12 V power out of range", a stopped run).
        RunCase{"AReadingsWordWaitedFor", 18, 110},
        // The supplies' last byte after the line, past what its word waits: it comes while the
        // selection waits for a quiet line, and is not read as its echo.
        RunCase{"ASupplyByteOutwaited", 7, 250}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
