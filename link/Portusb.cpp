#include "link/Portusb.h"

#include <algorithm>
#include <cstdio>

using platform::FtOk;

namespace {
constexpr uint32_t PollSleepMs = 15;
constexpr int PollSleepAboveMs = 50;
constexpr int OpenAttempts = 501;
constexpr uint32_t DriverTimeoutMs = 500;

// What a reply needs beyond its bytes' wire time. The chip holds a short reply for its latency
// timer (16 ms, its default: the port never sets another) before the driver sees it, and a busy
// PC was seen to stall the USB path for 70-100 ms: a read that gave less took a reply that was
// still coming for a missing one.
constexpr uint32_t LatencyTimerMs = 16;
constexpr uint32_t HostStallMs = 100;
// While bytes are arriving the chip passes them on at least every latency period, and the port
// sees them at its next poll (15 ms): 16 + 15 ms, with room. A read past its time-out goes on
// as long as a byte came within this gap.
constexpr uint32_t ArrivalGapMs = 50;
// The line counts as quiet when no byte came for a latency period and the longest hold-up of a
// stalled host: then no byte of an earlier reply is still on its way. A reply that came past
// its read's room was held longer than the usual stall, and the USB path of a loaded PC was
// seen held up to about 200 ms: 16 + 200 ms, paid only after a read that came short or late.
// A line that never falls quiet is purged all the same after the longest wait.
constexpr uint32_t LongestHostStallMs = 200;
constexpr uint32_t QuietMs = LatencyTimerMs + LongestHostStallMs;
constexpr uint32_t LongestResyncMs = 2000;

const char* const DeviceWaitText =
    "Connect Calbrix box to this computer (by USB)\nand click <OK> button";
const char* const DeviceWaitCaption = "Communication";

std::string FormatVersion(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "v%x.%02x.%02x", (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                  version & 0xFF);
    return text;
}
} // namespace

int CountDevices(platform::FtdiDriver& driver) {
    uint32_t count = 0;
    if (driver.CountDevices(count) != FtOk) return 0;
    return static_cast<int>(count);
}

TPortUSB::TPortUSB(platform::Services& services) : UsbPortBase(services, boxlink::WaitingRules{}) {}

int TPortUSB::Open(int portNumber, int baudRate, const std::string& /*phoneNumber*/,
                   bool /*waitDsr*/, const std::string& /*initString*/, int byteDelayMs) {
    auto& driver = services_.ftdi;
    auto& clock = services_.clock;
    ByteDelayMs = static_cast<uint32_t>(byteDelayMs);
    ReleaseStaleHandle();
    PortNumber = -1;
    NoteOpen(FtOk);
    lineBaud_ = baudRate > 0 ? static_cast<uint32_t>(baudRate) : 9600;

    while (CountDevices(driver) == 0) {
        const auto answer = services_.messageBoxes.Show({DeviceWaitText, DeviceWaitCaption,
                                                         platform::MsgIcon::Information,
                                                         platform::MsgButtons::OkCancel, 0});
        if (answer != platform::MsgResult::Ok) return 0;
    }

    bool opened = false;
    for (int attempt = 0; attempt < OpenAttempts && !opened; ++attempt) {
        clock.Sleep(PollSleepMs);
        platform::FtHandle handle = 0;
        const platform::FtStatus status = driver.Open(0, handle);
        NoteOpen(status);
        opened = status == FtOk;
        if (opened) Handle = handle;
    }
    if (!opened) return 0;

    clock.Sleep(PollSleepMs);
    clock.Sleep(PollSleepMs);
    driver.ClrDtr(Handle);
    clock.Sleep(PollSleepMs);
    driver.ClrRts(Handle);
    clock.Sleep(PollSleepMs);
    driver.SetBaudRate(Handle, static_cast<uint32_t>(baudRate));
    clock.Sleep(PollSleepMs);
    driver.SetTimeouts(Handle, DriverTimeoutMs, DriverTimeoutMs);
    clock.Sleep(PollSleepMs);
    PortNumber = portNumber;
    clock.Sleep(PollSleepMs);
    SetDtr(true);
    clock.Sleep(PollSleepMs);
    SetRts(true);
    clock.Sleep(PollSleepMs);
    clock.Sleep(PollSleepMs);
    return GetPortNumber();
}

void TPortUSB::PurgeRx() {
    // What the purge drops was heard, and pays off what the box owed.
    if (const int queued = RxCount(); queued > 0) {
        heard_ += static_cast<uint64_t>(queued);
        owed_ = std::max(0, owed_ - queued);
    }
    Note(services_.ftdi.Purge(Handle, platform::FtPurgeRx));
    services_.events.ProcessMessages();
}

uint32_t TPortUSB::RoomFor(int count) const {
    // 10 bit times a byte (start, 8 data, stop), rounded up.
    const uint64_t bits = uint64_t(count > 0 ? count : 0) * 10 * 1000;
    const uint64_t wireMs = (bits + lineBaud_ - 1) / lineBaud_;
    return static_cast<uint32_t>(wireMs) + LatencyTimerMs + HostStallMs;
}

void TPortUSB::SetBaudRate(int baud) {
    UsbPortBase::SetBaudRate(baud);
    if (IsOpen() && baud > 0) lineBaud_ = static_cast<uint32_t>(baud);
}

int TPortUSB::WaitForQueued(uint32_t start, uint32_t limitMs, uint32_t lastArrival,
                            uint32_t gapMs) {
    // Elapsed time, not start + time-out: the multimedia timer wraps every 49.7 days and a
    // deadline computed across the wrap would end the wait at once.
    for (;;) {
        const int queued = RxCount();
        if (queued != 0) return queued > 0 ? queued : -1;
        const uint32_t now = services_.clock.MultimediaTime();
        if (now - start >= limitMs && now - lastArrival >= gapMs) return -1;
        if (limitMs > PollSleepAboveMs) services_.clock.Sleep(PollSleepMs);
    }
}

int TPortUSB::ReadBlock(uint8_t* buffer, int count, int timeoutMs) {
    if (!IsOpen()) return -1;
    if (count <= 0) return 0;
    const uint32_t start = services_.clock.MultimediaTime();
    // Never less than the block needs to come: a time-out shorter than that took a reply on
    // its way for a missing one, and its late bytes for the replies of the commands after it.
    const uint32_t limit =
        std::max(timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0u, RoomFor(count));
    uint32_t lastArrival = start;
    int remaining = count;
    while (remaining > 0) {
        // Past the time-out the read goes on while bytes are still coming.
        const uint32_t gap = remaining < count ? ArrivalGapMs : 0;
        const int queued = WaitForQueued(start, limit, lastArrival, gap);
        if (queued < 0) {
            OutOfStep();
            return -1;
        }
        const uint32_t n = static_cast<uint32_t>(std::min(remaining, queued));
        uint32_t got = 0;
        if (Note(services_.ftdi.Read(Handle, buffer + (count - remaining), n, got)) != FtOk) {
            OutOfStep();
            return -1;
        }
        remaining -= static_cast<int>(got);
        heard_ += got;
        lastArrival = lastByteMs_ = services_.clock.MultimediaTime();
    }
    return count - remaining;
}

int TPortUSB::ReadByte(int timeoutMs) {
    if (!IsOpen()) return -1;
    const uint32_t start = services_.clock.MultimediaTime();
    // One byte needs at most RoomFor(1), 118 ms at 9600 baud, and every caller waits 200 ms or
    // more: the time-out stands as given.
    const uint32_t limit = timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0u;
    uint8_t b = 0;
    uint32_t got = 0;
    if (WaitForQueued(start, limit, start, 0) < 0 ||
        Note(services_.ftdi.Read(Handle, &b, 1, got)) != FtOk || got != 1) {
        OutOfStep();
        return -1;
    }
    ++heard_;
    lastByteMs_ = services_.clock.MultimediaTime();
    return b;
}

int TPortUSB::WriteByte(uint8_t b) {
    const int result = UsbPortBase::WriteByte(b);
    if (IsOpen()) lastByteMs_ = services_.clock.MultimediaTime();
    return result;
}

void TPortUSB::MarkOwed(int bytes) {
    owed_ += std::max(bytes, 0);
    outOfStep_ = false; // the count says what is still to come
}

void TPortUSB::MarkUnsettled() {
    unsettled_ = true;
    owed_ = 0; // whatever comes is dropped while the box drops its frame
    outOfStep_ = false;
    // A byte the box sends late holds it as long (it takes no byte before it has sent it): its
    // frame time-out may start no earlier than now.
    lastByteMs_ = services_.clock.MultimediaTime();
}

void TPortUSB::OutOfStep() {
    outOfStep_ = true;
    outOfStepMs_ = services_.clock.MultimediaTime();
}

uint32_t TPortUSB::SinceLastByte() const {
    return services_.clock.MultimediaTime() - lastByteMs_;
}

int TPortUSB::DropQueued(int most) {
    const int queued = RxCount();
    if (queued <= 0) return queued;
    const uint32_t n = static_cast<uint32_t>(most < 0 ? queued : std::min(queued, most));
    uint8_t scratch[256];
    uint32_t got = 0;
    if (Note(services_.ftdi.Read(Handle, scratch, std::min<uint32_t>(n, sizeof scratch), got)) !=
        FtOk)
        return -1;
    heard_ += got;
    if (got > 0) lastByteMs_ = services_.clock.MultimediaTime();
    return static_cast<int>(got);
}

bool TPortUSB::Settle(bool wait) {
    if (!IsOpen()) return false;
    auto& clock = services_.clock;
    // The rest of a reply: each byte is waited for as a late one is, then the line is in step.
    // A reply that trickles on is not waited for longer than twice the allowance.
    const uint32_t owedFrom = clock.MultimediaTime();
    while (owed_ > 0) {
        const int dropped = DropQueued(owed_);
        if (dropped < 0) return false; // the device has gone: its fault is the caller's to tell
        owed_ -= dropped;
        if (owed_ == 0) break;
        if ((dropped == 0 && SinceLastByte() >= static_cast<uint32_t>(StallAllowanceMs)) ||
            clock.MultimediaTime() - owedFrom >= 2u * StallAllowanceMs) {
            // They never came: a quiet line cannot tell a longer stall from a box that is silent,
            // and a reply without an echo could not tell its late bytes from the next one's.
            // The line is let fall quiet for as long as a frame the box might hold.
            owed_ = 0;
            unsettled_ = true;
            break;
        }
        if (dropped > 0) continue;
        if (!wait) return false;
        clock.Sleep(PollSleepMs);
    }
    if (unsettled_) {
        // Nothing is sent until the box has gone a whole frame time-out without a byte either
        // way; what comes meanwhile is dropped. A line that never falls quiet is let be after
        // twice that long, and the next exchange's own checks judge it.
        const uint32_t start = clock.MultimediaTime();
        for (;;) {
            if (DropQueued(-1) < 0) return false;
            if (SinceLastByte() >= static_cast<uint32_t>(FrameDropWaitMs) ||
                clock.MultimediaTime() - start >= 2u * FrameDropWaitMs)
                break;
            if (!wait) return false;
            clock.Sleep(PollSleepMs);
        }
        unsettled_ = false;
        outOfStep_ = false;
        Note(services_.ftdi.Purge(Handle, platform::FtPurgeRx));
        return true;
    }
    if (!outOfStep_) return true;
    // A read that came short with nothing known of what follows: wait for the line to fall quiet
    // and empty it, with the driver's purge alone and no processing of window messages: this runs
    // inside a command.
    for (;;) {
        if (DropQueued(-1) < 0) return false;
        const uint32_t sinceShort = clock.MultimediaTime() - outOfStepMs_;
        if (std::min(SinceLastByte(), sinceShort) >= QuietMs || sinceShort >= LongestResyncMs)
            break;
        if (!wait) return false;
        clock.Sleep(PollSleepMs);
    }
    outOfStep_ = false;
    Note(services_.ftdi.Purge(Handle, platform::FtPurgeRx));
    return true;
}

void TPortUSB::GetVersions(std::string& text) {
    if (!IsOpen()) {
        text = "NA";
        return;
    }
    uint32_t driverVersion = 0;
    if (services_.ftdi.GetDriverVersion(Handle, driverVersion) != FtOk) {
        text = "Unknown";
        return;
    }
    text = "DRV " + FormatVersion(driverVersion);
    uint32_t libraryVersion = 0;
    if (services_.ftdi.GetLibraryVersion(libraryVersion) == FtOk)
        text += "\nDLL " + FormatVersion(libraryVersion);
}

void TPortUSB::GetSerialNumber(std::string& text) {
    text = "Unknown";
    if (!IsOpen()) return;
    platform::EepromProgramData data;
    data.Signature1 = 0;
    data.Signature2 = 0xFFFFFFFF;
    data.Version = 0;
    // A chip unplugged before its strings were read is told as such (LastFault), not as a
    // device of another kind.
    if (Note(services_.ftdi.ReadEeprom(Handle, data)) != FtOk) return;
    const auto& serial = data.SerialNumber;
    text.assign(serial.data(), std::find(serial.begin(), serial.end(), '\0'));
}
