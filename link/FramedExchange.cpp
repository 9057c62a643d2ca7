#include "link/FramedExchange.h"

#include "link/Crc7.h"

#include <algorithm>

namespace boxlink {

namespace {
// A byte of the box is waited for past its time-out as a late one; the unit's long time-outs
// already hold its own work and are not stretched.
int WaitFor(const ExpectedByte& expected) {
    return expected.timeoutMs + (expected.from == Answerer::Box ? StallAllowanceMs : 0);
}
} // namespace

uint8_t EchoOf(uint8_t command) {
    return static_cast<uint8_t>(command | 0x20);
}

Attempt AttemptFrame(TPortVirt& port, platform::EventPump& events, const Frame& frame,
                     uint8_t* reply, Answerer* failedBy) {
    const auto failed = [failedBy](Answerer who, Attempt how) {
        if (failedBy) *failedBy = who;
        return how;
    };
    // The box may have taken the command byte, and a byte of ours would be its payload.
    const auto unsettled = [&](Answerer who, int b) {
        port.MarkUnsettled();
        return failed(who, b < 0 ? Attempt::Missing : Attempt::Garbled);
    };
    port.WriteByte(frame.command);
    if (const int echo = port.ReadByte(EchoTimeoutMs + StallAllowanceMs);
        echo != EchoOf(frame.command))
        return unsettled(Answerer::Box, echo);
    events.ProcessMessages();
    // The box has the command and takes the whole payload: from here on the frame is finished as
    // the box expects it.
    for (uint8_t b : frame.payload) port.WriteByte(b);
    for (const ExpectedByte& ack : frame.acks) {
        const int b = port.ReadByte(WaitFor(ack));
        if (b == ack.value) continue;
        if (b == RefusedByte && ack.from == Answerer::Box) return failed(ack.from, Attempt::Failed);
        if (b < 0 && ack.from == Answerer::Unit) {
            // The box has passed the frame on and holds nothing; the unit may never answer, and
            // an answer that comes after the quiet wait is a wrong echo to the next attempt.
            port.MarkOutOfStep();
            return failed(ack.from, Attempt::Failed);
        }
        return unsettled(ack.from, b);
    }
    if (!frame.hasReply) return Attempt::Done;

    // The program does not judge the reply: it returns the CRC of what it stored and the
    // box's 'k' confirms that both sides saw the same bytes.
    int got = 0;
    for (int i = 0; i < ChannelReplyBytes; ++i) {
        const int wait = (i == 0 ? frame.firstReplyTimeoutMs : NextReplyByteTimeoutMs);
        const int b = got < i ? -1 : port.ReadByte(wait + StallAllowanceMs);
        if (b >= 0) ++got;
        reply[i] = b < 0 ? 0xFF : static_cast<uint8_t>(b);
    }
    // A box that sent no reply byte may still be measuring or waiting for a payload byte that
    // was lost: a CRC byte could be taken for either.
    if (got == 0) return unsettled(Answerer::Box, -1);
    port.WriteByte(Crc7(reply, ChannelReplyBytes));
    if (got < ChannelReplyBytes) {
        // It sends the rest and then answers the CRC.
        port.MarkOwed(ChannelReplyBytes - got + 1);
        return failed(Answerer::Box, Attempt::Missing);
    }
    const int final = port.ReadByte(FinalAckTimeoutMs + StallAllowanceMs);
    if (final == 'k') return Attempt::Done;
    if (final == RefusedByte) return failed(Answerer::Box, Attempt::Failed);
    return unsettled(Answerer::Box, final);
}

int FirstReplyTimeoutFor(uint8_t timingSteps, uint8_t timingShift) {
    // The box measures 50 x steps + (50 << shift) ms; beyond the longest wait the shift does not
    // matter, so it is not shifted out of range.
    const int64_t measureMs = int64_t{50} * timingSteps +
                              (timingShift < 16 ? int64_t{50} << timingShift
                                                : int64_t{LongestFirstReplyByteTimeoutMs});
    const int64_t wait = std::max<int64_t>(FirstReplyByteTimeoutMs, measureMs + 1000);
    return static_cast<int>(std::min<int64_t>(wait, LongestFirstReplyByteTimeoutMs));
}

void RaiseIfLinkLost(const TPortVirt& port, uint8_t command) {
    if (const DeviceFault fault = port.LastFault(); LinkLost(fault))
        throw BoxCommandFailed(static_cast<char>(command), fault);
}

void BeginCommand(TPortVirt& port, uint8_t command) {
    RaiseIfLinkLost(port, command);
    port.Resync();
    RaiseIfLinkLost(port, command);
}

bool ReadOwed(TPortVirt& port, uint8_t* into, int count, int timeoutMs, int alsoOwed) {
    const int got = std::max(port.ReadBlock(into, count, timeoutMs + StallAllowanceMs), 0);
    if (got == count) return true;
    port.MarkOwed(count - got + alsoOwed);
    return false;
}

void RunAttempts(TPortVirt& port, uint8_t command, bool echoed,
                 const std::function<Attempt()>& attempt, const std::function<Answerer()>& silent) {
    BeginCommand(port, command);
    // Silences this command may repeat after: one for a framed command, none for a reply
    // without an echo, and none while a box that the command before found silent has still
    // said nothing.
    const bool silentBefore = port.Silent();
    const uint64_t atStart = port.Heard();
    const auto repeatsAfterSilence = [&] {
        return (echoed ? 1 : 0) - (silentBefore && port.Heard() == atStart ? 1 : 0);
    };
    int silences = 0;
    int troubled = 0;
    for (int n = 1;; ++n) {
        const uint64_t before = port.Heard();
        const Attempt result = attempt();
        if (result == Attempt::Done) return;
        RaiseIfLinkLost(port, command);
        const auto giveUp = [&](bool fellSilent) {
            if (fellSilent) {
                // What it owes may still come, and the box may hold the frame as long: the next
                // command waits again.
                port.MarkUnsettled();
                port.MarkSilent();
            }
            return BoxCommandFailed(static_cast<char>(command), n,
                                    silent ? silent() : Answerer::Box);
        };
        const bool missing = result == Attempt::Missing;
        if (result != Attempt::Failed) ++troubled;
        if (n == BoxCommandMaxAttempts || troubled == TroubledAttemptsMax) throw giveUp(missing);
        // Nothing at all came, and no repeat is left: no need to wait to know.
        if (missing && port.Heard() == before && silences >= repeatsAfterSilence())
            throw giveUp(true);
        // The line is brought into step before the repeat: the late rest of this attempt's
        // reply is read, or a frame the box may hold is left to drop.
        const uint64_t after = port.Heard();
        port.Resync();
        RaiseIfLinkLost(port, command);
        if (missing && port.Heard() == after && silences++ >= repeatsAfterSilence())
            throw giveUp(true);
    }
}

void RunFrame(TPortVirt& port, platform::EventPump& events, const Frame& frame, uint8_t* reply) {
    // One attempt that the box itself failed makes it the box's failure: a unit that does not
    // answer leaves the box answering its own bytes every time.
    Answerer silent = Answerer::Unit;
    RunAttempts(
        port, frame.command, true,
        [&] {
            Answerer failedBy = Answerer::Box;
            const Attempt result = AttemptFrame(port, events, frame, reply, &failedBy);
            if (result != Attempt::Done && failedBy == Answerer::Box) silent = Answerer::Box;
            return result;
        },
        [&] { return silent; });
}

std::vector<uint8_t> ListsWithCrc(const NodeList& listA, const NodeList& listB) {
    std::vector<uint8_t> bytes(listA.begin(), listA.end());
    bytes.insert(bytes.end(), listB.begin(), listB.end());
    bytes.push_back(Crc7(bytes.data(), bytes.size()));
    return bytes;
}

ChannelReply WordsOfReply(const uint8_t* bytes) {
    ChannelReply words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

} // namespace boxlink
