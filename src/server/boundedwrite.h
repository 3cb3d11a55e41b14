// Writes that wait a bounded time for room and then give up: the lines a server writes to its
// terminal as it ends, and the bus-error handler's text to its client. A file of its own because
// the handler calls it: everything here is safe in a signal handler (poll, write, send, open,
// fstat, close, clock_gettime; no allocation, no stdio, no locks).
#pragma once

#include <cstdint>
#include <string_view>

namespace boundedwrite {

// The most a line to a terminal waits in all for the terminal to take it: a slow remote terminal
// gets it whole, a held one (Ctrl-S, a window no one reads) keeps the server from ending no longer.
constexpr int64_t kTerminalWaitMs = 200;

// How the pieces of a text go out on a descriptor.
enum class Put {
  kWriteNeverWaits,  // write on a description with O_NONBLOCK
  kWriteMayWait,     // write on a description that blocks: small pieces, each only once the
                     // descriptor reports room
  kSendNeverWaits,   // a socket's send with MSG_DONTWAIT and MSG_NOSIGNAL
};

int64_t monotonicMs();

// `text` whole on `descriptor`, a partial write continued, waiting for room until `deadlineMs`
// (of monotonicMs) at the most; what has not gone by then is given up, and so is the rest after a
// failure other than a full buffer.
void putUntil(int descriptor, Put how, std::string_view text, int64_t deadlineMs);

// `text` to `terminal`, waiting at most `waitMs` in all. Through a description of the terminal
// opened anew with O_NONBLOCK (set on the one the server shares with the shell that started it,
// it would change the shell's too); where the terminal cannot be opened again as itself (a server
// run as another user than the terminal's), on `terminal` itself in small pieces.
void writeToTerminal(int terminal, std::string_view text, int64_t waitMs = kTerminalWaitMs);

}  // namespace boundedwrite
