#pragma once
// The port over the USB-serial chip of the tester box.

#include <cstdint>
#include <optional>
#include <string>

#include "link/Portvirt.h"
#include "link/UsbPortBase.h"
#include "platform/Services.h"

// Number of USB-serial chips of this family attached to the computer; 0 when the query fails.
int CountDevices(platform::FtdiDriver& driver);

class TPortUSB : public boxlink::UsbPortBase<TPortVirt> {
public:
    explicit TPortUSB(platform::Services& services);

    int Open(int portNumber, int baudRate, const std::string& phoneNumber, bool waitDsr,
             const std::string& initString, int byteDelayMs) override;
    void PurgeRx() override;
    int ReadBlock(uint8_t* buffer, int count, int timeoutMs) override;
    int ReadByte(int timeoutMs) override;
    void GetVersions(std::string& text) override;
    void GetSerialNumber(std::string& text) override;
    void SetBaudRate(int baud) override;
    int WriteByte(uint8_t b) override;
    void MarkOwed(int bytes) override;
    void MarkUnsettled() override;
    void MarkOutOfStep() override { OutOfStep(); }
    void Resync() override { Settle(true); }
    bool ResyncIfDue() override { return Settle(false); }
    uint64_t Heard() const override { return heard_; }
    void MarkSilent() override { silentAt_ = heard_; }
    bool Silent() const override { return silentAt_ == heard_; }

    // The least a read of count bytes waits, in ms: their time on the wire at the line's baud
    // rate, the chip's latency timer and a stalled host.
    uint32_t RoomFor(int count) const;

private:
    // Polls the receive queue until something is there or the read has run out of time: the
    // queued count, or -1. The read runs out of time once limitMs have passed since start and
    // gapMs since the last byte came (lastArrival): a reply still coming is waited for.
    int WaitForQueued(uint32_t start, uint32_t limitMs, uint32_t lastArrival, uint32_t gapMs);

    // The ledger of Resync: what the box still owes or may hold, brought into step in that order.
    // Waiting counts from the last byte either way, so time that has already passed is not
    // waited again. Returns false only when it would have to wait and may not.
    bool Settle(bool wait);
    // Reads and drops what is queued, at most `most` bytes (all when negative): how many.
    int DropQueued(int most);
    uint32_t SinceLastByte() const;
    void OutOfStep();

    uint32_t lineBaud_ = 9600;
    // Kept across a close and an open: the box does not forget a half-received frame when the
    // port is opened again.
    bool outOfStep_ = false;
    uint32_t outOfStepMs_ = 0; // since when
    int owed_ = 0;
    bool unsettled_ = false;
    uint64_t heard_ = 0;
    std::optional<uint64_t> silentAt_; // what had been heard when the box was found silent
    uint32_t lastByteMs_ = 0; // the last byte written or heard
};
