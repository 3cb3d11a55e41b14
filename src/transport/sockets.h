// The socket layer under the comms library and the request loop: BSD sockets with the few calls
// the server makes, kept apart so that every send carries MSG_NOSIGNAL and every error number
// comes from one place.
#pragma once

#include <cstdint>

namespace sockets {

// Error numbers the callers test for: a call that would block, and a connection reset by the
// peer.
bool isWouldBlock(int errorNumber);
inline constexpr int kConnectionReset = 104;  // ECONNRESET

// The error number of the last failed call on this thread.
int lastError();

// One send: the count placed, or -1. A dead peer gives -1 with EPIPE, never SIGPIPE.
int send(int socket, const void* bytes, int count, int flags);
// One receive: the count received, 0 when the peer closed the connection, or -1. On a blocking
// socket with a receive time-out, a wait that found nothing by then is -1 with would-block, and
// so is one that the wake-up ended.
int receive(int socket, void* buffer, int count);
int close(int socket);

// The wake-up: a terminate signal must end the waits of the main thread at once, not at the end
// of their slice. The signal's thread raises it; every wait below watches it beside its socket,
// and a receive on a blocking socket waits through it too. Once raised it stays raised, as the
// stop bits it follows stay set. Until it is opened (and in every process that never opens it)
// the waits are those of the socket alone. The receive that waits is the main thread's: one
// receive at a time is ended by the wake-up.
// False when no descriptor can be had: the waits then end at their slice as before.
bool openWakeUp();
// From any thread, async-signal-safe.
void raiseWakeUp();
// Sleeps `milliseconds`, or less once the wake-up is raised.
void sleepUnlessWoken(int milliseconds);

// What waitReadable answers besides 1 (readable), 0 (time-out) and -1 (failure).
inline constexpr int kWoken = 2;
// Waits until the socket is readable, the wake-up is raised (kWoken) or `seconds` and
// `microseconds` have passed. A negative time waits without limit.
int waitReadable(int socket, int32_t seconds, int32_t microseconds = 0);
// Waits up to `milliseconds` until the socket can take bytes (output) or has some (input); used
// between polls of a non-blocking socket so that a loop does not spin. `wakeable`: a raised
// wake-up ends the wait too (kWoken), for a caller that then looks at why; else 1 ready, 0
// time-out, -1 failure.
int waitReady(int socket, bool output, int milliseconds, bool wakeable = false);

// True when the peer has closed or reset the connection, whatever it sent before; asks without
// waiting.
bool peerHasClosed(int socket);

// 0 on success, -1 on failure.
int setNonBlocking(int socket, bool nonBlocking);
// The longest a receive on the blocking socket waits for data (SO_RCVTIMEO); 0 and 0 wait without
// limit.
int setReceiveTimeout(int socket, int32_t seconds, int32_t microseconds = 0);
int setKeepAlive(int socket);
// Lets a listening socket bind its port while connections of an earlier session on it still
// wait out TIME-WAIT (a server that closed first, after a failed login, say). A port with a
// listener stays refused.
int setReuseAddress(int socket);
// Sends small writes at once: an answer of two messages must not wait for the peer's delayed
// acknowledgement. 0, or -1 (not a TCP socket, say).
int setNoDelay(int socket);

}  // namespace sockets
