#pragma once
// One framed command exchange with the box, and its repeat rule. Both sides are kept in step: a
// byte the box owes is waited for past its time-out as a late one (StallAllowanceMs), and an
// attempt that still failed tells the port what the box owes or may hold (a half-received
// frame), so that the next attempt, or the next command, first brings the line into step
// (TPortVirt::Resync). The box never takes the program's next bytes as the payload of a frame
// given up, and no late byte is read as another exchange's reply. A box that refused a frame
// ('e') is in step, and the exchange is repeated at once.

#include <cstdint>
#include <functional>
#include <vector>

#include "link/BoxProtocol.h"
#include "link/Portvirt.h"
#include "platform/EventPump.h"

namespace boxlink {

struct ExpectedByte {
    uint8_t value;
    int timeoutMs;
    // Sent by the box itself, or by the measuring unit behind it (the box passes on its
    // completion): a byte of the unit that does not come says nothing about the box.
    Answerer from = Answerer::Box;
};

struct Frame {
    uint8_t command = 0;            // the echo is its lower-case letter
    std::vector<uint8_t> payload;   // sent after the echo, CRC included where there is one
    std::vector<ExpectedByte> acks; // acknowledgements after the payload
    bool hasReply = false;          // then a 30-byte reply, its CRC and a final 'k'
    int firstReplyTimeoutMs = 5000; // the box measures before the first reply byte
};

inline constexpr int EchoTimeoutMs = 1000;
inline constexpr int FirstReplyByteTimeoutMs = 5000;
// The wait for the first reply byte of a measurement that asks for a long measure time: the
// time asked for and a second more, at least the usual wait and at most this.
inline constexpr int LongestFirstReplyByteTimeoutMs = 10000;
int FirstReplyTimeoutFor(uint8_t timingSteps, uint8_t timingShift);
inline constexpr int NextReplyByteTimeoutMs = 200;
inline constexpr int FinalAckTimeoutMs = 1000;
// The box's answer to a frame whose CRC was wrong: it ended the frame and waits for a command.
inline constexpr uint8_t RefusedByte = 'e';
// A command gives up once the box has fallen silent: an attempt missed bytes and none came
// either while the line was brought into step after it. A framed command, whose echo tells its
// own reply from a late one, is asked once more after that (a lost byte); a reply without an
// echo is not (asked again, a box whose reply was only held up longer still would have its late
// reply read as the new one), and neither is a box that the command before found silent. A
// command gives up as well after this many attempts that were garbled or missing bytes (each
// may cost the box's frame time-out).
inline constexpr int TroubledAttemptsMax = 3;

uint8_t EchoOf(uint8_t command);

// What one attempt of an exchange came to. Failed: the box's side is known (it refused the
// frame, or only the unit did not answer). Garbled: a wrong byte came, and the box may hold a
// frame. Missing: a byte the box owed never came, not even as a late one; the port knows what
// the box still owes or may hold.
enum class Attempt { Done, Failed, Garbled, Missing };

// One attempt; true when every expected byte came. reply (30 bytes) is filled when hasReply,
// a byte that did not come being stored as 0xFF. On a failure, failedBy (when given) tells
// whose byte was wrong or missing, and the port is told what the box still owes or holds.
Attempt AttemptFrame(TPortVirt& port, platform::EventPump& events, const Frame& frame,
                     uint8_t* reply, Answerer* failedBy = nullptr);

// Raises BoxCommandFailed for the command when the port has found the box's USB link lost:
// nothing more is sent to a device that has gone.
void RaiseIfLinkLost(const TPortVirt& port, uint8_t command);

// The start of every box command: raises as RaiseIfLinkLost does, then brings a line that an
// earlier command left out of step back into step (TPortVirt::Resync).
void BeginCommand(TPortVirt& port, uint8_t command);

// Reads count bytes of a reply the box owes (a late one waited for as a stall), the first within
// timeoutMs; false when they did not all come, and then the port knows the box still owes the
// rest of them and `alsoOwed` bytes after them.
bool ReadOwed(TPortVirt& port, uint8_t* into, int count, int timeoutMs, int alsoOwed = 0);

// Repeats attempt() (which tells the port what the box owes when it fails) until it returns
// Done, bringing the line into step before each repeat. Raises BoxCommandFailed after
// BoxCommandMaxAttempts attempts, when the box fell silent (see above; echoed: the command has
// an echo), or after TroubledAttemptsMax garbled or missing ones; silent tells whom the text
// names. A lost link raises at once.
void RunAttempts(TPortVirt& port, uint8_t command, bool echoed,
                 const std::function<Attempt()>& attempt,
                 const std::function<Answerer()>& silent = nullptr);

// Repeats AttemptFrame as RunAttempts does; the failure names the unit when every attempt got
// as far as the unit's byte and the unit's byte was what failed, else the box.
void RunFrame(TPortVirt& port, platform::EventPump& events, const Frame& frame, uint8_t* reply);

// The payload of 'T', 'O' and 'Y': both lists, then the CRC-7 of the 26 list bytes.
std::vector<uint8_t> ListsWithCrc(const NodeList& listA, const NodeList& listB);

ChannelReply WordsOfReply(const uint8_t* bytes);

} // namespace boxlink
