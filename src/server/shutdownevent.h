// The named shutdown event on POSIX: what the servers watch and what qdshutdown creates,
// signals and removes. A file of its own, free of the rest of the server, because the tool is
// built from it too.
//
// The event is a small POSIX shared-memory object holding a marker and a generation counter.
// A server opens the existing object at start-up (it never creates it) and remembers the
// generation it found; signalling adds one to the counter and wakes every waiter. Each server
// that had the event open sees a generation other than its own and stops, while a server that
// opens the event afterwards takes the new generation as its own and runs: the signal reaches
// every server watching at that moment and is reset for all later ones, without anyone having
// to clear it. Only an object that belongs to this user and that no other user can open is
// honoured, by the servers and by the tool alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace shutdownevent {

inline constexpr const char* kDefaultName = "/Zeltovane_SHUTDOWN_EVENT";
// Names another event, so that servers started with it (test suites among them) answer only
// their own signals. Read from the server's own environment, never from a client.
inline constexpr const char* kNameVariable = "QD_SHUTDOWN_EVENT";

enum class Problem : uint8_t {
  kNone,
  kMissing,        // no event of that name exists
  kForeign,        // the event belongs to another user
  kOpenToOthers,   // group or other users may open it
  kNotAnEvent,     // an object of that name that is no shutdown event
  kBadName,        // the name variable holds no usable name
  kSystem,         // a system call failed; errno tells why
};

// Why the event cannot be used, in words for a log line or the tool's message.
const char* problemText(Problem problem);

// The event's name: kDefaultName, or the name variable's value ("/" put in front when it lacks
// one). None when the variable holds no usable name (empty, a "/" inside, over 200 characters).
std::optional<std::string> nameFromEnvironment();

// The event as one server watches it: opened once, waited on by one thread.
class Watch {
 public:
  Watch() = default;
  ~Watch();
  Watch(Watch&& other) noexcept;
  Watch& operator=(Watch&&) = delete;
  Watch(const Watch&) = delete;

  // Opens the existing event and takes its current generation as this server's own.
  Problem open(const std::string& name);
  bool isOpen() const { return event_ != nullptr; }
  // Returns once the event has been signalled after open(); at once when nothing is open.
  void waitForSignal() const;

 private:
  struct Shared* event_ = nullptr;
  uint32_t generation_ = 0;
};

// Creates the event unsignalled, readable and writable by its owner only. An event of this user
// that exists already is kept as it is (kNone), so that servers watching it stay reachable.
Problem create(const std::string& name);
// Stops every server that has the event open.
Problem signal(const std::string& name);
// Removes the name; servers watching the removed event can then no longer be stopped this way.
Problem remove(const std::string& name);

}  // namespace shutdownevent
