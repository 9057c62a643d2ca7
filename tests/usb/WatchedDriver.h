#pragma once
// A driver for tests over the emulated chip that passes every call to the real one.

#include <functional>

#include "tests/support/ForwardingFtdi.h"

namespace usbemu {

// The real driver with hooks at the calls a test wants to act at, on the window's thread and so
// at a known step of the program.
class WatchedDriver final : public testing_support::ForwardingFtdi {
public:
    using ForwardingFtdi::ForwardingFtdi;

    std::function<void()> beforeReadEeprom;
    std::function<void(platform::FtStatus)> afterOpen;
    std::function<void(const uint8_t*, uint32_t)> beforeWrite;

    platform::FtStatus Open(int index, platform::FtHandle& handle) override {
        const platform::FtStatus status = inner_.Open(index, handle);
        if (afterOpen) afterOpen(status);
        return status;
    }
    platform::FtStatus Write(platform::FtHandle handle, const uint8_t* buffer, uint32_t n,
                             uint32_t& written) override {
        if (beforeWrite) beforeWrite(buffer, n);
        return inner_.Write(handle, buffer, n, written);
    }
    platform::FtStatus ReadEeprom(platform::FtHandle handle,
                                  platform::EepromProgramData& data) override {
        if (beforeReadEeprom) beforeReadEeprom();
        return inner_.ReadEeprom(handle, data);
    }
};

} // namespace usbemu
