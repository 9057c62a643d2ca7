// A byte the box sends late, or one the PC sends late, as a busy bench PC whose USB path stalls
// sees it: a reply that is still coming is not taken for a missing one, the bytes of a reply that
// did come too late are not read as the replies of the commands after it, a reading that never
// came is not judged, and the box is never left taking the program's bytes as the payload of a
// frame given up: the connect, the run or the click after it is whole.

#include <gtest/gtest.h>

#include <algorithm>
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

// --- Later than a read's own room: the next run, or the next click, is whole ----------------

// The lines of a transcript that tell what the operator saw: report lines and boxes.
std::vector<std::string> Seen(const std::vector<std::string>& lines) {
    std::vector<std::string> seen;
    for (const std::string& line : lines)
        if (StartsWith(line, "report ") || StartsWith(line, "box ")) seen.push_back(line);
    return seen;
}

// Two runs of the 24-wire sample on one connection, what the operator saw of each; the fault
// (if any) given before the first.
struct TwoRuns {
    std::vector<std::string> first, second;
};

TwoRuns RunTwice(const std::string& fault) {
    const std::string script = "operator careful\nstart\nclick PowerBtn\n"
                               "select CableLst Cable 24 wires straight\n" +
                               fault + "click StartBtn\ncommands\nclick StartBtn\n";
    const std::vector<std::string> lines = Run(script);
    const auto between = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return StartsWith(line, "> commands");
    });
    return {Seen({lines.begin(), between}), Seen({between, lines.end()})};
}

// A run hit by a late byte: as on a quiet line, or stopped because the box did not answer, and
// nothing else said (no supply or standby fault from a reading that never came).
void ExpectWholeOrStopped(const std::vector<std::string>& run,
                          const std::vector<std::string>& quiet) {
    if (run == quiet) return;
    std::vector<std::string> boxes;
    for (const std::string& line : run)
        if (StartsWith(line, "box ")) boxes.push_back(line);
    ASSERT_EQ(boxes.size(), 2u) << "a run that differs must have stopped, and said why only";
    EXPECT_NE(boxes[0].find("Calbrix box not responding to command"), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[1].find("\"Test stopped\""), std::string::npos) << boxes[1];
}

struct LateCase {
    const char* direction;
    int firstPlace;
    int stride;
    int places;
    double delayMs;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.direction << " " << c.delayMs << " ms";
}

class LateByteInARunThenASecondRun : public ::testing::TestWithParam<LateCase> {};

// One byte late at places spread over the whole run (the standby check, the continuity part's
// selections and readings, the isolation part's measures, the closing reset): the run is as on
// a quiet line or stopped with "not responding", and the second run on the same connection is
// whole.
TEST_P(LateByteInARunThenASecondRun, TheNextRunIsWhole) {
    const TwoRuns quiet = RunTwice("");
    ASSERT_GT(quiet.first.size(), 30u);
    ASSERT_EQ(quiet.first, quiet.second);
    const LateCase& c = GetParam();
    for (int i = 0; i < c.places; ++i) {
        const int place = c.firstPlace + i * c.stride;
        SCOPED_TRACE("byte " + std::to_string(place) + " " + c.direction);
        const TwoRuns late =
            RunTwice("fault " + std::string(c.direction) + " " + std::to_string(place) + " delay " +
                     std::to_string(int(c.delayMs)) + "\n");
        ExpectWholeOrStopped(late.first, quiet.first);
        EXPECT_EQ(late.second, quiet.second);
    }
}

// About 9 500 bytes come from the box in a run, about 4 400 go to it.
INSTANTIATE_TEST_SUITE_P(Run, LateByteInARunThenASecondRun,
                         ::testing::Values(LateCase{"box-to-pc", 0, 613, 16, 300},
                                           LateCase{"box-to-pc", 211, 613, 16, 1000},
                                           LateCase{"box-to-pc", 401, 613, 16, 3000},
                                           LateCase{"box-to-pc", 97, 1201, 8, 6000},
                                           LateCase{"pc-to-box", 0, 293, 16, 1000},
                                           LateCase{"pc-to-box", 131, 293, 16, 3000}),
                         [](const auto& info) {
                             return std::string(info.param.direction[0] == 'b' ? "FromTheBox"
                                                                               : "FromThePc") +
                                    std::to_string(int(info.param.delayMs)) + "ms";
                         });

// The idle window's supply readings before a run, one of their bytes late: the timer skips a
// reading that did not come, and the run after it is whole.
TEST(LateByteAtIdle, TheRunAfterItIsWhole) {
    const auto runAfterIdle = [](const std::string& fault) {
        return Seen(::Run("operator careful\nstart\nclick PowerBtn\n"
                          "select CableLst Cable 24 wires straight\n" +
                          fault + "wait 12000\nclick StartBtn\n"));
    };
    const std::vector<std::string> quiet = runAfterIdle("");
    ASSERT_GT(quiet.size(), 30u);
    for (const int delayMs : {1000, 2000, 3000})
        for (int place = 0; place < 32; place += 3) {
            SCOPED_TRACE("byte " + std::to_string(place) + " " + std::to_string(delayMs) + " ms");
            EXPECT_EQ(runAfterIdle("fault box-to-pc " + std::to_string(place) + " delay " +
                                   std::to_string(delayMs) + "\n"),
                      quiet);
        }
}

class LateByteAtConnectThenAClick : public ::testing::TestWithParam<double> {};

// A byte of the connect's first 91 (probes, version, block, supplies, switch boards) late past
// what its read waits: the connect ends connected with the box's true configuration and no
// message, or not connected and told that the box did not answer; and the click after it
// connects whole.
TEST_P(LateByteAtConnectThenAClick, ConnectsTrulyOrSaysSo) {
    const double delayMs = GetParam();
    const Outcome clean = Connect("");
    ASSERT_TRUE(clean.boxes.empty());
    for (int index = 0; index <= 90; ++index) {
        SCOPED_TRACE("byte " + std::to_string(index) + " of the box " +
                     std::to_string(int(delayMs)) + " ms late");
        const std::string fault = "fault box-to-pc " + std::to_string(index) + " delay " +
                                  std::to_string(int(delayMs)) + "\n";
        const Outcome late = Connect(fault);
        if (late.boxes.empty()) {
            EXPECT_EQ(late.fields, clean.fields);
            continue;
        }
        ASSERT_EQ(late.boxes.size(), 1u);
        const std::string& box = late.boxes[0];
        EXPECT_TRUE(box.find("Calbrix box not responding to command") != std::string::npos ||
                    box.find("\"Communication time-out\"") != std::string::npos)
            << box;
        EXPECT_EQ(std::count(late.fields.begin(), late.fields.end(),
                             "control StaticTextStatus caption=\"Connected\" "
                             "background=0xFF00000F text-colour=0x008000 enabled=1 visible=1"),
                  0);
        // The next click, once the timer has closed the port.
        const Outcome next = Connect(fault + "click PowerBtn\nwait 2000\n");
        EXPECT_EQ(next.boxes, late.boxes) << "the next click said something";
        EXPECT_EQ(next.fields, clean.fields);
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, LateByteAtConnectThenAClick,
                         ::testing::Values(150.0, 300.0, 3000.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "ms"; });

} // namespace
