// The character map: a file of client-byte = server-byte pairs turned into the two 256-byte
// translation tables that the XIO channels and the row stream apply to mapped strings.
#pragma once

#include <cstdint>
#include <string>

class Text;

// A name that begins with "/" or "./" as it is, any other as "./" directory "/" name.
std::string characterMapPath(const char* name, const char* directory);

// Fills both tables from the named file: outputTable[s] = c and inputTable[c] = s for each row
// mapping client byte c to server byte s. False, with a line on standard error unless no name
// is given, when the file cannot be opened or parsed; the tables are then not to be used. A bad
// row is reported and skipped.
bool loadCharacterMap(const Text* fileName, const char* directory, uint8_t* outputTable,
                      uint8_t* inputTable);
