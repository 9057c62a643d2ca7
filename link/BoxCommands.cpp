// The box commands as operations of the main window: they read and write its fields.

#include <algorithm>
#include <vector>

#include "engine/Conversions.h"
#include "interface/Main.h"
#include "link/Crc7.h"
#include "link/FramedExchange.h"

namespace {
const char* const NotRespondingText = "Calbrix box not responding";

std::vector<uint8_t> WordsLowByteFirst(const std::array<uint16_t, 13>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}
} // namespace

bool TMainFrm::BoxConnectedCheck() {
    if (Connected) return true;
    ShowMessage(NotRespondingText, platform::MsgIcon::Warning);
    return false;
}

void TMainFrm::TimingBytes(std::vector<uint8_t>& payload) const {
    const bool automatic = TimingSteps == -1;
    payload.push_back(static_cast<uint8_t>(automatic ? AutoTimingSteps : TimingSteps));
    payload.push_back(static_cast<uint8_t>(automatic ? AutoTimingShift : TimingShift));
}

void TMainFrm::ReadReplyFrame(uint8_t command, std::vector<uint8_t> payload, ChannelReply& reply) {
    boxlink::Frame frame;
    frame.command = command;
    frame.payload = std::move(payload);
    if (command == 'T') frame.acks = {{'k', 1000}, {'R', 2000}};
    frame.hasReply = true;
    // A measure time longer than the usual wait for the reply must not make the reading fail.
    if (command == 'T' || command == 'U') {
        const size_t timing = command == 'T' && HtSelectable != 0 ? 1 : 0;
        frame.firstReplyTimeoutMs =
            boxlink::FirstReplyTimeoutFor(frame.payload[timing], frame.payload[timing + 1]);
    }
    uint8_t bytes[ChannelReplyBytes];
    boxlink::RunFrame(*Port, services_.events, frame, bytes);
    reply = boxlink::WordsOfReply(bytes);
}

void TMainFrm::BoxMeasure(const NodeList& listA, const NodeList& listB, ChannelReply& reply) {
    if (!BoxConnectedCheck()) return;
    std::vector<uint8_t> payload;
    if (HtSelectable != 0) payload.push_back(static_cast<uint8_t>(VoltageCode(HtVoltage)));
    TimingBytes(payload);
    const auto lists = boxlink::ListsWithCrc(listA, listB);
    payload.insert(payload.end(), lists.begin(), lists.end());
    ReadReplyFrame('T', std::move(payload), reply);
}

void TMainFrm::BoxSelectRelayNodes(const NodeList& listA, const NodeList& listB) {
    if (!BoxConnectedCheck()) return;
    boxlink::RunFrame(*Port, services_.events,
                      {'Y', boxlink::ListsWithCrc(listA, listB), {{'k', 1000}, {'R', 2000}}, false},
                      nullptr);
}

void TMainFrm::BoxSelectNodes(const NodeList& listA, const NodeList& listB) {
    if (!BoxConnectedCheck()) return;
    boxlink::RunFrame(*Port, services_.events,
                      {'O', boxlink::ListsWithCrc(listA, listB), {{'k', 1000}, {'R', 2000}}, false},
                      nullptr);
}

void TMainFrm::BoxReadIsolationChannels(ChannelReply& reply) {
    if (!BoxConnectedCheck()) return;
    std::vector<uint8_t> payload;
    TimingBytes(payload);
    ReadReplyFrame('U', std::move(payload), reply);
}

void TMainFrm::BoxReadContinuityChannels(ChannelReply& reply) {
    if (!BoxConnectedCheck()) return;
    ReadReplyFrame('M', {}, reply);
    RefRaw = reply[ReplyWordReference];
    Supply5V = engine::Supply5VFromReference(RefRaw);
    const double volts = Supply5V;
    if (!(volts >= 4.8 && volts <= 5.2))
        ShowMessage("5 V power out of range.", platform::MsgIcon::Information);
}

void TMainFrm::BoxSetMeterSwitch(const std::array<uint16_t, 13>& words) {
    if (!BoxConnectedCheck()) return;
    auto payload = WordsLowByteFirst(words);
    payload.push_back(Crc7(payload.data(), payload.size()));
    // The box acknowledges the words; the 'R' is the unit's, once it has switched.
    boxlink::RunFrame(*Port, services_.events,
                      {'S', payload, {{'k', 1000}, {'R', 5000, Answerer::Unit}}, false}, nullptr);
}

namespace {
// 'C' and 'D' make one attempt: echo, then 'R' from the meter.
bool RemoteModeExchange(TPortVirt& port, platform::EventPump& events, uint8_t command) {
    boxlink::BeginCommand(port, command);
    const bool answered =
        boxlink::AttemptFrame(port, events, {command, {}, {{'R', 3000, Answerer::Unit}}, false},
                              nullptr) == boxlink::Attempt::Done;
    // A unit that did not answer is the caller's to judge; a box that has gone is not.
    if (!answered) boxlink::RaiseIfLinkLost(port, command);
    return answered;
}
} // namespace

bool TMainFrm::BoxEnterRemoteMode() {
    if (!BoxConnectedCheck()) return false;
    return RemoteModeExchange(*Port, services_.events, 'C');
}

bool TMainFrm::BoxLeaveRemoteMode() {
    if (!BoxConnectedCheck()) return false;
    return RemoteModeExchange(*Port, services_.events, 'D');
}

void TMainFrm::BoxResetRelays() {
    NodesA.fill(0);
    NodesB.fill(0);
    if (!BoxConnectedCheck()) return;
    boxlink::RunFrame(*Port, services_.events, {'R', {}, {{'R', 2000}}, false}, nullptr);
}

namespace {
// The four words of '2', low byte first, read as blocks of two with their own time-outs.
constexpr int SupplyWordTimeoutsMs[4] = {500, 100, 100, 100};

// One '2': true when all four words came. A reply that came short is no reading: the box still
// owes its rest, which the port reads before the next command.
bool ReadSupplyWords(TPortVirt& port, uint8_t (&bytes)[8], int allowanceMs) {
    port.WriteByte('2');
    for (int w = 0; w < 4; ++w) {
        const int got =
            std::max(port.ReadBlock(bytes + 2 * w, 2, SupplyWordTimeoutsMs[w] + allowanceMs), 0);
        if (got < 2) {
            port.MarkOwed(8 - 2 * w - got);
            return false;
        }
    }
    return true;
}
} // namespace

void TMainFrm::StoreSupplyWords(const uint8_t (&bytes)[8]) {
    RefRaw = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    Supply12Raw = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
    TakeOutRaw = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
    TakeOutUnplugged = static_cast<int16_t>(bytes[6] | (bytes[7] << 8));
}

uint16_t TMainFrm::BoxReadSupplies() {
    // No connected check, echo or CRC. Before the first connect there is no port object yet, and
    // a port that is not open reads nothing: the fields stay. Otherwise a reading is only ever
    // what the box sent for it: one that came short is asked again once the box has sent its
    // rest, and a box that does not answer raises, so that no caller judges old values as new.
    if (Port && Port->GetPortNumber() > 0) {
        uint8_t bytes[8];
        boxlink::RunAttempts(*Port, '2', false, [&] {
            return ReadSupplyWords(*Port, bytes, StallAllowanceMs) ? boxlink::Attempt::Done
                                                                   : boxlink::Attempt::Missing;
        });
        StoreSupplyWords(bytes);
    }
    const uint16_t reference = RefRaw;
    if (RefRaw == 0) RefRaw = 1;
    Supply5V = engine::Supply5VFromReference(RefRaw);
    return reference;
}

bool TMainFrm::IdleReadSupplies() {
    // The idle timer never waits for the line, nor past the words' own time-outs: a reading that
    // does not come is skipped and the next tick tries again. A lost link raises.
    if (!Port || Port->GetPortNumber() <= 0) return false;
    boxlink::RaiseIfLinkLost(*Port, '2');
    if (!Port->ResyncIfDue()) {
        boxlink::RaiseIfLinkLost(*Port, '2');
        return false;
    }
    uint8_t bytes[8];
    const bool whole = ReadSupplyWords(*Port, bytes, 0);
    boxlink::RaiseIfLinkLost(*Port, '2');
    if (!whole) return false;
    StoreSupplyWords(bytes);
    if (RefRaw == 0) RefRaw = 1;
    Supply5V = engine::Supply5VFromReference(RefRaw);
    return true;
}
