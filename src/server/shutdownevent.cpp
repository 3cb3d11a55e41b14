// The shutdown event as a shared-memory generation counter, waited on with a futex so that one
// signal wakes every server at once.
#include "server/shutdownevent.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace shutdownevent {

// The object's whole content. The marker is written last by the creator, so an object whose
// marker is missing is either no event or one still being made.
struct Shared {
  std::atomic<uint32_t> marker;
  std::atomic<uint32_t> generation;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

namespace {

constexpr uint32_t kMarker = 0x51445345;  // "QDSE"
constexpr size_t kLongestName = 200;
// How long an object of the right name may still be in the making before it counts as none.
constexpr int kMakingTries = 50;
constexpr auto kMakingPause = std::chrono::milliseconds(10);

constexpr const char* kProblemTexts[] = {
    "usable",
    "no shutdown event of that name exists",
    "the shutdown event belongs to another user",
    "the shutdown event is open to other users",
    "an object of that name is not a shutdown event",
    ("the event name is empty, longer than 200 characters or holds characters other than "
     "letters, digits, '.', '_' and '-'"),
    "a system call failed",
};

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

Problem problemOfOpenError(int error) {
  if (error == ENOENT) return Problem::kMissing;
  return error == EACCES ? Problem::kForeign : Problem::kSystem;
}

Problem problemOfStat(const struct stat& info) {
  if (info.st_uid != geteuid()) return Problem::kForeign;
  if ((info.st_mode & 077) != 0) return Problem::kOpenToOthers;
  if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(sizeof(Shared)))
    return Problem::kNotAnEvent;
  return Problem::kNone;
}

Shared* mapShared(int fd) {
  void* at = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<Shared*>(at);
}

void unmap(Shared* event) { munmap(event, sizeof(Shared)); }

// One look at the named object: mapped when it is a sound event of this user.
Problem openOnce(const std::string& name, Shared** out) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return problemOfOpenError(errno);
  struct stat info;
  Problem problem = fstat(fd, &info) == 0 ? problemOfStat(info) : Problem::kSystem;
  Shared* event = problem == Problem::kNone ? mapShared(fd) : nullptr;
  ::close(fd);
  if (problem != Problem::kNone) return problem;
  if (!event) return Problem::kSystem;
  if (event->marker.load(std::memory_order_acquire) != kMarker) {
    unmap(event);
    return Problem::kNotAnEvent;
  }
  *out = event;
  return Problem::kNone;
}

// As openOnce, waiting a moment for an event that another process is just making.
Problem openExisting(const std::string& name, Shared** out) {
  Problem problem = openOnce(name, out);
  for (int tries = 1; problem == Problem::kNotAnEvent && tries < kMakingTries; ++tries) {
    std::this_thread::sleep_for(kMakingPause);
    problem = openOnce(name, out);
  }
  return problem;
}

long futex(std::atomic<uint32_t>& word, int operation, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr,
                 nullptr, 0);
}

}  // namespace

const char* problemText(Problem problem) { return kProblemTexts[static_cast<size_t>(problem)]; }

std::optional<std::string> nameFromEnvironment() {
  const char* value = std::getenv(kNameVariable);
  if (!value) return std::string(kDefaultName);
  std::string name = value;
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  if (name.empty() || name.size() > kLongestName) return std::nullopt;
  for (char c : name)
    if (!nameCharacter(c)) return std::nullopt;
  return "/" + name;
}

Watch::~Watch() {
  if (event_) unmap(event_);
}

Watch::Watch(Watch&& other) noexcept : event_(other.event_), generation_(other.generation_) {
  other.event_ = nullptr;
}

Problem Watch::open(const std::string& name) {
  Shared* event = nullptr;
  const Problem problem = openExisting(name, &event);
  if (problem != Problem::kNone) return problem;
  if (event_) unmap(event_);
  event_ = event;
  generation_ = event->generation.load(std::memory_order_acquire);
  return Problem::kNone;
}

void Watch::waitForSignal() const {
  if (!event_) return;
  // The kernel sleeps only while the word still holds our generation, so a signal between the
  // load and the wait is not missed; wake-ups for other reasons loop.
  while (event_->generation.load(std::memory_order_acquire) == generation_)
    futex(event_->generation, FUTEX_WAIT, generation_);
}

Problem create(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno != EEXIST) return problemOfOpenError(errno);
    Shared* existing = nullptr;
    const Problem problem = openExisting(name, &existing);
    if (problem == Problem::kNone) unmap(existing);
    return problem;
  }
  Shared* event = nullptr;
  // The mode is set again in case the creator's umask kept bits it should not.
  if (fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ftruncate(fd, sizeof(Shared)) == 0)
    event = mapShared(fd);
  ::close(fd);
  if (!event) {
    shm_unlink(name.c_str());
    return Problem::kSystem;
  }
  event->generation.store(0, std::memory_order_relaxed);
  event->marker.store(kMarker, std::memory_order_release);
  unmap(event);
  return Problem::kNone;
}

Problem signal(const std::string& name) {
  Shared* event = nullptr;
  const Problem problem = openExisting(name, &event);
  if (problem != Problem::kNone) return problem;
  event->generation.fetch_add(1, std::memory_order_acq_rel);
  futex(event->generation, FUTEX_WAKE, INT_MAX);
  unmap(event);
  return Problem::kNone;
}

Problem remove(const std::string& name) {
  if (shm_unlink(name.c_str()) == 0) return Problem::kNone;
  return problemOfOpenError(errno);
}

}  // namespace shutdownevent
