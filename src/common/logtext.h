// How a text that came from outside (a client's names and words) shows inside a line of the
// log: a file of its own because the server and the database access both write such lines.
#pragma once

#include <string>
#include <string_view>

// Every control byte (a line end too, so that no such text can begin a line of its own) as
// \xNN, every other byte as it is.
std::string readableInLog(std::string_view text);
