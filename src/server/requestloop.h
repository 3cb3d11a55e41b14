// The request loop: waits for the client's sync token in slices with keep-alive pings, reads
// one request message and hands it to the service, until something ends the server. It answers
// how the process is to end instead of ending it, so that it also runs inside tests and fuzzing.
#pragma once

#include <cstdint>
#include <optional>

#include "server/serverprocess.h"
#include "transport/commstransport.h"

inline constexpr uint8_t kKeepAlivePing = 0xAE;
inline constexpr int32_t kUnexpectedReadMax = 254;
inline constexpr size_t kUnexpectedTextMax = 280;

// One pass: none when the next pass may begin.
std::optional<ServerEnd> serveOneRequest(ServerProcess& process, const ServerSettings& settings);
// The waits of the client's channels: a receive waits itself, in slices of the check interval
// (the socket's receive time-out), for the next request and for the rest of one that has begun.
// After every slice the terminate bit ends the wait, and a terminate signal ends the slice
// itself at once; with an inactivity budget an empty slice is also followed by a ping, until the
// budget is spent. The budget runs from the start of the wait for a request, and for the rest of
// a message from its first byte. A send that moves nothing for the whole budget fails (without a
// budget a send waits as long as it takes). The log's held lines are written before either waits.
CommsWaits clientWaits(ServerProcess& process, const ServerSettings& settings);
// Passes until one ends the server.
ServerEnd runRequestLoop(ServerProcess& process, const ServerSettings& settings);

// "unexpected receive data:\n" with the first byte and the `count` bytes that followed, up to
// the first NUL among them, at most kUnexpectedTextMax characters in all.
std::string unexpectedDataText(uint8_t first, const uint8_t* following, int32_t count);
