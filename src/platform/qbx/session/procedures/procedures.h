#pragma once

// Procedure calls as the session runs them: the CALL syntax read, and the built-in ZV procedures
// of the dictionary. A header of its own for the two entries the prepare and the execute use.

#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

bool parseCall(std::string_view text, std::string* name, std::vector<std::string>* args,
               int* markers);

// Runs a built-in ZV procedure; false when the name is none of them.
bool runBuiltin(Statement& s, const std::string& name, const std::vector<std::string>& args,
                RETCODE* rc);

}  // namespace qbx::engine
