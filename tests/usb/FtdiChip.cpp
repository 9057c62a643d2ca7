/*
 * Emulates an FT232R-like USB-serial chip for tests, with a simulated device on its serial line.
 * Control dispatches each setup packet to Standard for descriptors or to Vendor for chip settings;
 * accepted requests are logged by Record, and refused ones are logged by Fault with a readable
 * name. TakeFromHost feeds host bytes onto the line. StepTo moves the shared clock modelNs_
 * forward, runs the device, and fills the receive FIFO toHost_ with what the device sent.
 * CollectIn turns that FIFO into bulk IN packets through StepUntilFullPacket and Packet, under the
 * latency timer and an optional hold. Each public entry steps the model to its time first, so the
 * model clock only ever moves forward.
 */
#include "tests/usb/FtdiChip.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "simulator/CalbrixBox.h"
#include "simulator/SwitchBoardFixture.h"

namespace usbemu {

namespace {

// Exact bmRequestType values the chip accepts: vendor host-to-device, vendor device-to-host and
// standard device-to-host; other recipients or types fall through to a fault.
constexpr uint8_t VendorOut = 0x40;
constexpr uint8_t VendorIn = 0xC0;
constexpr uint8_t StandardIn = 0x80;
constexpr uint8_t GetDescriptor = 0x06;

// The vendor requests of the chip family, by number, for the names in records and faults.
struct VendorRequest {
    uint8_t number;
    const char* name;
};
// Only Fault reads this table, through VendorName; Record passes its own literal names instead.
constexpr std::array<VendorRequest, 15> VendorRequests = {{
    {0x00, "Reset"},
    {0x01, "SetModemControl"},
    {0x02, "SetFlowControl"},
    {0x03, "SetBaudRate"},
    {0x04, "SetData"},
    {0x05, "PollModemStatus"},
    {0x06, "SetEventChar"},
    {0x07, "SetErrorChar"},
    {0x09, "SetLatencyTimer"},
    {0x0A, "GetLatencyTimer"},
    {0x0B, "SetBitMode"},
    {0x0C, "ReadPins"},
    {0x90, "ReadEeprom"},
    {0x91, "WriteEeprom"},
    {0x92, "EraseEeprom"},
}};

// A linear search; an unlisted number still yields a printable name, so the fault text is never
// null.
const char* VendorName(uint8_t request) {
    for (const auto& r : VendorRequests)
        if (r.number == request) return r.name;
    return "unnamed";
}

// Eighths of the divisor that each 3-bit fraction code stands for.
constexpr std::array<uint32_t, 8> FractionEighths = {0, 4, 2, 1, 3, 5, 6, 7};
// The divisor is counted in eighths, so the baud is BaseClock * 8 / eighths.
constexpr uint32_t BaseClock = 3'000'000;

// Bits of the second status byte: 0x60 marks an empty transmitter, 0x02 an overrun. Test packets
// show 0x60, or 0x62 after a lost byte.
constexpr uint8_t LineTransmitterEmpty = 0x60; // THRE and TEMT
constexpr uint8_t LineOverrun = 0x02;
// OR'd with modemInputs_ into the first status byte: 0x01 | 0x30 gives the 0x31 the tests expect.
constexpr uint8_t ModemReserved = 0x01; // the low nibble the chip sends

// Builds a USB string descriptor: a length byte, type 3, then each char as a low byte followed by
// a zero high byte. "Tolvex" gives 2 + 12 = 14 bytes.
std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (const char c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

// The Calbrix box with the bench it lives on.
class BoxOnBench final : public sim::WireDevice {
public:
    // bench_ is declared before box_, so it is fully initialized before box_ is built from it.
    BoxOnBench(sim::Bench bench, sim::Timing& timing, Emitter emit)
        : bench_(std::move(bench)), box_(bench_, timing, std::move(emit)) {}
    // Each WireDevice call forwards unchanged to the box.
    void Receive(uint8_t value, uint64_t arrivalNs) override { box_.Receive(value, arrivalNs); }
    void RunUntil(uint64_t nowNs) override { box_.RunUntil(nowNs); }
    std::optional<uint64_t> NextEventNs() const override { return box_.NextEventNs(); }
    void Abort() override { box_.Abort(); }
    void PowerCycle() override { box_.PowerCycle(); }

private:
    sim::Bench bench_;
    sim::CalbrixBox box_;
};

} // namespace

// Worked example: value 0x4138 gives integer 312 and code 1, so eighths = 2496 + 4 = 2500, and
// (24,000,000 + 1250) / 2500 = 9600.
uint32_t Ft232rBaud(uint16_t value, uint16_t index) {
    if ((index & ~1u) != 0) return 0; // an FT232R has no further divisor bits
    const uint32_t integer = value & 0x3FFF;
    // The 3-bit fraction code takes value bits 14-15 as its low bits and index bit 0 as bit 2.
    const uint32_t code = (value >> 14) | ((index & 1u) << 2);
    if (code == 0 && integer == 0) return 3'000'000;
    if (code == 0 && integer == 1) return 2'000'000;
    const uint32_t eighths = integer * 8 + FractionEighths[code];
    // Divisors 1 + 1/2 and the like land here; 0x4001 gives 12 eighths and is refused.
    if (eighths < 16) return 0; // below a divisor of 2 only the two cases above exist
    // Adding half the divisor rounds to the nearest baud rather than down.
    return (BaseClock * 8 + eighths / 2) / eighths;
}

// timing_ is declared before line_, so the line is built from the copied timing. Zeroing the
// latency before the device maker runs means the device sees it at zero too.
FtdiChip::FtdiChip(DeviceMaker device, sim::Timing timing, ChipStrings strings)
    : timing_(timing), line_(timing_), strings_(std::move(strings)) {
    // The line shows the host's bytes as they arrive; the chip's latency timer is ours.
    timing_.latencyMs = 0;
    // The emitter captures this: every byte the device sends enters the line via line_.Emit, so
    // the chip must outlive device_.
    device_ = device(
        timing_, [this](uint8_t value, uint64_t readyNs) { return line_.Emit(value, readyNs); });
}

// Standard slices this vector, taking the first 18 bytes as the device descriptor and the rest as
// the configuration. The configuration's total length 32 equals 9 + 9 + 7 + 7, and its max power
// 45 counts units of 2 mA.
std::vector<uint8_t> FtdiChip::Descriptors() const {
    // clang-format off
    return {
        // device: USB 2.0, vendor class, 8-byte control packets, 0403:6001, release 6.00
        18, 1, 0x00, 0x02, 0, 0, 0, 8, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 1, 2, 3, 1,
        // configuration 1: one interface, bus powered, 90 mA
        9, 2, 32, 0, 1, 1, 0, 0xA0, 45,
        // interface 0: two endpoints, vendor class
        9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2,
        // bulk IN 0x81 and bulk OUT 0x02, 64-byte packets
        7, 5, 0x81, 2, 64, 0, 0,
        7, 5, 0x02, 2, 64, 0, 0,
    };
    // clang-format on
}

// Returns the earlier of the line's next event after modelNs_ and the device's own next event;
// nullopt only when neither has one.
std::optional<uint64_t> FtdiChip::NextLineEventNs() const {
    std::optional<uint64_t> next = line_.NextEventNs(modelNs_);
    if (const auto device = device_->NextEventNs(); device && (!next || *device < *next))
        next = device;
    return next;
}

// Clamping keeps the clock monotonic, so a late caller with an earlier time does nothing but
// drain. Host bytes due by ns reach the device before it runs to ns, and only then does the chip
// side of the line advance and the FIFO drain. When powered off, only the clock moves.
void FtdiChip::StepTo(uint64_t ns) {
    ns = std::max(ns, modelNs_);
    modelNs_ = ns;
    if (!powered_) return;
    line_.DeliverToBox(ns, [this](uint8_t value, uint64_t atNs) { device_->Receive(value, atNs); });
    device_->RunUntil(ns);
    line_.AdvanceChip(ns);
    std::array<uint8_t, 256> arrived;
    // Drains in 256-byte chunks until Take returns 0. Each byte is stamped with the step time, not
    // its exact arrival on the line.
    while (const uint32_t n = line_.Take(arrived.data(), arrived.size(), ns)) {
        for (uint32_t i = 0; i < n; ++i) {
            // Past the FIFO size, bytes are counted as lost and flag an overrun. With 300 bytes
            // and 256 slots, 44 are lost.
            if (toHost_.size() < receiveFifoBytes_) {
                toHost_.push_back(arrived[i]);
                arrivedNs_.push_back(ns);
                highWater_ = std::max(highWater_, toHost_.size());
            } else {
                ++lostBytes_;
                overrun_ = true;
            }
        }
    }
}

// The two deques are parallel, one timestamp per byte, so they must be cleared together.
void FtdiChip::ClearReceiveFifo() {
    toHost_.clear();
    arrivedNs_.clear();
}

void FtdiChip::CatchUp(uint64_t nowNs) {
    StepTo(nowNs);
}

// Event by event rather than in one jump, so the time at which the FIFO first reaches 62 bytes is
// the time a full packet goes.
uint64_t FtdiChip::StepUntilFullPacket(uint64_t target) {
    for (;;) {
        if (toHost_.size() >= PacketData) return modelNs_;
        const auto next = NextLineEventNs();
        if (!next || *next > target) {
            StepTo(target);
            // StepTo clamps to modelNs_, so the reached time may exceed target.
            return std::max(target, modelNs_);
        }
        const uint64_t at = std::max(*next, modelNs_);
        StepTo(at);
        // If the next event is still at or before the time just reached, stepping made no
        // progress. The fault is recorded and the model jumps to target instead of looping.
        if (const auto after = NextLineEventNs(); after && *after <= at) {
            // Nothing moved: the model would spin here for ever.
            AddFault("the line model stands still at " + std::to_string(at) + " ns");
            StepTo(target);
            return std::max(target, modelNs_);
        }
    }
}

// Precondition: dataBytes is at most toHost_.size(). Overrun and line errors go out once, then are
// cleared, so the next packet reports them only if they recur.
std::vector<uint8_t> FtdiChip::Packet(size_t dataBytes) {
    std::vector<uint8_t> packet;
    packet.reserve(2 + dataBytes);
    packet.push_back(static_cast<uint8_t>(ModemReserved | modemInputs_));
    uint8_t line = (overrun_ ? LineOverrun : 0) | lineErrors_;
    if (line_.TxPending(modelNs_) == 0) line |= LineTransmitterEmpty;
    packet.push_back(line);
    overrun_ = false;
    lineErrors_ = 0;
    for (size_t i = 0; i < dataBytes; ++i) {
        packet.push_back(toHost_.front());
        toHost_.pop_front();
        arrivedNs_.pop_front();
    }
    // bytesToHost_ is what HoldBack's afterBytes is compared against.
    bytesToHost_ += dataBytes;
    return packet;
}

// Clamping afterBytes to what has already gone keeps the hold from starting in the past. A new
// call replaces any earlier hold, including one already under way.
void FtdiChip::HoldBack(uint64_t afterBytes, double ms) {
    hold_ = Hold{std::max(afterBytes, bytesToHost_), sim::MsToNs(ms), std::nullopt};
}

std::optional<uint64_t> FtdiChip::CollectIn(InTransfer& t, uint64_t nowNs) {
    // Each pass sends at most one packet. The loop ends when the transfer is done, or returns the
    // time by which the caller should come back.
    while (!t.done) {
        // The host asks from the moment it submitted; the latency timer runs from the last
        // packet the chip sent, whoever it went to.
        uint64_t from = t.data.empty() ? t.submitNs : t.doneNs;
        // While a hold lasts nothing goes to the host; its first packet after it, not before.
        if (hold_ && hold_->untilNs) {
            // Mid-hold the caller is told the hold's end; in the tests, a hold begun at 1 ms for
            // 100 ms returns 101 ms.
            if (nowNs < *hold_->untilNs) return *hold_->untilNs;
            from = std::max(from, *hold_->untilNs);
        }
        const uint64_t latencyNs = sim::MsToNs(latencyMs_);
        // The timer is due at the later of from and the last packet plus the latency. A packet at
        // 5 ms with 16 ms latency and a request at 6 ms gives 21 ms.
        const uint64_t latencyDue =
            std::max(from, lastPacketNs_ ? *lastPacketNs_ + latencyNs : uint64_t{0});
        const uint64_t target = std::min(latencyDue, nowNs);
        const uint64_t reached = StepUntilFullPacket(target);
        bool full = toHost_.size() >= PacketData;
        // A short packet waits for the timer. The wake time is the next line event if that comes
        // sooner, so a filling FIFO can send a full packet earlier, but never before now.
        if (!full && latencyDue > nowNs) {
            const auto next = NextLineEventNs();
            return next && *next < latencyDue ? std::max(*next, nowNs) : latencyDue;
        }
        size_t dataBytes = full ? PacketData : toHost_.size();
        // A full packet goes when it filled, but not before from; a short one goes when the timer
        // runs out.
        const uint64_t at = full ? std::max(reached, from) : latencyDue;
        // With afterBytes 10 and 40 bytes waiting, the packet carries only 10 data bytes and,
        // being short, ends the transfer.
        if (hold_ && !hold_->untilNs && bytesToHost_ + dataBytes > hold_->afterBytes) {
            // A hold to begin: this packet ends at its byte, short, and ends the transfer.
            dataBytes = static_cast<size_t>(hold_->afterBytes - bytesToHost_);
            full = false;
        }
        // The packet needs 2 + dataBytes bytes of room: 14 data bytes fit exactly in 16, but 15
        // overflow. The packet is not built, so its bytes stay in the FIFO.
        if (t.capacity - t.data.size() < 2 + dataBytes) {
            t.overflow = true;
            t.done = true;
            t.doneNs = at;
            break;
        }
        // Read before Packet pops the FIFO; an empty packet uses its own send time.
        const uint64_t firstNs = dataBytes > 0 ? arrivedNs_.front() : at;
        const std::vector<uint8_t> packet = Packet(dataBytes);
        t.data.insert(t.data.end(), packet.begin(), packet.end());
        lastPacketNs_ = at;
        sent_.push_back({at, dataBytes, firstNs});
        // Keeps only the latest 4096 records.
        if (sent_.size() > 4096) sent_.pop_front();
        t.doneNs = at;
        // The hold begins with the packet that reached afterBytes. Any packet sent at or after its
        // end clears it.
        if (hold_ && !hold_->untilNs && bytesToHost_ >= hold_->afterBytes)
            hold_->untilNs = at + hold_->forNs;
        else if (hold_ && hold_->untilNs && at >= *hold_->untilNs)
            hold_.reset();
        // A short packet ends the transfer; so does a full buffer.
        t.done = !full || t.data.size() == t.capacity;
    }
    return std::nullopt;
}

// Room is 128 minus what is still pending on the line. The return value tells the host how much
// was taken, so it can resend the rest.
size_t FtdiChip::TakeFromHost(std::span<const uint8_t> bytes, uint64_t nowNs) {
    StepTo(nowNs);
    const uint32_t pending = line_.TxPending(modelNs_);
    const size_t room = pending >= TransmitFifoBytes ? 0 : TransmitFifoBytes - pending;
    const size_t n = std::min(room, bytes.size());
    for (size_t i = 0; i < n; ++i) line_.Send(bytes[i], modelNs_);
    return n;
}

// powered_ is cleared last, so later StepTo calls only move the clock; only this method changes
// powered_.
void FtdiChip::PowerOff() {
    device_->PowerCycle();
    line_.Reset();
    ClearReceiveFifo();
    powered_ = false;
}

// Copies matching records, keeping their order.
std::vector<ChipRequest> FtdiChip::Requests(const std::string& name) const {
    std::vector<ChipRequest> out;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
                 [&name](const ChipRequest& r) { return r.name == name; });
    return out;
}

// Only wValue, wIndex and the time are kept; the type and length are not.
void FtdiChip::Record(const char* name, const ControlSetup& setup, uint64_t nowNs) {
    requests_.push_back({name, setup.value, setup.index, nowNs});
}

void FtdiChip::Fault(const char* what, const ControlSetup& setup) {
    // Bits 5-6 equal to 01 mark a vendor request, whatever its direction or recipient.
    const bool vendor = (setup.requestType & 0x60) == 0x40;
    const char* name = vendor                           ? VendorName(setup.request)
                       : setup.request == GetDescriptor ? "GetDescriptor"
                                                        : "standard";
    char text[160];
    // snprintf truncates text longer than the 160-byte buffer.
    std::snprintf(text, sizeof text,
                  "%s: request %s (type 0x%02X, number 0x%02X, value 0x%04X, index 0x%04X, "
                  "length %u)",
                  what, name, setup.requestType, setup.request, setup.value, setup.index,
                  setup.length);
    faults_.push_back(text);
}

std::optional<std::vector<uint8_t>>
FtdiChip::Control(const ControlSetup& setup, std::span<const uint8_t> out, uint64_t nowNs) {
    StepTo(nowNs);
    // Only an OUT request's data stage is checked against wLength; data passed with an IN request
    // is ignored.
    if (!out.empty() && (setup.requestType & 0x80) == 0 && out.size() != setup.length) {
        Fault("data stage of the wrong length", setup);
        return std::nullopt;
    }
    if (setup.requestType == VendorOut || setup.requestType == VendorIn)
        return Vendor(setup, nowNs);
    if (setup.requestType == StandardIn && setup.request == GetDescriptor) {
        auto descriptor = Standard(setup);
        // Logged only when the descriptor exists.
        if (descriptor) Record("GetDescriptor", setup, nowNs);
        return descriptor;
    }
    Fault("the chip does not take this request", setup);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> FtdiChip::Standard(const ControlSetup& setup) {
    // wValue carries the descriptor type in its high byte and its index in the low byte.
    const uint8_t type = setup.value >> 8;
    const uint8_t number = setup.value & 0xFF;
    std::vector<uint8_t> d;
    const std::vector<uint8_t> all = Descriptors();
    if (type == 1 && number == 0) {
        d.assign(all.begin(), all.begin() + 18);
    } else if (type == 2 && number == 0) {
        d.assign(all.begin() + 18, all.end());
    } else if (type == 3 && number == 0) {
        d = {4, 3, 0x09, 0x04}; // US English only
    } else if (type == 3 && number <= 3 && setup.index == 0x0409) {
        const std::string* texts[] = {&strings_.manufacturer, &strings_.description,
                                      &strings_.serial};
        d = StringDescriptor(*texts[number - 1]);
    } else {
        Fault("no such descriptor", setup);
        return std::nullopt;
    }
    // Truncated to wLength; a larger wLength gets the whole descriptor.
    if (d.size() > setup.length) d.resize(setup.length);
    return d;
}

std::optional<std::vector<uint8_t>> FtdiChip::Vendor(const ControlSetup& setup, uint64_t nowNs) {
    const bool in = setup.requestType == VendorIn;
    // Every request but the baud rate carries the port in the low byte of its index: an
    // FT232R has one, numbered 0 or 1.
    const uint8_t port = setup.index & 0xFF;
    // The baud request is skipped here because its index carries a divisor bit, which Ft232rBaud
    // checks itself.
    if (setup.request != 0x03 && port > 1) {
        Fault("no such port", setup);
        return std::nullopt;
    }
    auto refuse = [&](const char* why) -> std::optional<std::vector<uint8_t>> {
        Fault(why, setup);
        return std::nullopt;
    };
    // Adding 0x100 for IN keeps an IN and an OUT request with the same number apart; an OUT poll
    // (0x05) hits default.
    switch (in ? 0x100 | setup.request : setup.request) {
    case 0x00:
        // Value 0 clears both directions, the overrun flag and line errors; value 2 leaves the
        // line errors.
        if (setup.value == 0) {
            Record("Reset", setup, nowNs);
            ClearReceiveFifo();
            line_.PurgeRx();
            line_.PurgeTx(modelNs_);
            overrun_ = false;
            lineErrors_ = 0;
        } else if (setup.value == 1) {
            // Named from the chip's side: its FIFO of bytes from the host to the line.
            Record("PurgeToLine", setup, nowNs);
            line_.PurgeTx(modelNs_);
        } else if (setup.value == 2) {
            Record("PurgeToHost", setup, nowNs);
            ClearReceiveFifo();
            line_.PurgeRx();
            overrun_ = false;
        } else {
            return refuse("no such reset");
        }
        return std::vector<uint8_t>{};
    case 0x01: {
        // The high byte selects the lines to change (bit 0 DTR, bit 1 RTS), and the low byte gives
        // their levels. 0x0101 raises DTR and leaves RTS alone.
        const uint8_t mask = setup.value >> 8;
        if (mask == 0 || (mask & ~3u) != 0) return refuse("no such modem line");
        Record("SetModemControl", setup, nowNs);
        if (mask & 1) dtr_ = (setup.value & 1) != 0;
        if (mask & 2) rts_ = (setup.value & 2) != 0;
        return std::vector<uint8_t>{};
    }
    case 0x02: {
        // The mode sits in the index's high byte. Only mode 4 takes XON from the value's low byte
        // and XOFF from its high byte; other modes keep the earlier pair.
        const uint16_t mode = setup.index >> 8;
        if (mode != 0 && mode != 1 && mode != 2 && mode != 4) return refuse("no such flow control");
        Record("SetFlowControl", setup, nowNs);
        flowControl_ = mode;
        if (mode == 4) {
            xon_ = setup.value & 0xFF;
            xoff_ = setup.value >> 8;
        }
        return std::vector<uint8_t>{};
    }
    case 0x03: {
        const uint32_t baud = Ft232rBaud(setup.value, setup.index);
        if (baud == 0) return refuse("not an FT232R baud divisor");
        Record("SetBaudRate", setup, nowNs);
        baud_ = baud;
        line_.SetBaud(baud);
        return std::vector<uint8_t>{};
    }
    case 0x04: {
        // Data bits come from the low byte (7 or 8), parity from bits 8-10 (up to 4) and stop bits
        // from bits 11-13 (up to 2), and bit 15 must be clear. 0x0009 is refused because it asks
        // for 9 bits.
        const uint8_t bits = setup.value & 0xFF;
        const uint8_t parity = (setup.value >> 8) & 7;
        const uint8_t stop = (setup.value >> 11) & 7;
        if ((bits != 7 && bits != 8) || parity > 4 || stop > 2 || (setup.value & 0x8000) != 0)
            return refuse("no such data format");
        Record("SetData", setup, nowNs);
        lineProperties_ = setup.value;
        return std::vector<uint8_t>{};
    }
    case 0x09:
        // 0 is refused; the cast keeps 1-255 unchanged.
        if (setup.value < 1 || setup.value > 255) return refuse("no such latency");
        Record("SetLatencyTimer", setup, nowNs);
        latencyMs_ = static_cast<uint8_t>(setup.value);
        return std::vector<uint8_t>{};
    // Same two bytes as a packet header, but the poll leaves the overrun and errors set for the
    // next packet.
    case 0x100 | 0x05: {
        if (setup.length != 2) return refuse("modem status is two bytes");
        Record("PollModemStatus", setup, nowNs);
        uint8_t line = line_.TxPending(modelNs_) == 0 ? LineTransmitterEmpty : 0;
        if (overrun_) line |= LineOverrun;
        line |= lineErrors_;
        return std::vector<uint8_t>{static_cast<uint8_t>(ModemReserved | modemInputs_), line};
    }
    case 0x100 | 0x0A:
        if (setup.length != 1) return refuse("the latency is one byte");
        Record("GetLatencyTimer", setup, nowNs);
        return std::vector<uint8_t>{latencyMs_};
    default:
        return refuse("the chip does not take this request");
    }
}

std::unique_ptr<FtdiChip> CalbrixChip(sim::Bench bench, sim::Timing timing) {
    // The strings are copied out before bench is moved into the lambda.
    ChipStrings strings{bench.eepromManufacturer, bench.eepromDescription, bench.eepromSerial};
    auto device = [bench = std::move(bench)](
                      sim::Timing& t,
                      sim::WireDevice::Emitter emit) -> std::unique_ptr<sim::WireDevice> {
        // Each call builds its box on its own copy of the bench.
        return std::make_unique<BoxOnBench>(bench, t, std::move(emit));
    };
    return std::make_unique<FtdiChip>(device, timing, std::move(strings));
}

std::unique_ptr<FtdiChip> FixtureChip(sim::FixtureSetup setup, sim::Timing timing) {
    auto device = [setup = std::move(setup)](
                      sim::Timing& t,
                      sim::WireDevice::Emitter emit) -> std::unique_ptr<sim::WireDevice> {
        return std::make_unique<sim::SwitchBoardFixture>(setup, t, std::move(emit));
    };
    // The fixture always reports the same fixed strings, whatever its setup.
    return std::make_unique<FtdiChip>(device, timing,
                                      ChipStrings{"Tolvex", "Relmora fixture", "TKRELMv1"});
}

} // namespace usbemu
