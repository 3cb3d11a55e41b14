// How a text that came from outside (a client's names and words) shows inside a line of the
// log: a file of its own because the server and the database access both write such lines, and
// qbxadmin shows its lines to a terminal by the same rule.
#pragma once

#include <string>
#include <string_view>

// Every control byte (a line end too, so that no such text can begin a line of its own) as
// \xNN: the C0 controls and DEL, and the C1 controls both as single bytes (0x80-0x9F, as an
// 8-bit terminal reads them) and encoded in UTF-8 (C2 80 to C2 9F; C2 9B is the CSI that
// terminals act on), each byte of them. Every other byte as it is, a UTF-8 character's included
// where its bytes fall in 0x80-0x9F.
std::string readableInLog(std::string_view text);
