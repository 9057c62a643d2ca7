#pragma once
// The port over the USB-serial chip of the tester box.

#include <cstdint>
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
    void MarkOutOfStep() override { outOfStep_ = true; }
    void Resync() override;

    // The least a read of count bytes waits, in ms: their time on the wire at the line's baud
    // rate, the chip's latency timer and a stalled host.
    uint32_t RoomFor(int count) const;

private:
    // Polls the receive queue until something is there or the read has run out of time: the
    // queued count, or -1. The read runs out of time once limitMs have passed since start and
    // gapMs since the last byte came (lastArrival): a reply still coming is waited for.
    int WaitForQueued(uint32_t start, uint32_t limitMs, uint32_t lastArrival, uint32_t gapMs);

    uint32_t lineBaud_ = 9600;
    bool outOfStep_ = false;
};
