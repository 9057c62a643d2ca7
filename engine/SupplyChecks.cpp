// Supply, switch-board and standby checks and the reading conversions on the main window.

#include "engine/Checks.h"
#include "engine/Conversions.h"
#include "interface/ColorLabel.h"
#include "interface/Main.h"
#include "link/FramedExchange.h"
#include "results/ValueTexts.h"

namespace {
// "0.000" with the user's decimal separator.
std::string ThreeDecimals(double value, char separator) {
    return results::FormatFixed(value, 3, separator);
}

// Recolours a reading and its caption together: button face on black when in range, white on red
// when not. It returns early when the reading already has the wanted background, so a tick that
// gives the same verdict repaints nothing; the caption is taken to follow the reading's colours.
void Judge(ColorLabel* value, ColorLabel* caption, bool inRange) {
    const TColor background = inRange ? platform::clBtnFace : platform::clRed;
    const TColor text = inRange ? platform::clBlack : platform::clWhite;
    if (value->Background() == background) return;
    value->SetColours(background, text);
    caption->SetColours(background, text);
}
} // namespace

// The conversion scales by Supply5V, so it depends on the last supply reading taken.
int64_t TMainFrm::RawToIsolationOhms(int32_t raw) const {
    return engine::RawToIsolationOhms(raw, Supply5V);
}

int32_t TMainFrm::RawToContinuityOhms(uint16_t raw) const {
    return engine::RawToContinuityOhms(raw, Supply5V);
}

// A failed supply only ever sets StopRequested and CancelRequested; nothing here clears them. The
// 12 V figure is derived from Supply12Raw through the measured 5 V, so a wrong 5 V also moves the
// 12 V verdict. Timer1Timer calls this only after IdleReadSupplies returned a reading.
void TMainFrm::CheckSupplies() {
    const bool fiveOk = engine::Supply5VInRange(Supply5V);
    if (!fiveOk) StopRequested = CancelRequested = true;
    Judge(StaticText5V, Label1, fiveOk);

    const float volts12 = engine::Supply12Volts(Supply12Raw, Supply5V);
    const bool twelveOk = engine::Supply12VInRange(volts12);
    if (!twelveOk) StopRequested = CancelRequested = true;
    Judge(StaticTextBatt, Label12, twelveOk);

    StaticText5V->setText(
        QString::fromStdString(ThreeDecimals(Supply5V, FormatSettings.DecimalSeparator) + " V"));
    StaticTextBatt->setText(
        QString::fromStdString(ThreeDecimals(volts12, FormatSettings.DecimalSeparator) + " V"));
    // Lets the new colours and texts paint before the caller goes on.
    services_.events.ProcessMessages();
}

void TMainFrm::DetectSwitchBoards() {
    // Left at 0 unless both plugs match the expected boards, so a failed detection or a raise from
    // RunAttempts leaves no node count.
    BoxNodeCount = 0;
    // 'N': no connected check or echo. Masks that did not both come tell nothing of the boards:
    // the box is asked again once the line is in step, and a box that does not answer raises.
    SwitchBoardsA = SwitchBoardsB = 0;
    StaticTextSwNb->setText("-");
    uint8_t masks[2] = {0, 0};
    boxlink::RunAttempts(*Port, 'N', false, [&] {
        Port->WriteByte('N');
        return boxlink::ReadOwed(*Port, masks, 2, 1000) ? boxlink::Attempt::Done
                                                        : boxlink::Attempt::Missing;
    });
    SwitchBoardsA = masks[0];
    SwitchBoardsB = masks[1];

    const auto expected = engine::ExpectedSwitchBoards(SocketLimit);
    const int topA = engine::TopBoard(SwitchBoardsA);
    const int topB = engine::TopBoard(SwitchBoardsB);
    // Each plug shows 24 pins per board up to its top board, for example a top board of 3 shows
    // 96.
    StaticTextSwNb->setText(QString::number(24 * topA + 24) + "+" +
                            QString::number(24 * topB + 24));

    // Both plugs must match the expected mask exactly; the node count is then taken from plug A's
    // top board alone.
    if (SwitchBoardsA == expected.mask && SwitchBoardsB == expected.mask) {
        BoxNodeCount = 24 * topA + 24;
        return;
    }
    // Lists one line per expected board, board i covering pins 24i+1 to 24i+24, so i = 1 gives
    // "25-48".
    auto reportPlug = [&](const char* title, int32_t mask) {
        AddReportLine(title, platform::clWindowText, 0);
        for (int i = 0; i < expected.boards; ++i) {
            const std::string range =
                std::to_string(24 * i + 1) + "-" + std::to_string(24 * i + 24) + " :\t";
            if (mask & (1 << i))
                AddReportLine(range + "OK", platform::clGreen, 0);
            else
                AddReportLine(range + "Not detected", platform::clRed, 0);
        }
    };
    reportPlug("A Plug Switch Boards :", SwitchBoardsA);
    AddReportLine("", platform::clWindowText, 0);
    reportPlug("B Plug Switch Boards :", SwitchBoardsB);
    AddReportLine(" ", platform::clWindowText, 0);
    ShowMessage("Internal switch boards problem/failure/malfunction", platform::MsgIcon::Error);
}

// Nodes 1 to 96 are on plug A and 97 to 192 on plug B, and a Wiring entry of -1 is unused. For
// example, node 49 is A board 2, and node 100 is B board (100-97)/24 = 0. The first used node on
// an absent board gives true.
bool TMainFrm::MissingSwitchBoards() const {
    for (int n = 1; n <= 192; ++n) {
        if (Wiring[static_cast<size_t>(n)] == -1) continue;
        const int32_t mask = n <= 96 ? SwitchBoardsA : SwitchBoardsB;
        const int board = n <= 96 ? (n - 1) / 24 : (n - 97) / 24;
        if ((mask & (1 << board)) == 0) return true;
    }
    return false;
}

bool TMainFrm::PinsBeyondSocketLimit() const {
    for (int n = 1; n <= 192; ++n) {
        if (Wiring[static_cast<size_t>(n)] == -1) continue;
        // The pin within its plug, for example node 150 gives pin 54. It is compared with
        // SocketLimit, which applies to each plug alike.
        const int pin = n <= 96 ? n : n - 96;
        if (pin > SocketLimit) return true;
    }
    return false;
}

// Returns true after showing the warning when at least one value is out of range, and false
// without a message otherwise. Channels 0 to 11 are judged, along with the take-out reading.
bool TMainFrm::CheckStandbyValues() {
    std::string text = "Out of range standby values :\n";
    int count = 0;
    const char separator = FormatSettings.DecimalSeparator;
    // A reference that reads 0 is a dead reference, what the check is there to find: every
    // channel is judged against it all the same, and only its voltage cannot be given.
    auto judgeChannels = [&](const char* kind) {
        const uint16_t reference = ChannelReadings[ReplyWordReference];
        for (int j = 0; j < 12; ++j) {
            const uint16_t word = ChannelReadings[static_cast<size_t>(j)];
            if (!engine::StandbyOutOfRange(word, reference)) continue;
            text += std::string(kind) + "[" + std::to_string(j + 1) +
                    "] = " + engine::StandbyValueText(word, reference, separator) + "\n";
            ++count;
        }
    };
    // The isolation channels are read twice with a 100 ms pause between the reads; only the second
    // reading is judged.
    BoxReadIsolationChannels(ChannelReadings);
    services_.clock.Sleep(100);
    BoxReadIsolationChannels(ChannelReadings);
    judgeChannels("Isolation");
    BoxReadContinuityChannels(ChannelReadings);
    judgeChannels("Continuity");
    // '2' stores a reference of 0 as 1; the value is told from the word the box sent.
    const uint16_t supplyReference = BoxReadSupplies();
    if (engine::StandbyOutOfRange(TakeOutRaw, RefRaw)) {
        text +=
            "Take-out = " + engine::StandbyValueText(TakeOutRaw, supplyReference, separator) + "\n";
        ++count;
    }
    // The standard-value note is added in every case, but it is seen only when the warning is
    // shown.
    text += "(Standard value should be 2.50 V)";
    if (count == 0) return false;
    ShowMessage(text, platform::MsgIcon::Warning);
    return true;
}
