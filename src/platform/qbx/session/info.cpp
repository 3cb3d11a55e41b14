// SQLGetInfo as the engine answers it: the few information types the server asks, each a number
// or a text. A file of its own because it is a table of answers, apart from any statement.

#include <cstring>
#include <string_view>

#include "platform/qbx/interface/backend.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx::engine {

namespace {

RETCODE putInfoNumber(int16_t value, void* buffer, int16_t max, int16_t* length) {
  if (length != nullptr) *length = 2;
  if (buffer != nullptr && max >= 2) std::memcpy(buffer, &value, 2);
  return kSuccess;
}

RETCODE putInfoText(HDBC dbc, std::string_view value, void* buffer, int16_t max,
                    int16_t* length) {
  if (!putText16(value, static_cast<char*>(buffer), max, length)) {
    return post(dbc, "01004", 950070, "data truncated", kSuccessWithInfo);
  }
  return kSuccess;
}

}  // namespace

RETCODE Engine::getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                        int16_t* length) {
  Connection* c = connection(dbc);
  switch (infoType) {
    case 1: return putInfoNumber(0, buffer, bufferMax, length);
    case 34:
    case 35: return putInfoNumber(128, buffer, bufferMax, length);
    case 41: return putInfoText(dbc, ".", buffer, bufferMax, length);
    case 1013: return putInfoText(dbc, "1.0", buffer, bufferMax, length);
    case 1014: return putInfoText(dbc, "SQLITE", buffer, bufferMax, length);
    case 1015:
      return putInfoText(dbc, std::string(sqlite3_libversion()).substr(0, 9), buffer, bufferMax,
                         length);
    case 1016: return putInfoText(dbc, c->nls.substr(0, 9), buffer, bufferMax, length);
    case 1017: return putInfoText(dbc, c->loc.substr(0, 9), buffer, bufferMax, length);
    case 1018: return putInfoText(dbc, std::to_string(c->isolation), buffer, bufferMax, length);
    default: return post(dbc, "S1096", 950080, "unknown information type");
  }
}

}  // namespace qbx::engine
