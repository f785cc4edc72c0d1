#include "framework/base/netzwerk.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/base/err.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "testsupport/testsupport.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";

int LocalPort(int sock) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

bool InSet(const SYS_SocketSet_t& set, int sock) {
  for (uint32_t i = 0; i < set.count; ++i)
    if (set.sock[i] == sock) return true;
  return false;
}

// The lines of a log text that contain part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : qt::SplitLines(text))
    if (qt::Contains(line, part)) found.push_back(line);
  return found;
}

// The framework's log goes to the file while the object lives.
class LogTo {
 public:
  explicit LogTo(const std::string& path) {
    SYS_DbgLogFile(path.c_str());
    SYS_DbgSetFlag(SYS_DBG_ON);
  }
  ~LogTo() { SYS_DbgSetFlag(0); }
  LogTo(const LogTo&) = delete;
  LogTo& operator=(const LogTo&) = delete;
};

// A server on a port the kernel picks; the client records aim at that port.
class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default action, so that a SIGPIPE would end the test program.
    std::signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(SYS_SocketNew(&server, kLoopback, 0), 0);
    ASSERT_EQ(SYS_SocketListen(&server), 0);
    port = LocalPort(server.sock);
    ASSERT_GT(port, 0);
  }
  void TearDown() override { SYS_SocketClose(&server); }

  qt::Watchdog dog{qt::kHangSeconds};
  SYS_Socket_t server;
  int port = 0;
};

std::vector<std::string> events;

void OnConnecting(SYS_Socket_p) { events.push_back("connecting"); }
void OnConnect(SYS_Socket_p) { events.push_back("connect"); }
void OnError(SYS_Socket_p, const char* message) { events.push_back(std::string("error:") + message); }
void OnDisconnect(SYS_Socket_p, int code) { events.push_back("disconnect:" + std::to_string(code)); }

void WatchEvents(SYS_Socket_p socket) {
  events.clear();
  ASSERT_EQ(SYS_SocketSetConnectingCB(socket, OnConnecting), 0);
  ASSERT_EQ(SYS_SocketSetConnectCB(socket, OnConnect), 0);
  ASSERT_EQ(SYS_SocketSetErrorCB(socket, OnError), 0);
  ASSERT_EQ(SYS_SocketSetDisconnectCB(socket, OnDisconnect), 0);
}

// The accept fails with 2008 and leaves the caller the record it made
// first: a copy of the server with its callbacks that names no descriptor.
void ExpectAcceptFailsLeavingARecord(SYS_Socket_p server, const char* what) {
  SYS_Socket_p record = nullptr;
  EXPECT_EQ(SYS_SocketAccept(server, &record), -1) << what;
  EXPECT_EQ(errGetLastError(), ERR_SOCK_ACCEPT) << what;
  ASSERT_NE(record, nullptr) << what;
  EXPECT_EQ(record->sock, -1) << what;
  EXPECT_EQ(record->connected, 0) << what;
  EXPECT_EQ(record->onDisconnect, server->onDisconnect) << what;
  SYS_MemFree(record);
}

// One thread plays both ends: connects complete through the backlog, and the
// few bytes sent fit the socket buffers.
TEST_F(Sockets, LoopbackConversation) {
  SYS_Socket_t client;
  ASSERT_EQ(SYS_SocketNew(&client, kLoopback, port), 0);
  WatchEvents(&client);
  ASSERT_EQ(SYS_SocketConnect(&client), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"connecting", "connect"}));
  EXPECT_EQ(SYS_SocketGetError(), 0);

  SYS_Socket_p conn = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&server, &conn), 0);
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->accepted, 1);
  EXPECT_EQ(conn->connected, 1);
  EXPECT_EQ(conn->server, &server);
  EXPECT_STREQ(conn->host, kLoopback);
  EXPECT_EQ(conn->port, LocalPort(client.sock));
  EXPECT_EQ(server.masterSet.count, 2u);
  EXPECT_TRUE(InSet(server.masterSet, conn->sock));

  const char kSent[] = "ab\nabcdefghijkl\n";
  ASSERT_EQ(SYS_SocketSend(&client, kSent, int(std::strlen(kSent))), 0);
  SYS_Socket_p data = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&server, &data), 0);
  EXPECT_EQ(data->accepted, 0);
  EXPECT_EQ(data->connected, 1);
  EXPECT_EQ(data->sock, conn->sock);
  EXPECT_STREQ(data->host, kLoopback);
  char line[10];
  EXPECT_EQ(SYS_SocketFGets(data, line, sizeof(line)), 0);
  EXPECT_STREQ(line, "ab\n");
  EXPECT_EQ(SYS_SocketFGets(data, line, sizeof(line)), -1);
  EXPECT_EQ(errGetLastError(), ERR_SOCK_LINELONG);
  EXPECT_STREQ(line, "abcdefghi");
  EXPECT_EQ(SYS_SocketFGets(data, line, sizeof(line)), 0);
  EXPECT_STREQ(line, "jkl\n");
  SYS_MemFree(data);  // its host text goes with it

  // The peer goes away: its close is reported, and the server's next reads
  // and sends fail without a signal.
  SYS_SocketClose(&client);
  EXPECT_EQ(events.back(), "disconnect:0");
  EXPECT_EQ(client.connected, 0);
  ASSERT_EQ(SYS_SocketAccept(&server, &data), 0);
  EXPECT_EQ(data->sock, conn->sock);
  EXPECT_EQ(SYS_SocketFGets(data, line, sizeof(line)), -1);
  EXPECT_EQ(errGetLastError(), ERR_SOCK_CLOSED);
  SYS_MemFree(data);
  int result = 0;
  // The first sends may still be taken before the peer's reset comes back,
  // which a loaded machine can hold up for a while.
  EXPECT_TRUE(qt::WaitUntil([&] { return (result = SYS_SocketSend(conn, "x", 1)) != 0; }, qt::kWaitLimit));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(errGetLastError(), ERR_SOCK_SEND);

  EXPECT_EQ(SYS_SocketClear(conn), 0);
  EXPECT_EQ(server.masterSet.count, 1u);
  EXPECT_FALSE(InSet(server.masterSet, conn->sock));
  SYS_SocketClose(conn);
  EXPECT_EQ(errGetLastError(), 0);
  SYS_MemFree(conn);
}

TEST_F(Sockets, RefusedConnectReachesTheErrorCallback) {
  // A port that is bound but not listening answers every connect with a reset.
  const int bound = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  SYS_Socket_t client;
  ASSERT_EQ(SYS_SocketNew(&client, kLoopback, LocalPort(bound)), 0);
  WatchEvents(&client);
  const size_t before = qt::OpenDescriptors();
  EXPECT_EQ(SYS_SocketConnect(&client), -1);
  EXPECT_EQ(qt::OpenDescriptors(), before);  // the failed socket is closed (lost resources)
  EXPECT_EQ(errGetLastError(), ERR_SOCK_CONNECT);
  EXPECT_EQ(SYS_SocketGetError(), ECONNREFUSED);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "connecting");
  EXPECT_EQ(events[1], std::string("error:connect error: ") + std::strerror(ECONNREFUSED));
  close(bound);

  // Never connected: the close still reports, and says so.
  SYS_SocketClose(&client);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(events.back(), "disconnect:0");
  EXPECT_EQ(client.host, nullptr);
}

// A second server on the same port: the bind fails and its socket is
// closed, not left open (lost resources).
TEST_F(Sockets, ListenOnATakenPortFails) {
  SYS_Socket_t second;
  ASSERT_EQ(SYS_SocketNew(&second, kLoopback, port), 0);
  const size_t before = qt::OpenDescriptors();
  EXPECT_EQ(SYS_SocketListen(&second), -1);
  EXPECT_EQ(errGetLastError(), ERR_SOCK_BIND);
  EXPECT_EQ(qt::OpenDescriptors(), before);
  SYS_MemFree(second.host);
}

// The readiness wait fails where there is nothing it could wait on, with
// its log line and 2008, and the record made before the wait stays with the
// caller: a copy of the server that names no descriptor. A failed listen
// leaves the set empty: the accept waited for ever before (the fixture's
// watchdog ends such a test). A closed server leaves its set empty too.
TEST_F(Sockets, AcceptOfAServerThatCannotWaitFails) {
  qt::TempDir dir;
  LogTo log(dir / "log.txt");
  SYS_Socket_t notListening;
  ASSERT_EQ(SYS_SocketNew(&notListening, kLoopback, port), 0);
  ASSERT_EQ(SYS_SocketListen(&notListening), -1);  // the fixture's server has the port
  SYS_Socket_t closed;
  ASSERT_EQ(SYS_SocketNew(&closed, kLoopback, 0), 0);
  ASSERT_EQ(SYS_SocketListen(&closed), 0);
  SYS_SocketClose(&closed);
  SYS_Socket_t neverListened;
  ASSERT_EQ(SYS_SocketNew(&neverListened, kLoopback, 0), 0);
  const std::pair<SYS_Socket_p, const char*> servers[] = {
      {&closed, "closed"}, {&notListening, "not listening"}, {&neverListened, "never listened"}};
  for (const auto& [server, what] : servers) {
    WatchEvents(server);
    ExpectAcceptFailsLeavingARecord(server, what);
  }
  const std::vector<std::string> lines = LinesWith(qt::ReadFile(dir / "log.txt"), "select() error: ");
  ASSERT_EQ(lines.size(), std::size(servers));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("[netzwerk][", 0), 0u) << line;
    EXPECT_TRUE(qt::Contains(line, std::string(":SYS_SocketAccept()] select() error: ") + std::strerror(EINVAL)))
        << line;
  }
  SYS_MemFree(notListening.host);
  SYS_MemFree(neverListened.host);
}

// A socket that cannot be created is reported in the lines of the function
// that was called, and through the record's error callback.
TEST_F(Sockets, SocketCreationFailureIsLoggedByTheCalledFunction) {
  qt::ChildResult r = qt::RunInChild([&] {
    SYS_DbgSetFlag(SYS_DBG_ON | SYS_DBG_ECHO);
    SYS_Socket_t record;
    CHILD_CHECK(SYS_SocketNew(&record, kLoopback, port) == 0);
    events.clear();
    SYS_SocketSetErrorCB(&record, OnError);
    // No descriptor left: the lowest free one becomes the limit.
    const int lowest = open("/dev/null", O_RDONLY);
    close(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(lowest);
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    CHILD_CHECK(SYS_SocketConnect(&record) == -1 && errGetLastError() == ERR_SOCK_CREATE);
    CHILD_CHECK(SYS_SocketListen(&record) == -1 && errGetLastError() == ERR_SOCK_CREATE);
    const std::string expected = std::string("error:socket: ") + std::strerror(EMFILE);
    CHILD_CHECK(events == (std::vector<std::string>{expected, expected}));
    std::fflush(stdout);
  });
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const std::string created = " !!! socket creation error ( " + std::to_string(EMFILE) + " -> ";
  const std::vector<std::string> creation = LinesWith(r.out, created);
  const std::vector<std::string> reported = LinesWith(r.out, std::string("] socket: ") + std::strerror(EMFILE));
  ASSERT_EQ(creation.size(), 2u) << r.out;
  ASSERT_EQ(reported.size(), 2u) << r.out;
  for (const std::vector<std::string>& lines : {creation, reported}) {
    EXPECT_TRUE(qt::Contains(lines[0], ":SYS_SocketConnect()]")) << lines[0];
    EXPECT_TRUE(qt::Contains(lines[1], ":SYS_SocketListen()]")) << lines[1];
  }
}

TEST_F(Sockets, RefusedArguments) {
  SYS_Socket_t idle;
  ASSERT_EQ(SYS_SocketNew(&idle, kLoopback, port), 0);
  struct Case {
    const char* what;
    int (*call)(SYS_Socket_p idle);
    int code;
  };
  const Case cases[] = {
      {"send of length 0", [](SYS_Socket_p s) { return SYS_SocketSend(s, "x", 0); }, ERR_BADARG},
      {"send of no data", [](SYS_Socket_p s) { return SYS_SocketSend(s, nullptr, 1); }, ERR_BADARG},
      {"send while not connected", [](SYS_Socket_p s) { return SYS_SocketSend(s, "x", 1); }, ERR_SOCK_SEND},
      {"line of size 1",
       [](SYS_Socket_p s) {
         char b[1];
         return SYS_SocketFGets(s, b, 1);
       },
       ERR_BADARG},
      {"read of size 0",
       [](SYS_Socket_p s) {
         char b[1];
         return SYS_SocketRead(s, b, 0);
       },
       ERR_BADARG},
      {"clear while not connected", [](SYS_Socket_p s) { return SYS_SocketClear(s); }, ERR_BADARG},
      {"callback of none", [](SYS_Socket_p s) { return SYS_SocketSetReadCB(s, nullptr); }, ERR_BADARG},
      {"callback for no record", [](SYS_Socket_p) { return SYS_SocketSetConnectCB(nullptr, OnConnect); },
       ERR_BADARG},
      {"accept into nothing", [](SYS_Socket_p s) { return SYS_SocketAccept(s, nullptr); }, ERR_BADARG},
      // A name with an empty label: the resolver answers that there is no
      // such host without asking any server.
      {"new for an unknown host",
       [](SYS_Socket_p s) {
         SYS_MemFree(s->host);
         return SYS_SocketNew(s, "no-such-host..invalid", 1);
       },
       ERR_SOCK_NOHOST},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(&idle), -1) << c.what;
    EXPECT_EQ(errGetLastError(), c.code) << c.what;
  }
  // The record never had a socket: its close leaves descriptor 0, someone
  // else's, alone (corrupted data, before: the cleared record named it).
  const bool standardInputOpen = fcntl(0, F_GETFD) != -1;
  SYS_SocketClose(&idle);
  EXPECT_EQ(fcntl(0, F_GETFD) != -1, standardInputOpen);
}

TEST_F(Sockets, NamesThatDoNotResolve) {
  char* dotted = SYS_SocketResolve(kLoopback);
  ASSERT_NE(dotted, nullptr);
  EXPECT_STREQ(dotted, kLoopback);
  SYS_MemFree(dotted);

  EXPECT_EQ(SYS_SocketResolve("no-such-host.invalid"), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_SOCK_RESOLVE);
  SYS_Socket_t record;
  EXPECT_EQ(SYS_SocketNew(&record, "no-such-host.invalid", port), -1);
  // Without a name service the lookup itself fails (2003) instead of
  // answering that there is no such host (2004).
  const int code = errGetLastError();
  EXPECT_TRUE(code == ERR_SOCK_NOHOST || code == ERR_SOCK_LOOKUP) << code;
  EXPECT_STREQ(record.host, "no-such-host.invalid");
  SYS_MemFree(record.host);
}

// --- a full set under load ------------------------------------------------------

constexpr int kWatched = SYS_SOCKET_SETSIZE - 1;  // the listening socket takes one slot
constexpr int kLinesEach = 1000;
constexpr int kLineRoom = 64;

std::string LoadLine(int client, int number) {
  char line[kLineRoom];
  std::snprintf(line, sizeof(line), "client %02d says line %04d\n", client, number);
  return line;
}

// Only ends the wait for a server that keeps the connection open, which then
// fails the check rather than hanging the test; a loaded machine can hold up
// a close that has been made for a long while.
constexpr int kPeerCloseWaitMs = qt::kWaitSeconds * 1000;

// The peer closed the connection without sending anything.
bool SeesClose(int sock) {
  pollfd readable{sock, POLLIN, 0};
  char byte;
  return poll(&readable, 1, kPeerCloseWaitMs) == 1 && recv(sock, &byte, 1, 0) == 0;
}

struct Tally {
  int64_t sent = 0;
  int64_t received = 0;
  int failures = 0;  // a failed call or an echo that differs
};

void AwaitAccepted(std::atomic<int>& accepted, int count) {
  for (int seen = accepted.load(); seen < count; seen = accepted.load()) accepted.wait(seen);
}

// The clients: each connects only once the server took the one before, so
// the small backlog never drops a connect. The one client too many finds
// its connection closed by the server at once. Then rounds of one line from
// every watched client and its echo. The last-error code is the whole
// process's, so this thread judges the calls by their results alone.
void RunClients(int port, std::atomic<int>& accepted, Tally& tally) {
  std::vector<SYS_Socket_t> clients(kWatched + 1);
  for (int i = 0; i <= kWatched; ++i) {
    if (SYS_SocketNew(&clients[i], kLoopback, port) != 0 || SYS_SocketConnect(&clients[i]) != 0) ++tally.failures;
    AwaitAccepted(accepted, i + 1);
  }
  SYS_Socket_t& refused = clients[kWatched];
  char echo[kLineRoom];
  if (!SeesClose(refused.sock)) ++tally.failures;
  SYS_SocketClose(&refused);
  for (int number = 0; number < kLinesEach; ++number) {
    for (int i = 0; i < kWatched; ++i) {
      const std::string line = LoadLine(i, number);
      if (SYS_SocketSend(&clients[i], line.data(), int(line.size())) != 0) ++tally.failures;
      tally.sent += int64_t(line.size());
    }
    for (int i = 0; i < kWatched; ++i) {
      if (SYS_SocketFGets(&clients[i], echo, sizeof(echo)) != 0 || LoadLine(i, number) != echo) ++tally.failures;
      tally.received += int64_t(std::strlen(echo));
    }
  }
  for (int i = 0; i < kWatched; ++i) SYS_SocketClose(&clients[i]);
}

// The connection the full set cannot take is closed at once rather than
// kept open unwatched (lost resources). The connections' descriptors run
// past 63, where a search of the numbers 0 to 63 would never hand their data
// out (failure reported as success).
TEST_F(Sockets, FullSetUnderLoad) {
  std::atomic<int> accepted{0};
  Tally clientTally;
  std::thread clients(RunClients, port, std::ref(accepted), std::ref(clientTally));

  std::map<int, SYS_Socket_p> watched;  // by descriptor
  int refused = 0;
  Tally serverTally;
  int lines = 0;
  int closed = 0;
  char line[kLineRoom];
  while (closed < kWatched) {
    SYS_Socket_p record = nullptr;
    if (SYS_SocketAccept(&server, &record) != 0) {
      // The client thread makes no call while it waits for this answer.
      const int code = errGetLastError();
      // The refused connection's record is ours, with its descriptor closed.
      EXPECT_NE(record, nullptr);
      EXPECT_EQ(record ? record->sock : 0, -1);
      SYS_MemFree(record);
      EXPECT_EQ(code, ERR_SOCK_SETFULL);
      if (code != ERR_SOCK_SETFULL) {
        ++serverTally.failures;
        break;
      }
      ++refused;
      EXPECT_EQ(server.masterSet.count, uint32_t(SYS_SOCKET_SETSIZE));
      accepted.fetch_add(1);
      accepted.notify_all();
      continue;
    }
    if (record->accepted) {
      watched[record->sock] = record;
      accepted.fetch_add(1);
      accepted.notify_all();
      continue;
    }
    EXPECT_TRUE(watched.count(record->sock)) << record->sock;
    if (SYS_SocketFGets(record, line, sizeof(line)) == 0) {
      const int length = int(std::strlen(line));
      serverTally.received += length;
      if (SYS_SocketSend(record, line, length) == 0) serverTally.sent += length;
      ++lines;
    } else {
      // The peer's close: the kept record ends the connection.
      ++closed;
      SYS_SocketClose(watched[record->sock]);
      SYS_MemFree(watched[record->sock]);
      watched.erase(record->sock);
    }
    SYS_MemFree(record);
  }
  EXPECT_EQ(server.masterSet.count, 1u);
  EXPECT_EQ(refused, 1);
  clients.join();
  for (auto& kept : watched) {
    SYS_SocketClose(kept.second);
    SYS_MemFree(kept.second);
  }

  int64_t expected = 0;
  for (int i = 0; i < kWatched; ++i)
    for (int number = 0; number < kLinesEach; ++number) expected += int64_t(LoadLine(i, number).size());
  EXPECT_EQ(lines, kWatched * kLinesEach);
  EXPECT_EQ(serverTally.failures, 0);
  EXPECT_EQ(serverTally.received, expected);
  EXPECT_EQ(serverTally.sent, expected);
  EXPECT_EQ(clientTally.failures, 0);
  EXPECT_EQ(clientTally.sent, expected);
  EXPECT_EQ(clientTally.received, expected);
}

// --- hostile clients --------------------------------------------------------------

void Bump(std::atomic<int>& counter, int by) {
  counter.fetch_add(by);
  counter.notify_all();
}

void AwaitValue(const std::atomic<int>& counter, int value) {
  for (int seen = counter.load(); seen != value; seen = counter.load()) counter.wait(seen);
}

void AwaitAtLeast(const std::atomic<int>& counter, int value) {
  for (int seen = counter.load(); seen < value; seen = counter.load()) counter.wait(seen);
}

// A plain loopback client, as a hostile peer would be: no framework calls,
// so the server thread alone touches the last-error code.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, kLoopback, &address.sin_addr);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(RawClient&& other) noexcept : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& text) const {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }
  // Up to the line feed; what came before the peer's close otherwise.
  std::string ReadLine() const {
    std::string line;
    char byte = 0;
    while (byte != '\n' && recv(fd_, &byte, 1, 0) == 1) line += byte;
    return line;
  }
  bool SeesClose() const { return ::SeesClose(fd_); }
  // Sends lines and never reads the echo, until the server takes no more
  // for a while (it is then stuck sending to us) or the cap is reached.
  void SendUntilStalled(size_t cap, int stallMs) const {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const std::string line(1023, 'x');
    const std::string chunk = line + '\n';
    for (size_t sent = 0; sent < cap;) {
      const ssize_t n = send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) return;
      pollfd room{fd_, POLLOUT, 0};
      if (poll(&room, 1, stallMs) == 0) return;
    }
  }
  // Goes away with a reset, as a client that dies with unread data does.
  void Reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A line echo server on the socket API in a thread of its own. It reads
// with SYS_SocketRead and assembles the lines itself, so a peer that sends
// half a line holds nobody up (SYS_SocketFGets would wait for the rest).
class EchoServer {
 public:
  EchoServer(SYS_Socket_t& server, int port) : port_(port), thread_([this, &server] { Run(server); }) {}
  ~EchoServer() {
    stop_ = true;
    RawClient wake(port_);  // any new connection ends the server's wait
    thread_.join();
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  const std::atomic<int>& handled() const { return handled_; }  // accept outcomes
  const std::atomic<int>& open() const { return open_; }        // connections kept
  int refused() const { return refused_; }
  int failures() const { return failures_; }

 private:
  struct Connection {
    SYS_Socket_p record;
    std::string pending;  // a line that has not arrived whole
  };
  static constexpr int kChunk = 4096;

  void Run(SYS_Socket_t& server) {
    while (!stop_) {
      SYS_Socket_p record = nullptr;
      if (SYS_SocketAccept(&server, &record) != 0) {
        const int code = errGetLastError();
        SYS_MemFree(record);
        if (code == ERR_SOCK_SETFULL) {
          ++refused_;
          Bump(handled_, 1);
          continue;
        }
        ++failures_;
        break;
      }
      if (record->accepted) {
        connections_[record->sock] = {record, {}};
        Bump(open_, 1);
        Bump(handled_, 1);
        continue;
      }
      const auto found = connections_.find(record->sock);
      if (found != connections_.end()) Serve(record, found);
      SYS_MemFree(record);
    }
    while (!connections_.empty()) Drop(connections_.begin());
  }

  void Serve(SYS_Socket_p data, std::map<int, Connection>::iterator connection) {
    char chunk[kChunk];
    const int got = SYS_SocketRead(data, chunk, sizeof(chunk));
    if (got <= 0) return Drop(connection);
    std::string& pending = connection->second.pending;
    pending.append(chunk, size_t(got));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      if (SYS_SocketSend(connection->second.record, pending.data(), int(end + 1)) != 0) return Drop(connection);
      pending.erase(0, end + 1);
    }
  }

  void Drop(std::map<int, Connection>::iterator connection) {
    SYS_SocketClose(connection->second.record);
    SYS_MemFree(connection->second.record);
    connections_.erase(connection);
    Bump(open_, -1);
  }

  const int port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handled_{0};
  std::atomic<int> open_{0};
  std::atomic<int> refused_{0};
  std::atomic<int> failures_{0};
  std::map<int, Connection> connections_;  // the server thread's alone
  std::thread thread_;                     // last: starts once the rest is ready
};

constexpr int kHeld = 200;
constexpr int kBurst = 500;
constexpr int kBurstAhead = 6;  // connects in flight: the backlog of 8 drops none
constexpr size_t kFloodCap = size_t(64) << 20;
constexpr int kStallMs = 200;

// Hostile clients on loopback leave no descriptor behind and do not keep the
// server from the others, as far as blocking calls allow: connections the
// full set cannot take are closed at once (lost resources, before: kept open
// unwatched for good).
TEST_F(Sockets, HostileClientsLeaveNoDescriptorBehind) {
  const size_t before = qt::OpenDescriptors();
  {
    EchoServer echo(server, port);
    int handled = 0;
    // Connects one client and waits until the server has taken or refused it.
    auto arrive = [&] {
      RawClient client(port);
      EXPECT_TRUE(client.connected());
      AwaitAtLeast(echo.handled(), ++handled);
      return client;
    };

    // Many clients held open: the set takes what it can, the rest learn of
    // their close at once, and the watched ones are served.
    std::vector<RawClient> held;
    for (int i = 0; i < kHeld; ++i) held.push_back(arrive());
    ASSERT_EQ(echo.refused(), kHeld - kWatched);
    EXPECT_EQ(echo.open().load(), kWatched);
    for (int i = kWatched; i < kHeld; ++i) EXPECT_TRUE(held[size_t(i)].SeesClose()) << i;
    for (int i = 0; i < kWatched; ++i) {
      const std::string line = "held " + std::to_string(i) + "\n";
      EXPECT_TRUE(held[size_t(i)].Send(line));
      EXPECT_EQ(held[size_t(i)].ReadLine(), line);
    }
    EXPECT_TRUE(arrive().SeesClose());  // a newcomer meanwhile is not left hanging
    held.clear();
    AwaitValue(echo.open(), 0);
    EXPECT_EQ(qt::OpenDescriptors(), before);

    // A burst of clients that connect and close at once.
    const int burstStart = handled;
    for (int i = 0; i < kBurst; ++i) {
      { RawClient gone(port); }
      AwaitAtLeast(echo.handled(), burstStart + i + 1 - kBurstAhead);
    }
    AwaitAtLeast(echo.handled(), handled += kBurst);
    AwaitValue(echo.open(), 0);
    EXPECT_EQ(qt::OpenDescriptors(), before);

    // Half a line holds nobody up; the rest completes it.
    RawClient half = arrive();
    EXPECT_TRUE(half.Send("half a li"));
    RawClient good = arrive();
    EXPECT_TRUE(good.Send("whole line\n"));
    EXPECT_EQ(good.ReadLine(), "whole line\n");
    EXPECT_TRUE(half.Send("ne\n"));
    EXPECT_EQ(half.ReadLine(), "half a line\n");

    // A client that never reads stalls the server's send until it goes;
    // then the others are served again.
    RawClient deaf = arrive();
    deaf.SendUntilStalled(kFloodCap, kStallMs);
    deaf.Reset();
    AwaitValue(echo.open(), 2);
    EXPECT_TRUE(good.Send("still here\n"));
    EXPECT_EQ(good.ReadLine(), "still here\n");
    RawClient late = arrive();
    EXPECT_TRUE(late.Send("late\n"));
    EXPECT_EQ(late.ReadLine(), "late\n");
    EXPECT_EQ(echo.failures(), 0);
  }
  EXPECT_EQ(qt::OpenDescriptors(), before);
}

// The line reader waits for the rest of a half line, however long it takes:
// the whole line comes back, nothing of it is lost or handed back early.
TEST_F(Sockets, LineReaderWaitsForTheRestOfAHalfLine) {
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  SYS_Socket_p conn = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&server, &conn), 0);
  ASSERT_TRUE(client.Send("ab"));
  pollfd arrived{conn->sock, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, -1), 1);
  char line[16] = {};
  int result = 1;
  std::thread reader([&] { result = SYS_SocketFGets(conn, line, sizeof(line)); });
  // Once the reader has taken both bytes it waits on the socket.
  for (int queued = 1; queued > 0;) {
    ASSERT_EQ(ioctl(conn->sock, FIONREAD, &queued), 0);
    if (queued > 0) std::this_thread::yield();
  }
  ASSERT_TRUE(client.Send("c\n"));
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(line, "abc\n");
  SYS_SocketClose(conn);
  SYS_MemFree(conn);
}

// A closed server's descriptor number goes to the next descriptor the
// process opens. Its accept must neither hand that descriptor out nor wait
// on it: before, it handed out another server's listening socket as a
// connection (failure reported as success), and it waited for ever on a
// pipe that had taken the number.
TEST_F(Sockets, AcceptOfAClosedServerLeavesAReusedNumberAlone) {
  SYS_Socket_t closed;
  ASSERT_EQ(SYS_SocketNew(&closed, kLoopback, 0), 0);
  ASSERT_EQ(SYS_SocketListen(&closed), 0);
  const int number = closed.sock;
  SYS_SocketClose(&closed);
  // Another server takes the number, with a client waiting in its backlog.
  SYS_Socket_t other;
  ASSERT_EQ(SYS_SocketNew(&other, kLoopback, 0), 0);
  ASSERT_EQ(SYS_SocketListen(&other), 0);
  ASSERT_EQ(other.sock, number);
  RawClient waiting(LocalPort(other.sock));
  ASSERT_TRUE(waiting.connected());
  ExpectAcceptFailsLeavingARecord(&closed, "another server");
  SYS_Socket_p conn = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&other, &conn), 0);  // the client is still the other's
  EXPECT_EQ(conn->accepted, 1);
  SYS_SocketClose(conn);
  SYS_MemFree(conn);
  SYS_SocketClose(&other);

  // A pipe takes it, where nothing ever arrives.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(ends[0], number);
  ExpectAcceptFailsLeavingARecord(&closed, "a pipe");
  close(ends[0]);
  close(ends[1]);
}

// A closed server's set still holds the connections it accepted, but its
// accept neither waits on them nor hands one out: it fails at once with
// 2008, closed once or twice. Before, a silent client held it for ever (the
// fixture's watchdog ends such a test), where a server that closes its
// record at shutdown expects its accept loop to end; a client that had sent
// data was handed out as if the server still served. The connections go on
// through their own records: they read what their peers send, and close.
TEST_F(Sockets, AcceptOfAClosedServerFailsWhateverConnectionsItsSetHolds) {
  for (const bool talked : {false, true}) {
    SCOPED_TRACE(talked ? "a client sent data before the close" : "one silent client");
    SYS_Socket_t closing;
    ASSERT_EQ(SYS_SocketNew(&closing, kLoopback, 0), 0);
    ASSERT_EQ(SYS_SocketListen(&closing), 0);
    RawClient client(LocalPort(closing.sock));
    ASSERT_TRUE(client.connected());
    SYS_Socket_p conn = nullptr;
    ASSERT_EQ(SYS_SocketAccept(&closing, &conn), 0);
    ASSERT_EQ(conn->accepted, 1);
    if (talked) {
      ASSERT_TRUE(client.Send("before the close\n"));
      pollfd arrived{conn->sock, POLLIN, 0};
      ASSERT_EQ(poll(&arrived, 1, -1), 1);
    }
    SYS_SocketClose(&closing);
    ASSERT_TRUE(InSet(closing.masterSet, conn->sock));
    ExpectAcceptFailsLeavingARecord(&closing, "closed");
    SYS_SocketClose(&closing);
    ExpectAcceptFailsLeavingARecord(&closing, "closed twice");

    char line[32];
    if (talked) {
      ASSERT_EQ(SYS_SocketFGets(conn, line, sizeof(line)), 0);
      EXPECT_STREQ(line, "before the close\n");
    }
    ASSERT_TRUE(client.Send("after the close\n"));
    ASSERT_EQ(SYS_SocketFGets(conn, line, sizeof(line)), 0);
    EXPECT_STREQ(line, "after the close\n");
    SYS_SocketClose(conn);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_TRUE(client.SeesClose());
    SYS_MemFree(conn);
  }
}

// An accept that fails after the wait leaves its record with the caller
// too, naming no descriptor, and the connection waits for the next accept.
TEST_F(Sockets, AFailedAcceptLeavesTheCallerItsRecord) {
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  qt::ChildResult r = qt::RunInChild([&] {
    SYS_DbgSetFlag(SYS_DBG_ON | SYS_DBG_ECHO);
    const int lowest = open("/dev/null", O_RDONLY);
    close(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t usual = limit.rlim_cur;
    limit.rlim_cur = rlim_t(lowest);  // no descriptor left for the connection
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    SYS_Socket_p record = nullptr;
    CHILD_CHECK(SYS_SocketAccept(&server, &record) == -1 && errGetLastError() == ERR_SOCK_ACCEPT);
    CHILD_CHECK(record != nullptr && record->sock == -1 && record->connected == 0 && record->accepted == 0);
    SYS_MemFree(record);
    limit.rlim_cur = usual;
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    CHILD_CHECK(SYS_SocketAccept(&server, &record) == 0 && record->accepted == 1);
    SYS_SocketClose(record);
    SYS_MemFree(record);
    std::fflush(stdout);
  });
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(LinesWith(r.out, std::string(":SYS_SocketAccept()] unable to accept new connection (") +
                                 std::strerror(EMFILE) + ")...")
                .size(),
            1u)
      << r.out;
}

// Of two connections with data, the accept hands out the one with the lower
// descriptor number, whichever joined the set first.
TEST_F(Sockets, DataOfTheLowestDescriptorComesFirst) {
  RawClient gone(port), older(port), newer(port);
  SYS_Socket_p first = nullptr, second = nullptr, third = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&server, &first), 0);
  ASSERT_EQ(SYS_SocketAccept(&server, &second), 0);
  // The first connection's descriptor number goes to the third one, which
  // then stands behind the second in the set.
  SYS_SocketClose(first);
  SYS_MemFree(first);
  ASSERT_EQ(SYS_SocketAccept(&server, &third), 0);
  ASSERT_LT(third->sock, second->sock);
  ASSERT_TRUE(older.Send("o"));
  ASSERT_TRUE(newer.Send("n"));
  for (int sock : {second->sock, third->sock}) {
    pollfd arrived{sock, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, -1), 1);
  }
  SYS_Socket_p data = nullptr;
  ASSERT_EQ(SYS_SocketAccept(&server, &data), 0);
  EXPECT_EQ(data->accepted, 0);
  EXPECT_EQ(data->sock, third->sock);
  SYS_MemFree(data);
  for (SYS_Socket_p kept : {second, third}) {
    SYS_SocketClose(kept);
    SYS_MemFree(kept);
  }
}

}  // namespace
