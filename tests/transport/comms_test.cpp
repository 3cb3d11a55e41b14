// The comms library over socket pairs and loopback TCP: handles, error kinds, time-outs, the
// one-client listener, urgent bytes and the socket switches of the request loop.
#include "transport/comms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "transport/sockets.h"

namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~SocketPair() {
    for (int end : ends)
      if (end >= 0) ::close(end);
  }
  // Hands the first end to the comms library, which closes it from then on.
  int adoptFirst() {
    int kind = -1, error = -1;
    const int handle = comms_open_socket(0, ends[0], &kind, &error);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(error, 0);
    if (handle >= 0) ends[0] = -1;
    return handle;
  }
  void closePeer() {
    ::close(ends[1]);
    ends[1] = -1;
  }
  int ends[2] = {-1, -1};
};

// A loopback port that nothing listens on at the moment.
int freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Connects to the loopback port, retrying while the listener is not up yet.
int connectTo(int port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      return client;
    ::close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// A handle over a connected loopback TCP socket and the client's end.
struct TcpPair {
  TcpPair() {
    const int port = freePort();
    std::thread client([&] { peer = connectTo(port); });
    int kind = -1, error = -1;
    handle = comms_listen(0, std::to_string(port).c_str(), &kind, &error);
    client.join();
    EXPECT_EQ(kind, 0);
    EXPECT_GE(handle, kFirstTcpHandle);
  }
  ~TcpPair() {
    comms_close(handle);
    if (peer >= 0) ::close(peer);
  }
  int handle = -1;
  int peer = -1;
};

TEST(Comms, HandlesBeginAt118AndTenAtMost) {
  std::vector<SocketPair> pairs(11);
  std::vector<int> handles;
  const int firstSocket = pairs[0].ends[0];
  for (int i = 0; i < 10; ++i) handles.push_back(pairs[size_t(i)].adoptFirst());
  EXPECT_EQ(handles.front(), 118);
  EXPECT_EQ(handles.back(), 127);
  int kind = 0, error = -1;
  EXPECT_EQ(comms_open_socket(0, pairs[10].ends[0], &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kNoSuchHandle);
  EXPECT_EQ(error, 0);
  pairs[10].ends[0] = -1;  // closed with the connection that found no slot

  EXPECT_EQ(comms_socket_from_handle(118, &kind, &error), firstSocket);
  comms_close(120);
  SocketPair again;
  EXPECT_EQ(again.adoptFirst(), 120);
  for (int handle : handles) comms_close(handle);
}

TEST(Comms, UnknownHandlesAndConnectionTypes) {
  const char byte = 'x';
  for (int handle : {5, 200, -1, 118}) {
    int kind = 0, error = -1;
    EXPECT_EQ(comms_send(handle, &byte, 1, &kind, &error, 0), -1) << handle;
    EXPECT_EQ(kind, commserror::kNoSuchHandle);
    EXPECT_EQ(error, 0);
    kind = 0;
    char into;
    EXPECT_EQ(comms_receive(handle, &into, 1, &kind, &error, 0), -1);
    EXPECT_EQ(kind, commserror::kNoSuchHandle);
    kind = 0;
    EXPECT_EQ(comms_socket_from_handle(handle, &kind, &error), -1);
    EXPECT_EQ(kind, commserror::kNoSuchHandle);
    comms_close(handle);
  }
  int kind = 0, error = -1;
  EXPECT_EQ(comms_open_socket(1, 3, &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kNoConnection);
  EXPECT_EQ(comms_listen(2, "0", &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kNoConnection);
}

TEST(Comms, BytesGoBothWays) {
  SocketPair pair;
  const int handle = pair.adoptFirst();
  int kind = -1, error = -1;
  EXPECT_EQ(comms_socket_from_handle(handle, &kind, &error) >= 0, true);
  EXPECT_EQ(comms_send(handle, "hello", 5, &kind, &error, 0), 5);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(comms_send(handle, "", 0, &kind, &error, 0), 0);
  char got[8] = {};
  ASSERT_EQ(::read(pair.ends[1], got, sizeof got), 5);
  EXPECT_STREQ(got, "hello");
  ASSERT_EQ(::write(pair.ends[1], "abc", 3), 3);
  EXPECT_EQ(comms_receive(handle, got, 2, &kind, &error, 0), 2);
  EXPECT_EQ(comms_receive(handle, got + 2, 8, &kind, &error, 0), 1);
  EXPECT_EQ(std::string(got, 3), "abc");
  comms_close(handle);
}

TEST(Comms, AClosedPeerIsKind1ThenKind2) {
  SocketPair pair;
  const int handle = pair.adoptFirst();
  pair.closePeer();
  char byte;
  int kind = 0, error = -1;
  EXPECT_EQ(comms_receive(handle, &byte, 1, &kind, &error, 0), -1);
  EXPECT_EQ(kind, commserror::kClosedByPeer);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(comms_receive(handle, &byte, 1, &kind, &error, 0), -1);
  EXPECT_EQ(kind, commserror::kFailedLocally);
  EXPECT_EQ(comms_send(handle, "x", 1, &kind, &error, 0), -1);
  EXPECT_EQ(kind, commserror::kFailedLocally);
  comms_close(handle);
}

TEST(Comms, SendingToADeadPeerIsAnErrorNotASignal) {
  SocketPair pair;
  const int handle = pair.adoptFirst();
  pair.closePeer();
  const std::string block(100000, 'z');
  int kind = 0, error = 0;
  // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
  EXPECT_EQ(comms_send(handle, block.data(), int(block.size()), &kind, &error, 0), -1);
  EXPECT_EQ(kind, commserror::kFailedLocally);
  EXPECT_EQ(error, EPIPE);
  comms_close(handle);
}

TEST(Comms, AReceiveTimesOutOnlyOnANonBlockingSocket) {
  SocketPair pair;
  const int handle = pair.adoptFirst();
  const int socket = comms_socket_from_handle(handle, nullptr, nullptr);
  ASSERT_EQ(sockets::setNonBlocking(socket, true), 0);
  const auto start = std::chrono::steady_clock::now();
  char byte;
  int kind = 0, error = -1;
  EXPECT_EQ(comms_receive(handle, &byte, 1, &kind, &error, 1), 0);
  EXPECT_EQ(kind, commserror::kReceiveTimeout);
  EXPECT_EQ(error, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // Data that comes while the loop waits ends the wait.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(::write(pair.ends[1], "!", 1), 1);
  });
  EXPECT_EQ(comms_receive(handle, &byte, 1, &kind, &error, 0), 1);
  EXPECT_EQ(byte, '!');
  late.join();
  comms_close(handle);
}

// The request loop's receive waits itself, as long as the socket's receive time-out: a slice
// without data is kind 9, and what comes, or the peer's close, ends the wait.
TEST(Comms, AReceiveOnceWaitsAtMostTheSocketsTimeOut) {
  SocketPair pair;
  const int peer = pair.ends[1];
  const int handle = pair.adoptFirst();
  const int socket = comms_socket_from_handle(handle, nullptr, nullptr);
  ASSERT_EQ(sockets::setReceiveTimeout(socket, 0, 50000), 0);
  char bytes[8];
  int kind = -1, error = -1;
  EXPECT_EQ(comms_receive_once(handle, bytes, sizeof bytes, &kind, &error), 0);
  EXPECT_EQ(kind, commserror::kReceiveTimeout);
  EXPECT_EQ(error, 0);

  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(::write(peer, "ab", 2), 2);
  });
  int got = 0;
  for (int slice = 0; slice < 1000 && got == 0; ++slice)
    got = comms_receive_once(handle, bytes, sizeof bytes, &kind, &error);
  late.join();
  EXPECT_EQ(got, 2);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(std::string(bytes, 2), "ab");

  pair.closePeer();
  EXPECT_EQ(comms_receive_once(handle, bytes, sizeof bytes, &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kClosedByPeer);
  EXPECT_EQ(comms_receive_once(200, bytes, sizeof bytes, &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kNoSuchHandle);
  comms_close(handle);
}

// Whoever must act before a send waits is told once, and only when the peer does not take the
// bytes at once.
TEST(Comms, ASendTellsOnceBeforeItWaitsForThePeer) {
  SocketPair pair;
  const int peer = pair.ends[1];
  const int handle = pair.adoptFirst();
  std::atomic<int> told{0};
  const std::function<void()> tell = [&] { ++told; };
  int kind = -1, error = -1;
  EXPECT_EQ(comms_send_within(handle, "quick", 5, &kind, &error, 0, 0, tell), 5);
  EXPECT_EQ(told, 0);
  char quick[5];
  ASSERT_EQ(::read(peer, quick, sizeof quick), 5);

  // Far more than the pair holds: the sender waits until the reader, told, takes it all.
  const std::vector<char> large(8 << 20, 'L');
  int toldBeforeReading = -1;
  std::thread reader([&] {
    for (int wait = 0; wait < 60000 && told == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    toldBeforeReading = told.load();
    std::vector<char> sink(1 << 16);
    for (size_t got = 0; got < large.size();) {
      const ssize_t n = ::read(peer, sink.data(), sink.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  });
  EXPECT_EQ(comms_send_within(handle, large.data(), static_cast<int>(large.size()), &kind, &error,
                              0, 0, tell),
            static_cast<int>(large.size()));
  reader.join();
  EXPECT_EQ(toldBeforeReading, 1);
  EXPECT_EQ(told, 1);
  comms_close(handle);
}

// A send to a peer that takes nothing asks in each slice of its wait whether to go on: the first
// yes ends it as a local failure, the connection still open; a send that does not wait never asks.
TEST(Comms, ASendThatWaitsEndsWhenItsCheckSaysSo) {
  SocketPair pair;
  const int handle = pair.adoptFirst();
  std::atomic<int> asked{0};
  std::atomic<bool> stop{false};
  const std::function<bool()> check = [&] {
    ++asked;
    return stop.load();
  };
  int kind = -1, error = -1;
  EXPECT_EQ(comms_send_within(handle, "quick", 5, &kind, &error, 0, 0, {}, check), 5);
  EXPECT_EQ(asked, 0);

  std::thread stopper([&] {
    for (int wait = 0; wait < 60000 && asked < 3; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
  });
  const std::vector<char> large(8 << 20, 'L');
  EXPECT_EQ(comms_send_within(handle, large.data(), static_cast<int>(large.size()), &kind, &error,
                              0, 0, {}, check),
            -1);
  stopper.join();
  EXPECT_EQ(kind, commserror::kFailedLocally);
  EXPECT_EQ(error, ECANCELED);
  EXPECT_GE(asked, 3) << "asked in every slice, not once";
  EXPECT_TRUE(comms_connection_from_handle(handle)->isOpen());
  comms_close(handle);
}

TEST(Comms, ListeningServesExactlyOneClient) {
  TcpPair tcp;
  ASSERT_GE(tcp.peer, 0);
  int kind = -1, error = -1;
  EXPECT_EQ(comms_send(tcp.handle, "ok", 2, &kind, &error, 0), 2);
  char got[2];
  ASSERT_EQ(::read(tcp.peer, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "ok");
  // The listening socket is gone.
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(comms_socket_from_handle(tcp.handle, &kind, &error),
                reinterpret_cast<sockaddr*>(&local), &length);
  const int second = ::socket(AF_INET, SOCK_STREAM, 0);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::connect(second, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  ::close(second);
}

TEST(Comms, AListenOnAPortInUseFailsAtBind) {
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  int kind = 0, error = 0;
  EXPECT_EQ(comms_listen(0, std::to_string(ntohs(address.sin_port)).c_str(), &kind, &error), -1);
  EXPECT_EQ(kind, commserror::kFailedLocally);
  EXPECT_EQ(error, EADDRINUSE);
  ::close(busy);
}

TEST(Comms, TheKeepAlivePingIsOneUrgentByte) {
  TcpPair tcp;
  CommsConnection* connection = comms_connection_from_handle(tcp.handle);
  ASSERT_NE(connection, nullptr);
  const uint8_t ping = 0xAE;
  EXPECT_EQ(connection->send(&ping, 1, MSG_OOB), 1);
  uint8_t urgent = 0;
  for (int attempt = 0; attempt < 500 && ::recv(tcp.peer, &urgent, 1, MSG_OOB) != 1; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(urgent, 0xAE);
  EXPECT_EQ(comms_connection_from_handle(5), nullptr);
}

TEST(Comms, SocketSwitchesOfTheRequestLoop) {
  SocketPair pair;
  EXPECT_EQ(sockets::waitReadable(pair.ends[0], 0), 0);
  ASSERT_EQ(::write(pair.ends[1], "x", 1), 1);
  EXPECT_EQ(sockets::waitReadable(pair.ends[0], 1), 1);

  TcpPair tcp;
  const int socket = comms_socket_from_handle(tcp.handle, nullptr, nullptr);
  EXPECT_EQ(sockets::setKeepAlive(socket), 0);
  int on = 0;
  socklen_t length = sizeof on;
  ::getsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, &length);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(sockets::setKeepAlive(-1), -1);

  ASSERT_EQ(sockets::setNonBlocking(socket, true), 0);
  char byte;
  EXPECT_EQ(sockets::receive(socket, &byte, 1), -1);
  EXPECT_TRUE(sockets::isWouldBlock(sockets::lastError()));
  ASSERT_EQ(sockets::setNonBlocking(socket, false), 0);
  EXPECT_EQ(sockets::setNonBlocking(-1, true), -1);
}

// A blocking receive that waits watches the wake-up too; the socket's blocking mode and time-out
// it waits by are those set last through this layer, and a descriptor closed here and given to
// another socket is that socket's own (asked of it, whatever the closed one was set to).
TEST(Comms, AWaitingReceiveFollowsTheSocketsSettingsAndForgetsThemAtClose) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(sockets::openWakeUp());
  SocketPair pair;
  const int socket = pair.ends[0];
  char bytes[2];
  const auto receiveAlone = [&](int count) {
    return sockets::receive(socket, bytes, count);
  };
  const auto comesLate = [&](int peer) {
    return std::thread([peer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(::write(peer, "!", 1), 1);
    });
  };

  ASSERT_EQ(sockets::setReceiveTimeout(socket, 0, 50000), 0);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(receiveAlone(1), -1);
  EXPECT_TRUE(sockets::isWouldBlock(sockets::lastError()));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));

  // The rest of what came is taken after a receive that filled its buffer, and then the wait.
  ASSERT_EQ(::write(pair.ends[1], "ab", 2), 2);
  EXPECT_EQ(receiveAlone(1), 1);
  EXPECT_EQ(receiveAlone(2), 1);
  EXPECT_EQ(bytes[0], 'b');
  EXPECT_EQ(receiveAlone(1), -1);

  ASSERT_EQ(sockets::setReceiveTimeout(socket, 60), 0);
  ASSERT_EQ(sockets::setNonBlocking(socket, true), 0);
  start = Clock::now();
  EXPECT_EQ(receiveAlone(1), -1);
  EXPECT_TRUE(sockets::isWouldBlock(sockets::lastError()));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(sockets::setNonBlocking(socket, false), 0);
  std::thread late = comesLate(pair.ends[1]);
  EXPECT_EQ(receiveAlone(1), 1);
  late.join();

  // Closed here while blocking with a minute's time-out: the same number, non-blocking by
  // another's hand, answers at once, and then blocking without a time-out waits for its data.
  ASSERT_EQ(sockets::close(socket), 0);
  pair.ends[0] = -1;
  SocketPair other;
  ASSERT_EQ(::fcntl(other.ends[0], F_SETFL, ::fcntl(other.ends[0], F_GETFL) | O_NONBLOCK), 0);
  ASSERT_EQ(::dup2(other.ends[0], socket), socket);
  start = Clock::now();
  EXPECT_EQ(receiveAlone(1), -1);
  EXPECT_TRUE(sockets::isWouldBlock(sockets::lastError()));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(sockets::close(socket), 0);
  SocketPair third;
  ASSERT_EQ(::dup2(third.ends[0], socket), socket);
  late = comesLate(third.ends[1]);
  EXPECT_EQ(receiveAlone(1), 1);
  EXPECT_EQ(bytes[0], '!');
  late.join();
  ASSERT_EQ(sockets::close(socket), 0);
}

// A blocking receive without a time-out is one receive, which the wake-up raised on another
// thread ends at once (would-block, not the peer's close) on a TCP socket; once raised, what
// has arrived on a socket is still read, and nothing more is waited for. Run in a child, since
// the wake-up stays raised: the exit code names the first expectation that failed.
int wakeUpEndsABlockingReceive() {
  using Clock = std::chrono::steady_clock;
  if (!sockets::openWakeUp()) return 1;
  TcpPair tcp;
  SocketPair local;
  int kind = 0, error = 0;
  const int socket = comms_socket_from_handle(tcp.handle, &kind, &error);
  char byte = 0;
  const Clock::time_point start = Clock::now();
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sockets::raiseWakeUp();
  });
  const int received = sockets::receive(socket, &byte, 1);
  const bool wouldBlock = sockets::isWouldBlock(sockets::lastError());
  const auto waited = Clock::now() - start;
  raiser.join();
  if (received != -1 || !wouldBlock) return 2;
  if (waited < std::chrono::milliseconds(150) || waited > std::chrono::seconds(5)) return 3;
  if (::write(local.ends[1], "!", 1) != 1) return 4;
  if (sockets::receive(local.ends[0], &byte, 1) != 1 || byte != '!') return 5;
  if (sockets::receive(local.ends[0], &byte, 1) != -1) return 6;
  return 0;
}

TEST(Comms, TheWakeUpEndsABlockingReceiveAtOnce) {
  EXPECT_EXIT(std::_Exit(wakeUpEndsABlockingReceive()), ::testing::ExitedWithCode(0), "");
}

// What interrupts a statement: the peer's close, not the bytes it sent before.
TEST(Comms, APeerThatClosedIsTold) {
  TcpPair tcp;
  const int socket = comms_socket_from_handle(tcp.handle, nullptr, nullptr);
  EXPECT_FALSE(sockets::peerHasClosed(socket));
  ASSERT_EQ(::send(tcp.peer, "next", 4, MSG_NOSIGNAL), 4);
  ASSERT_EQ(sockets::waitReadable(socket, 5), 1);
  EXPECT_FALSE(sockets::peerHasClosed(socket));
  ::close(tcp.peer);
  tcp.peer = -1;
  for (int attempt = 0; attempt < 500 && !sockets::peerHasClosed(socket); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sockets::peerHasClosed(socket));
}

}  // namespace
