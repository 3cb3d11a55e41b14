// The bus-error handler in a child process of its own: which bus errors end it with the
// truncated-file status and exactly the handler's lines, which end it as they would without the
// handler; and the reading of /proc/self/maps that finds the file behind a faulting address.
#include "server/busfault.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "childprocess.h"
#include "platform/qbx/accounts/keptmapping.h"
#include "server/serverprocess.h"

namespace {

constexpr int kKilledByBusError = 128 + SIGBUS;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BusFault : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "busfault.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern).string();
    database_ = root_ + "/account.db";
    other_ = root_ + "/other.bin";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T(X); INSERT INTO T VALUES (zeroblob(20000))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::ofstream(other_) << std::string(20000, 'o');
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Runs `body` in a child whose bus errors are watched, standard error going to a file of its
  // own, the client's socket to `client` and the terminal it was started from, if any, to
  // `terminal`: the child's exit code as the shell sees it.
  int inWatchedChild(const std::function<void()>& body, int client = -1, int terminal = -1) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      const int log = ::open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 2);
      serverSettings().databaseName = Ref<Text>::adopt(new Text("DEMO"));
      serverProcess().socketNumber = client;
      serverProcess().savedStderr = terminal;
      busfault::watchMappedFiles(serverProcess());
      body();
      _exit(0);
    }
    return childprocess::exitCodeOf(child);
  }
  std::string logPath() const { return root_ + "/stderr.log"; }
  std::string childLog() const { return readFile(logPath()); }

  // `path` opened through the engine's file layer, as the engine opens an account's files.
  static sqlite3* openThroughTheLayer(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, qbx::keptMappingVfs());
    sqlite3_exec(db, "SELECT count(*) FROM T", nullptr, nullptr, nullptr);
    return db;
  }
  // The first two pages of `path`, mapped shared.
  static const volatile char* mapped(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    void* at = mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<const volatile char*>(at);
  }
  // Reads a page of `path` after cutting the file short: the kernel's bus error.
  static void touchPastTheEnd(const std::string& path) {
    const volatile char* page = mapped(path);
    if (!page || ::truncate(path.c_str(), 0) != 0) _exit(100);
    (void)page[4096];
  }
  // Leaves the process no way to open `terminal` again: as another user than the terminal's (or,
  // not being root, with the terminal open to no one).
  static void keepFromReopening(int terminal) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0) {
      if (::fchmod(terminal, 0) != 0) _exit(102);
    } else if (setresgid(kNobody, kNobody, kNobody) != 0 ||
               setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(102);
    }
  }
  // A bus error with this code and address, sent by the process to itself.
  static void sendBusError(int code, const volatile char* address) {
    siginfo_t info{};
    info.si_signo = SIGBUS;
    info.si_code = code;
    info.si_addr = const_cast<char*>(address);
    syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGBUS, &info);
  }

  std::string root_, database_, other_;
};

// What lay on the stack before the handler ran there.
__attribute__((noinline)) void fillTheStack() {
  volatile char junk[64 * 1024];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 'X';
}

const std::string kClientText =
    "A database file of the account DEMO is shorter than the server's mapping of it: it was "
    "truncated or copied over while in use.";

TEST_F(BusFault, APageCutFromADatabaseFileEndsTheServerWithExactlyItsLines) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  EXPECT_EQ(inWatchedChild(
                [&] {
                  openThroughTheLayer(database_);
                  fillTheStack();
                  touchPastTheEnd(database_);
                },
                sockets[0]),
            kExitDatabaseFileTruncated);
  EXPECT_EQ(childLog(), "server: bus error reading the mapped database file " + database_ +
                            "\nServer shutting down: " + kClientText + "\n");
  ::close(sockets[0]);
  EXPECT_EQ(childprocess::drain(sockets[1], 2000), kClientText) << "the account, not the path";
  ::close(sockets[1]);
}

// The rows before the fault may have filled the client's send buffer, here to the last byte: the
// text waits for the client to make room and arrives whole after them.
TEST_F(BusFault, TheTextWaitsForRoomInAFullSendBuffer) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  std::string received;
  std::thread slowClient([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char piece[4096];
    while (!received.ends_with(kClientText) && std::chrono::steady_clock::now() < until) {
      pollfd ready{sockets[1], POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t got = ::read(sockets[1], piece, sizeof piece);
      if (got <= 0) break;
      received.append(piece, static_cast<size_t>(got));
    }
  });
  EXPECT_EQ(inWatchedChild(
                [&] {
                  openThroughTheLayer(database_);
                  const std::string rows(4096, 'r');
                  while (::send(sockets[0], rows.data(), rows.size(),
                                MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
                  }
                  if (errno != EAGAIN) _exit(101);
                  touchPastTheEnd(database_);
                },
                sockets[0]),
            kExitDatabaseFileTruncated);
  slowClient.join();
  EXPECT_TRUE(received.ends_with(kClientText)) << received.size() << " bytes";
  EXPECT_GT(received.size(), kClientText.size()) << "the rows before it";
  ::close(sockets[0]);
  ::close(sockets[1]);
}

// Started from a terminal that holds its output (Ctrl-S), the server ends as it would without
// one: the log's and the client's lines as ever, the terminal's given up after a moment, also
// where the terminal cannot be opened again (a server run as another user than the terminal's)
// and the line must go on the description the server shares with the shell.
TEST_F(BusFault, AHeldTerminalKeepsTheServerFromEndingOnlyAMoment) {
  for (const bool reopenable : {true, false}) {
    SCOPED_TRACE(reopenable ? "opened anew" : "on the shared description");
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(inWatchedChild(
                  [&] {
                    openThroughTheLayer(database_);
                    const int file = ::open(database_.c_str(), O_RDWR);
                    const volatile char* page = mapped(database_);
                    if (!reopenable) keepFromReopening(terminal);
                    if (!page || ::ftruncate(file, 0) != 0) _exit(100);
                    (void)page[4096];
                  },
                  sockets[0], terminal),
              kExitDatabaseFileTruncated);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(childLog(), "server: bus error reading the mapped database file " + database_ +
                              "\nServer shutting down: " + kClientText + "\n");
    ::close(sockets[0]);
    EXPECT_EQ(childprocess::drain(sockets[1], 2000), kClientText);
    ::close(sockets[1]);
    tcflow(terminal, TCOON);
    ::close(terminal);
    EXPECT_EQ(childprocess::drain(master, 300), "") << "given up, not left to come later";
    ::close(master);
  }
}

TEST_F(BusFault, EveryOtherBusErrorEndsTheProcessAsWithoutTheHandler) {
  const struct {
    const char* what;
    std::function<void()> body;
  } cases[] = {
      {"raise", [] { raise(SIGBUS); }},
      {"kill", [] { kill(getpid(), SIGBUS); }},
      {"sigqueue", [] { sigqueue(getpid(), SIGBUS, sigval{}); }},
      {"a memory error that must be handled, on the database file's page",
       [&] {
         openThroughTheLayer(database_);
         sendBusError(BUS_MCEERR_AR, mapped(database_));
       }},
      {"a memory error that may be handled, on the database file's page",
       [&] {
         openThroughTheLayer(database_);
         sendBusError(BUS_MCEERR_AO, mapped(database_));
       }},
      {"a page cut from another file", [&] { touchPastTheEnd(other_); }},
      {"a page cut from a database file the engine closed",
       [&] {
         sqlite3_close(openThroughTheLayer(database_));
         touchPastTheEnd(database_);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inWatchedChild(c.body), kKilledByBusError) << c.what;
    EXPECT_EQ(childLog(), "") << c.what;
  }
}

// The maps text in a file of its own, read as the handler reads /proc/self/maps.
bool findIn(const std::string& maps, uintptr_t address, busfault::Mapping* found) {
  const int fd = memfd_create("maps", MFD_CLOEXEC);
  const bool written = ::write(fd, maps.data(), maps.size()) == static_cast<ssize_t>(maps.size());
  lseek(fd, 0, SEEK_SET);
  const bool answer = written && busfault::findMapping(fd, address, found);
  ::close(fd);
  return answer;
}

TEST(BusFaultMaps, TheMappingAtAnAddressIsReadWholeFromAnyLine) {
  std::string maps =
      "55d0c0a00000-55d0c0a21000 rw-p 00000000 00:00 0                          [heap]\n";
  // Past the first 256 KiB, and lines across every boundary of the reader's pieces.
  for (uintptr_t i = 0; i < 5000; ++i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "%lx-%lx r-xp 00000000 08:01 %lu                     /usr/lib/x%lu.so\n",
                  0x100000000 + i * 0x1000, 0x100001000 + i * 0x1000, 1000 + i, i);
    maps += line;
  }
  const std::string longPath = "/srv/" + std::string(3000, 'd') + "/account.db";
  const std::string tooLong = "/srv/" + std::string(PATH_MAX + 100, 'e');
  maps += "7f3a10000000-7f3a10400000 rw-s 00000000 fe:01 131075                     " + longPath +
          "\n7f3a10400000-7f3a10500000 rw-p 00000000 00:00 0 \n"
          "7f3a20000000-7f3a20001000 r--s 00000000 08:01 9 " + tooLong +
          "\n7f3a30000000-7f3a30001000 r--s 00001000 103:1a 131076 /srv/qd data/old.db (deleted)";
  const struct {
    uintptr_t address;
    const char* path;  // null: no answer
    uint64_t device, inode;
  } cases[] = {
      {0x7f3a10000000, longPath.c_str(), makedev(0xfe, 0x01), 131075},
      {0x7f3a103fffff, longPath.c_str(), makedev(0xfe, 0x01), 131075},
      {0x100000000 + 4321 * 0x1000 + 5, "/usr/lib/x4321.so", makedev(8, 1), 1000 + 4321},
      {0x7f3a10400000, "", 0, 0},       // memory of no file
      {0x55d0c0a00010, "", 0, 0},       // the heap
      {0x7f3a20000800, nullptr, 0, 0},  // a path longer than a Mapping holds is no answer
      {0x7f3a30000800, "/srv/qd data/old.db (deleted)", makedev(0x103, 0x1a),
       131076},  // no line end
      {0x1000, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    busfault::Mapping found;
    ASSERT_EQ(findIn(maps, c.address, &found), c.path != nullptr) << std::hex << c.address;
    if (!c.path) continue;
    EXPECT_STREQ(found.path, c.path) << std::hex << c.address;
    EXPECT_EQ(found.device, c.device) << std::hex << c.address;
    EXPECT_EQ(found.inode, c.inode) << std::hex << c.address;
  }
}

TEST_F(BusFault, TheSystemsMapsNameAMappedFileByItsDeviceAndInode) {
  const volatile char* page = mapped(other_);
  ASSERT_NE(page, nullptr);
  const int maps = ::open("/proc/self/maps", O_RDONLY);
  busfault::Mapping found;
  EXPECT_TRUE(busfault::findMapping(maps, reinterpret_cast<uintptr_t>(page) + 100, &found));
  ::close(maps);
  munmap(const_cast<char*>(page), 8192);
  struct stat info {};
  ASSERT_EQ(::stat(other_.c_str(), &info), 0);
  EXPECT_STREQ(found.path, other_.c_str());
  EXPECT_EQ(found.device, info.st_dev);
  EXPECT_EQ(found.inode, info.st_ino);
}

}  // namespace
