// XIO channels over comms handles: messages across a socket pair, the transport statuses of a
// peer that closes, and urgent bytes that never reach the message stream.
#include "transport/commstransport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "object/status.h"
#include "stream/memorychannel.h"
#include "transport/comms.h"
#include "transport/sockets.h"
#include "value/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both ends of a socket pair as comms handles.
struct HandlePair {
  HandlePair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // From here the comms library owns the descriptors, so the tests close handles and never the
    // sockets themselves.
    first = comms_open_socket(0, ends[0], nullptr, nullptr);
    second = comms_open_socket(0, ends[1], nullptr, nullptr);
  }
  // Some tests close an end early, and it is closed again here. Handle numbers are reused, so such
  // a test must not open another connection while the pair lives, or this would close that one.
  ~HandlePair() {
    comms_close(first);
    comms_close(second);
  }
  int socketOf(int handle) const { return comms_socket_from_handle(handle, nullptr, nullptr); }
  int first;
  int second;
};

// Reads one message and checks that the result and the object agree: true comes with an object,
// false with none. The caller gets the reference, and an empty Ref stands for a failed read.
Ref<Object> readOne(XIO& xio) {
  Object* object = nullptr;
  const bool ok = xio.readMessage(&object, 4096);
  EXPECT_EQ(ok, object != nullptr);
  return Ref<Object>::adopt(object);
}

std::string textOf(const Ref<Object>& object) {
  // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(object && object->isKindOf(Text::desc()));
  return object ? static_cast<const Text*>(object.get())->chars() : "";
}

TEST(CommsTransport, KindsBecomeTheChannelStatuses) {
  struct Case {
    int kind;
    uint32_t code;
    const char* message;
  };
  // Kinds 2, 1 and 9 each have a status of their own, while 19 and 17 share one. The second
  // argument must come back unchanged as the extern error, whatever the kind.
  for (const Case& c : {Case{2, 0x70200003, "Communications connection failed locally."},
                        Case{1, 0x70200004, "Communications connection closed remotely."},
                        Case{9, 0x70200005, "Receive timeout, closing connection."},
                        Case{19, 0x70200006, "Local system error."},
                        Case{17, 0x70200006, "Local system error."}}) {
    const Ref<Status> status = commsFailureStatus(c.kind, 10054);
    EXPECT_EQ(status->code(), c.code) << c.kind;
    EXPECT_STREQ(status->message(), c.message);
    EXPECT_STREQ(status->facilityName(), "XIOERR");
    EXPECT_EQ(status->externError(), 10054);
  }
}

TEST(CommsTransport, MessagesCrossASocketPairWholeAndInPieces) {
  HandlePair pair;
  std::unique_ptr<XIO> writer = makeXIO(pair.first, true, XIO::kServerMode, nullptr, nullptr);
  std::unique_ptr<XIO> reader = makeXIO(pair.second, true, XIO::kServerMode, nullptr, nullptr);
  const std::string longText(10000, 'q');
  const Ref<Text> big = Ref<Text>::adopt(new Text(longText.c_str()));
  // Written from a second thread because both ends live in this process: a write larger than the
  // socket buffer waits until the reader takes some of it.
  std::thread sending([&] {
    EXPECT_TRUE(writer->writeMessage(big.get(), true, 4096)) << writer->statusMessage();
  });
  EXPECT_EQ(textOf(readOne(*reader)), longText);
  sending.join();

  // The same message trickling in a byte at a time is read as one.
  const XIOWriteResult message = writeXIOMessage(big.get());
  std::thread trickling([&] {
    // Each byte is its own send, so the reader can get any fraction of the message per receive and
    // has to go on until it is complete.
    for (uint8_t byte : message.bytes)
      EXPECT_EQ(::send(pair.socketOf(pair.first), &byte, 1, MSG_NOSIGNAL), 1);
  });
  EXPECT_EQ(textOf(readOne(*reader)), longText);
  trickling.join();
  // Compares addresses: after a good read the channel points at the shared success status itself.
  EXPECT_EQ(reader->status(), &successStatus());
}

TEST(CommsTransport, APeerThatClosesMidMessage) {
  HandlePair pair;
  std::unique_ptr<XIO> reader = makeXIO(pair.second, true, XIO::kServerMode, nullptr, nullptr);
  const Ref<Text> text = Ref<Text>::adopt(new Text("a text that is cut short"));
  const XIOWriteResult message = writeXIOMessage(text.get());
  // Only 10 bytes go out before the close, so the reader meets the end of the stream inside the
  // message.
  ASSERT_EQ(::send(pair.socketOf(pair.first), message.bytes.data(), 10, MSG_NOSIGNAL), 10);
  comms_close(pair.first);
  EXPECT_FALSE(readOne(*reader));
  EXPECT_EQ(reader->statusCode(), 0x70200004u);
  EXPECT_STREQ(reader->statusMessage(), "Communications connection closed remotely.");
  // An orderly close is no system error, so there is no errno to report.
  EXPECT_EQ(reader->status()->externError(), 0);
  // The connection is closed now: the next read fails locally.
  EXPECT_FALSE(readOne(*reader));
  EXPECT_EQ(reader->statusCode(), 0x70200003u);

  // A fresh channel over the same handle fails as well: the closed state belongs to the
  // connection, not to the XIO that noticed it.
  std::unique_ptr<XIO> writer = makeXIO(pair.second, true, XIO::kServerMode, nullptr, nullptr);
  EXPECT_FALSE(writer->writeMessage(text.get(), true, 4096));
  EXPECT_EQ(writer->statusCode(), 0x70200003u);
  // Comms handles begin at 118, so 3 names no connection. That gives the local system error, not
  // the failed connection seen above.
  std::unique_ptr<XIO> orphan = makeXIO(3, true, XIO::kServerMode, nullptr, nullptr);
  EXPECT_FALSE(orphan->writeMessage(text.get(), true, 4096));
  EXPECT_EQ(orphan->statusCode(), 0x70200006u);
}

TEST(CommsTransport, AWriteToADeadPeerIsAStatus) {
  HandlePair pair;
  std::unique_ptr<XIO> writer = makeXIO(pair.first, true, XIO::kServerMode, nullptr, nullptr);
  comms_close(pair.second);
  // On a Unix socket pair the first write after the peer's close already fails with EPIPE; over
  // TCP it could still succeed. The failure must arrive as a status and not as SIGPIPE.
  EXPECT_FALSE(writer->writeMessage(&successStatus(), true, 4096));
  EXPECT_EQ(writer->statusCode(), 0x70200003u);
  EXPECT_EQ(writer->status()->externError(), EPIPE);
}

TEST(CommsTransport, UrgentBytesAroundAMessageLeaveItIntact) {
  // Urgent data needs TCP: a loopback connection accepted by the comms listener.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then writes back into address. The
  // probe is closed so that the listener can bind the same port.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  int client = -1;
  // comms_listen returns only once a client has connected, so the client needs its own thread. It
  // may start before the listener is up, hence up to 200 attempts 10 ms apart, about two seconds,
  // each on a new socket.
  std::thread connecting([&] {
    for (int attempt = 0; attempt < 200 && client < 0; ++attempt) {
      client = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        client = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  const int handle = comms_listen(0, std::to_string(ntohs(address.sin_port)).c_str(), nullptr,
                                  nullptr);
  // The join also makes it valid to read client, a plain int that the thread writes.
  connecting.join();
  ASSERT_GE(handle, 0);
  ASSERT_GE(client, 0);

  const Ref<Text> text = Ref<Text>::adopt(new Text("between the floods"));
  const XIOWriteResult message = writeXIOMessage(text.get());
  const uint8_t urgent = 0xAE;
  auto sendMessage = [&](size_t urgentEvery) {
    // With urgentEvery equal to the message size, i % urgentEvery is 5 only at i = 5, so a single
    // urgent byte goes out just before the sixth byte. A failed ASSERT in here leaves only the
    // lambda, not the test.
    for (size_t i = 0; i < message.bytes.size(); ++i) {
      if (i % urgentEvery == 5) {
        ASSERT_EQ(::send(client, &urgent, 1, MSG_OOB | MSG_NOSIGNAL), 1);
      }
      ASSERT_EQ(::send(client, &message.bytes[i], 1, MSG_NOSIGNAL), 1);
    }
  };
  std::unique_ptr<XIO> reader = makeXIO(handle, true, XIO::kServerMode, nullptr, nullptr);
  // One urgent byte stays out of the stream.
  sendMessage(message.bytes.size());
  EXPECT_EQ(textOf(readOne(*reader)), "between the floods");
  // A flood pushes earlier urgent bytes into the stream: the message is refused with a status,
  // and the read returns once the peer has gone.
  sendMessage(1);
  ::close(client);
  // Each message read is released before the next read. The loop ends at the first failed read,
  // which the client's close brings about.
  Object* object = nullptr;
  while (reader->readMessage(&object, 4096)) object = Object::unref(object);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(reader->statusSeverity(), 7);
  EXPECT_EQ(statuscode::facility(reader->statusCode()), XIOERR);
  comms_close(handle);
}

TEST(CommsTransport, AFileDescriptorChannel) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The false makes the number a plain file descriptor instead of a comms handle, and the test
  // closes both pipe ends itself. The message is small enough for the pipe's buffer, so no second
  // thread is needed.
  std::unique_ptr<XIO> writer = makeXIO(ends[1], false, XIO::kServerMode, nullptr, nullptr);
  ASSERT_TRUE(writer->writeMessage(&nullStatus(), true, 4096));
  ::close(ends[1]);
  std::unique_ptr<XIO> reader = makeXIO(ends[0], false, XIO::kServerMode, nullptr, nullptr);
  const Ref<Object> object = readOne(*reader);
  EXPECT_TRUE(object && object->isA() == &NullStatus::desc());
  EXPECT_FALSE(readOne(*reader));
  // The write end is closed, so this read meets the end of the file. That is a code of its own,
  // not the 0x70200004 of a comms peer that closed.
  EXPECT_EQ(reader->statusCode(), 0x70200001u);
  ::close(ends[0]);
}

// The waits a channel is given: a send that its peer never takes fails once nothing has moved for
// the time-out, and a receive first asks whether to go on.
TEST(CommsTransport, WaitsForThePeer) {
  HandlePair pair;
  const Ref<Text> large = Ref<Text>::adopt(new Text(std::string(60000, 'r').c_str()));
  std::unique_ptr<XIO> writer = makeXIO(pair.first, true, XIO::kServerMode, nullptr, nullptr,
                                        CommsWaits{.sendTimeoutSeconds = 1});
  // Nobody reads the other end, so the messages pile up until the socket is full and one write
  // stalls for the whole second. The limit of 1000, some 60 MB, only keeps the loop finite.
  int sent = 0;
  while (sent < 1000 && writer->writeMessage(large.get(), true, 4096)) ++sent;
  EXPECT_LT(sent, 1000);
  EXPECT_EQ(writer->statusCode(), 0x70200003u);
  EXPECT_EQ(writer->status()->externError(), ETIMEDOUT);
  EXPECT_FALSE(writer->writeMessage(&successStatus(), true, 4096)) << "the connection is closed";

  HandlePair second;
  int asked = 0;
  bool refuse = false;
  // An empty Ref means go on; a status ends the read and becomes the channel's own. refuse is
  // captured by reference, so the test can change the answer after the reader is built.
  auto beforeReceive = [&]() -> Ref<Status> {
    ++asked;
    return refuse ? commsFailureStatus(commserror::kReceiveTimeout, 0) : Ref<Status>();
  };
  std::unique_ptr<XIO> reader = makeXIO(second.first, true, XIO::kServerMode, nullptr, nullptr,
                                        CommsWaits{.beforeReceive = beforeReceive});
  const XIOWriteResult message = writeXIOMessage(Ref<Text>::adopt(new Text("asked")).get());
  ASSERT_EQ(comms_send(second.second, message.bytes.data(), static_cast<int>(message.bytes.size()),
                       nullptr, nullptr, 0),
            static_cast<int>(message.bytes.size()));
  EXPECT_EQ(textOf(readOne(*reader)), "asked");
  // At least once, because the number of receives a message takes is not fixed.
  EXPECT_GE(asked, 1);
  refuse = true;
  // Nothing has been sent and the socket has no time-out, so this returns only because the refusal
  // comes before the receive.
  EXPECT_FALSE(readOne(*reader));
  EXPECT_EQ(reader->statusCode(), 0x70200005u);
  EXPECT_STREQ(reader->statusMessage(), "Receive timeout, closing connection.");
}

// A receive in slices of the socket's receive time-out asks after every empty one whether to go
// on, and takes the message whenever it comes.
TEST(CommsTransport, AReceiveWaitsInSlices) {
  HandlePair pair;
  // Slices of 20,000 microseconds, that is 20 ms.
  ASSERT_EQ(sockets::setReceiveTimeout(pair.socketOf(pair.first), 0, 20000), 0);
  // Atomic because the sending thread polls it while the reader's callback counts.
  std::atomic<int> slices{0};
  int refuseAt = 1000000;
  auto afterEmptySlice = [&]() -> Ref<Status> {
    return ++slices >= refuseAt ? commsFailureStatus(commserror::kReceiveTimeout, 0)
                                : Ref<Status>();
  };
  std::unique_ptr<XIO> reader = makeXIO(pair.first, true, XIO::kServerMode, nullptr, nullptr,
                                        CommsWaits{.afterEmptySlice = afterEmptySlice});
  std::thread late([&] {
    // Holds the message back until two slices have passed empty, for at most about a minute.
    for (int wait = 0; wait < 60000 && slices < 2; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const XIOWriteResult message = writeXIOMessage(Ref<Text>::adopt(new Text("late")).get());
    EXPECT_EQ(comms_send(pair.second, message.bytes.data(), static_cast<int>(message.bytes.size()),
                         nullptr, nullptr, 0),
              static_cast<int>(message.bytes.size()));
  });
  EXPECT_EQ(textOf(readOne(*reader)), "late");
  late.join();
  EXPECT_GE(slices, 2);

  // With slices at 2, refuseAt becomes 5: the third and fourth empty slices go on and the fifth
  // refuses. The exact match below shows that nothing asks again after a refusal.
  refuseAt = slices + 3;
  EXPECT_FALSE(readOne(*reader));
  EXPECT_EQ(slices, refuseAt);
  EXPECT_EQ(reader->statusCode(), 0x70200005u);
}

}  // namespace
