#pragma once

// The scripted fake back end, for tests that must provoke exact return codes, diagnostic
// records and untouched outputs.

#include <memory>
#include <string>

#include "platform/qbx/backend.h"

namespace qbx {

// The fake with the expectations of a file in the table-initializer notation; null with the
// reason in `why` when the file cannot be used.
std::unique_ptr<Backend> loadFakeBackend(const std::string& path, std::string* why);

}  // namespace qbx
