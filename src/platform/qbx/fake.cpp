// The scripted fake back end.

#include "platform/qbx/fake.h"

namespace qbx {

std::unique_ptr<Backend> loadFakeBackend(const std::string& path, std::string* why) {
  *why = "the fake back end takes no expectation file yet: " + path;
  return nullptr;
}

}  // namespace qbx
