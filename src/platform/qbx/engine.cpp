// The engine back end.

#include "platform/qbx/engine.h"

#include "platform/qbx/accountdb.h"

namespace qbx {

std::unique_ptr<Backend> makeEngine(EngineSettings) { return nullptr; }

AdminResult loadThroughEngine(const std::string&, const std::string&, std::string_view,
                              const std::string&) {
  return AdminResult::failure("the quendrix dialect is not available yet");
}

}  // namespace qbx
