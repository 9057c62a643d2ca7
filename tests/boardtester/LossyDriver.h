#pragma once
// A chip driver over another that loses received bytes once, as a chip whose receive buffer
// overran while the PC did not read: after `keep` bytes have been read, the next `lose` go, and
// the modem status reports the overrun from then on until it is read.

#include <cstdint>
#include <vector>

#include "tests/support/ForwardingFtdi.h"

namespace boardtester_tests {

class LossyDriver final : public testing_support::ForwardingFtdi {
public:
    using ForwardingFtdi::ForwardingFtdi;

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

private:
    bool armed_ = false;
    uint64_t keep_ = 0;
    uint32_t lose_ = 0;
    uint64_t read_ = 0;
    bool overrun_ = false;
};

} // namespace boardtester_tests
