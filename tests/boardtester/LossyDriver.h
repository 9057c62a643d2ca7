#pragma once
// A chip driver over another that loses received bytes once, as a chip whose receive buffer
// overran while the PC did not read: after `keep` bytes have been read, the next `lose` go, and
// the modem status reports the overrun from then on until it is read.

#include <cstdint>
#include <vector>

#include "platform/FtdiDriver.h"

namespace boardtester_tests {

class LossyDriver final : public platform::FtdiDriver {
public:
    explicit LossyDriver(platform::FtdiDriver& inner) : inner_(inner) {}

    void LoseOnce(uint64_t keep, uint32_t lose) {
        keep_ = keep;
        lose_ = lose;
        armed_ = true;
    }

    platform::FtStatus Read(platform::FtHandle handle, uint8_t* buffer, uint32_t n,
                            uint32_t& got) override {
        if (armed_ && read_ >= keep_) {
            armed_ = false;
            overrun_ = true;
            std::vector<uint8_t> gone(lose_);
            uint32_t dropped = 0;
            inner_.Read(handle, gone.data(), lose_, dropped);
        }
        const platform::FtStatus status = inner_.Read(handle, buffer, n, got);
        read_ += got;
        return status;
    }
    platform::FtStatus GetModemStatus(platform::FtHandle handle, uint32_t& status) override {
        const platform::FtStatus result = inner_.GetModemStatus(handle, status);
        if (overrun_) status |= platform::FtLineOverrun;
        overrun_ = false;
        return result;
    }

    platform::FtStatus CountDevices(uint32_t& count) override { return inner_.CountDevices(count); }
    platform::FtStatus Open(int index, platform::FtHandle& handle) override {
        return inner_.Open(index, handle);
    }
    platform::FtStatus Close(platform::FtHandle handle) override { return inner_.Close(handle); }
    platform::FtStatus Write(platform::FtHandle handle, const uint8_t* buffer, uint32_t n,
                             uint32_t& written) override {
        return inner_.Write(handle, buffer, n, written);
    }
    platform::FtStatus SetBaudRate(platform::FtHandle handle, uint32_t baud) override {
        return inner_.SetBaudRate(handle, baud);
    }
    platform::FtStatus SetDataCharacteristics(platform::FtHandle handle, uint8_t wordLength,
                                              uint8_t stopBits, uint8_t parity) override {
        return inner_.SetDataCharacteristics(handle, wordLength, stopBits, parity);
    }
    platform::FtStatus SetFlowControl(platform::FtHandle handle, uint16_t mode, uint8_t xon,
                                      uint8_t xoff) override {
        return inner_.SetFlowControl(handle, mode, xon, xoff);
    }
    platform::FtStatus SetDtr(platform::FtHandle handle) override { return inner_.SetDtr(handle); }
    platform::FtStatus ClrDtr(platform::FtHandle handle) override { return inner_.ClrDtr(handle); }
    platform::FtStatus SetRts(platform::FtHandle handle) override { return inner_.SetRts(handle); }
    platform::FtStatus ClrRts(platform::FtHandle handle) override { return inner_.ClrRts(handle); }
    platform::FtStatus Purge(platform::FtHandle handle, uint32_t mask) override {
        return inner_.Purge(handle, mask);
    }
    platform::FtStatus SetTimeouts(platform::FtHandle handle, uint32_t readMs,
                                   uint32_t writeMs) override {
        return inner_.SetTimeouts(handle, readMs, writeMs);
    }
    platform::FtStatus GetQueueStatus(platform::FtHandle handle, uint32_t& rxCount) override {
        return inner_.GetQueueStatus(handle, rxCount);
    }
    platform::FtStatus GetStatus(platform::FtHandle handle, uint32_t& rxCount, uint32_t& txCount,
                                 uint32_t& events) override {
        return inner_.GetStatus(handle, rxCount, txCount, events);
    }
    platform::FtStatus ReadEeprom(platform::FtHandle handle,
                                  platform::EepromProgramData& data) override {
        return inner_.ReadEeprom(handle, data);
    }
    platform::FtStatus GetDriverVersion(platform::FtHandle handle, uint32_t& version) override {
        return inner_.GetDriverVersion(handle, version);
    }
    platform::FtStatus GetLibraryVersion(uint32_t& version) override {
        return inner_.GetLibraryVersion(version);
    }
    platform::FtStatus SetLatencyTimer(platform::FtHandle handle, uint8_t ms) override {
        return inner_.SetLatencyTimer(handle, ms);
    }
    platform::FtStatus SetUsbParameters(platform::FtHandle handle, uint32_t inSize,
                                        uint32_t outSize) override {
        return inner_.SetUsbParameters(handle, inSize, outSize);
    }
    std::optional<Simulation> Simulated() const override { return inner_.Simulated(); }

private:
    platform::FtdiDriver& inner_;
    bool armed_ = false;
    uint64_t keep_ = 0;
    uint32_t lose_ = 0;
    uint64_t read_ = 0;
    bool overrun_ = false;
};

} // namespace boardtester_tests
