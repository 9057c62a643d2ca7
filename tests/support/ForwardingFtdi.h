/*
 * Implements platform::FtdiDriver by handing each method, its arguments and its returned status
 * unchanged to one driver held by reference. A derived test driver replaces single methods and
 * reaches the wrapped driver through inner_ for everything else.
 */
#pragma once
// A chip driver for tests that passes every call to another one: a test's driver derives from it
// and overrides only the calls it acts at.

#include <optional>

#include "platform/FtdiDriver.h"

namespace testing_support {

class ForwardingFtdi : public platform::FtdiDriver {
public:
    // Only a reference is kept, so the inner driver must outlive this wrapper; nothing is owned,
    // and destroying the wrapper neither closes nor frees the inner driver.
    explicit ForwardingFtdi(platform::FtdiDriver& inner) : inner_(inner) {}

    platform::FtStatus CountDevices(uint32_t& count) override { return inner_.CountDevices(count); }
    // The handle the inner driver fills in is the one callers later pass back to every other call,
    // so an override that invents its own handles must also translate them wherever they come
    // back.
    platform::FtStatus Open(int index, platform::FtHandle& handle) override {
        return inner_.Open(index, handle);
    }
    platform::FtStatus Close(platform::FtHandle handle) override { return inner_.Close(handle); }
    // Out-parameters such as got and written are set only by the inner driver; an override that
    // returns without calling through must set them itself, or they keep whatever value the caller
    // put there.
    platform::FtStatus Read(platform::FtHandle handle, uint8_t* buffer, uint32_t n,
                            uint32_t& got) override {
        return inner_.Read(handle, buffer, n, got);
    }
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
    platform::FtStatus GetModemStatus(platform::FtHandle handle, uint32_t& status) override {
        return inner_.GetModemStatus(handle, status);
    }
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
    // Simulated is forwarded too, so code that asks whether a driver is simulated gets the inner
    // driver's answer through any number of wrappers.
    std::optional<Simulation> Simulated() const override { return inner_.Simulated(); }

protected:
    // Protected so a derived driver's override can still call the real method, before or after
    // acting on the call.
    platform::FtdiDriver& inner_;
};

} // namespace testing_support
