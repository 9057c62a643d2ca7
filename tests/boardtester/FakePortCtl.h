/*
 * Every control the factory creates works on the one Shared record the test owns, so a test
 * scripts received bytes, open results and hooks there and checks the log, written bytes and
 * properties even after the control is destroyed. Only Open, Close, ClearLineStatus, ClearTxBuffer
 * and property writes enter the log; written bytes go to their own buffer.
 */
#pragma once
// A scripted serial-port control: records every method call and property write in order,
// answers reads from a queue of received bytes.

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PortCtl.h"

namespace boardtester_tests {

class FakePortCtl final : public platform::TPortCtl {
public:
    struct Shared {
        std::vector<std::string> log; // "Open", "Close", "ClearTxBuffer", "set 9=1" ...
        std::map<int, int> properties;
        std::deque<uint8_t> received;
        std::vector<uint8_t> written;
        int openResult = 1;
        std::function<void()> onOpen;         // may raise, as a failing control does
        std::function<void(uint8_t)> onWrite; // after each byte written
        bool opened = false;
        bool destroyed = false;
    };
    explicit FakePortCtl(Shared& shared) : s_(shared) {}
    ~FakePortCtl() override { s_.destroyed = true; }

    int Open() override {
        s_.log.push_back("Open");
        // Runs after the log entry, so a hook that throws leaves "Open" logged and opened as it
        // was.
        if (s_.onOpen) s_.onOpen();
        // Any result but 0 or -1 counts as opened; the result is still returned as given.
        s_.opened = s_.openResult != 0 && s_.openResult != -1;
        return s_.openResult;
    }
    void Close() override {
        s_.log.push_back("Close");
        s_.opened = false;
    }
    int ReadByte() override { return Take(); }
    int ReadByteTimed(int /*timeoutMs*/) override { return Take(); }
    int WriteByte(uint8_t b) override {
        s_.written.push_back(b);
        // Only single-byte writes call the hook, after recording the byte; it may queue a reply
        // that the next read returns.
        if (s_.onWrite) s_.onWrite(b);
        return 0;
    }
    int WriteByteBuffer(const uint8_t* buffer, int length) override {
        s_.written.insert(s_.written.end(), buffer, buffer + length);
        return 0;
    }
    int ReadByteBufferTimed(uint8_t* buffer, int count, int /*timeoutMs*/) override {
        int n = 0;
        while (n < count && !s_.received.empty()) buffer[n++] = static_cast<uint8_t>(Take());
        return n;
    }
    void ClearLineStatus() override {
        s_.log.push_back("ClearLineStatus");
        for (int id : {platform::DispLineStatus15, platform::DispLineStatus16,
                       platform::DispLineStatus17, platform::DispLineStatus18})
            s_.properties[id] = 0;
    }
    void ClearTxBuffer() override { s_.log.push_back("ClearTxBuffer"); }
    int GetProperty(int dispId) override {
        // The receive count follows the queue. Other ids read 0 until set, and operator[] inserts
        // them.
        if (dispId == platform::DispRxCount) return static_cast<int>(s_.received.size());
        if (dispId == platform::DispTxCount) return 0;
        return s_.properties[dispId];
    }
    void SetProperty(int dispId, int value) override {
        s_.log.push_back("set " + std::to_string(dispId) + "=" + std::to_string(value));
        s_.properties[dispId] = value;
    }

private:
    int Take() {
        // -1 stands for no byte, so reads never block on an empty queue.
        if (s_.received.empty()) return -1;
        const int b = s_.received.front();
        s_.received.pop_front();
        return b;
    }
    Shared& s_;
};

class FakePortCtlFactory final : public platform::PortCtlFactory {
public:
    FakePortCtl::Shared shared;
    bool fails = false;
    std::unique_ptr<platform::TPortCtl> Create() override {
        if (fails) throw std::runtime_error("Class not registered");
        return std::make_unique<FakePortCtl>(shared);
    }
};

} // namespace boardtester_tests
