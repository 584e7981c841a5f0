/*
 * Tests a socket-based connection layer by running a listener and its clients in one process. The
 * fixture's listener delegate exports a RecordingGreeter on each connection it accepts. Every
 * reply, error and invalidation handler appends a string to one shared Events log, and tests block
 * on that log or count entries in it, so assertions check what the queues did and in what order.
 * Subclasses shrink the socket, send-queue or waiting-call limits through
 * setXpcConnectionBufferSizes and set them back to (0, 0) in their destructors. RawPeerTest writes
 * bytes straight into an accepted connection's socket.
 */
#include "platform/xpc/xpc_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/class_registry/testing/class_override.h"
#include "platform/xpc/testing/xpc_testing.h"
#include "platform/xpc/xpc_listener.h"
#include "platform/xpc/xpc_protocol.h"
#include "platform/xpc/xpc_wire.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

// What happened on the connections' queues, in order, waited for by the test.
class Events {
 public:
  // Appends under the lock and wakes every waiter, so each pending waitFor predicate is checked
  // again against the new entry.
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Counts every matching entry, including those logged before the call, and gives up after five
  // seconds. For example, waitFor("server invalidated", 2) returns true only once two separate
  // invalidations are logged.
  bool waitFor(const std::string& event, int times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
  }
  // Whether `times` events starting with `prefix` happened within `limit`.
  bool waitForStarting(const std::string& prefix, std::size_t times, std::chrono::milliseconds limit = 5s) {
    // An empty prefix matches every entry, so waitForStarting("", n) waits for any n events at
    // all.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return countStartingLocked(prefix) >= times; });
  }
  int count(const std::string& event) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }
  // In the order they happened.
  std::vector<std::string> starting(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(found),
                 [&](const std::string& event) { return event.starts_with(prefix); });
    return found;
  }

 private:
  // The caller must hold mutex_; it is only called from wait predicates, which run with the lock
  // held.
  std::size_t countStartingLocked(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                  [&](const std::string& event) { return event.starts_with(prefix); }));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// The last parameter of each method is the reply, matching the trailing withReply: part of its
// selector.
class Greeter {
 public:
  virtual ~Greeter() = default;
  virtual void greet(const std::string& name, std::int32_t times, XpcBoolReply reply) = 0;
  virtual void store(const XpcData& data, double weight, std::uint32_t slot, std::uint64_t id, bool flag,
                     XpcBoolReply reply) = 0;
};

// One colon per argument including the reply: kGreet has three (name, times, reply) and kStore
// six.
constexpr char kGreet[] = "greet:times:withReply:";
constexpr char kStore[] = "store:weight:slot:id:flag:withReply:";

// Built once, on first use, and shared by every listener, client and test in the process.
const XpcProtocol<Greeter>& greeterProtocol() {
  static const auto& protocol = XpcProtocol<Greeter>::make(
      "Greeter", {xpcProtocolMethod(kGreet, &Greeter::greet), xpcProtocolMethod(kStore, &Greeter::store)});
  return protocol;
}

// The greeter the listening side exports: it records each call and answers
// as the test says.
class RecordingGreeter final : public Greeter {
 public:
  explicit RecordingGreeter(std::shared_ptr<Events> events) : events_(std::move(events)) {}

  // The event text carries the arguments, so greet("ada", 2) logs "greet ada 2" and answers true
  // because 2 > 0, while times 0 answers false.
  void greet(const std::string& name, std::int32_t times, XpcBoolReply reply) override {
    const std::string event = "greet " + name + " " + std::to_string(times);
    if (holdReplies) {
      {
        // The reply is stored before the event is logged, so a test that sees the event and calls
        // answerHeld at once finds it.
        std::lock_guard lock(heldMutex_);
        held_.push_back(std::move(reply));
      }
      // Once the test sees the greeting, answerHeld() answers it.
      events_->add(event);
      return;
    }
    events_->add(event);
    // An invalid (never-set) future skips the wait; a set gate blocks until the test fulfils its
    // promise.
    if (gate.valid()) gate.wait();
    reply(times > 0);
    reply(false);  // a second answer never arrives
  }
  void store(const XpcData& data, double weight, std::uint32_t slot, std::uint64_t id, bool flag,
             XpcBoolReply reply) override {
    // std::to_string prints a double with six decimals, so a weight of 0.5 is logged as
    // "0.500000".
    events_->add("store " + std::to_string(data.size()) + " " + std::to_string(weight) + " " + std::to_string(slot) +
                " " + std::to_string(id) + " " + (flag ? "true" : "false"));
    reply(true);
  }

  // Answers the greetings held so far, oldest first.
  void answerHeld(bool answer) {
    std::vector<XpcBoolReply> replies;
    {
      std::lock_guard lock(heldMutex_);
      // Taken out under the lock and answered outside it, so greetings that arrive meanwhile can
      // still add to held_ without waiting for the replies to run.
      replies = std::exchange(held_, {});
    }
    for (const auto& reply : replies) reply(answer);
  }

  // Tests set this before connecting, so greet only ever reads it.
  bool holdReplies = false;
  // When set, each greeting waits for it: the connection's queue is busy meanwhile.
  std::shared_future<void> gate;

 private:
  std::shared_ptr<Events> events_;
  std::mutex heldMutex_;
  std::vector<XpcBoolReply> held_;
};

// A connection's call message as the peer sends it.
std::string greetingMessage(std::uint64_t sequence, const std::string& name) {
  // Times is fixed at 1. Tests use this message's size to find the longest name that fits, and
  // send it raw through RawPeerTest sockets.
  const XpcDictionary message{{"call", kGreet},
                              {"sequence", sequence},
                              {"arguments", XpcArray{XpcObject(name), XpcObject(std::int64_t{1})}}};
  return encodeXpcObject(message)->bytes;
}

class XpcConnectionTest : public ::testing::Test {
 protected:
  XpcConnectionTest() {
    listener = NSXPCListener::anonymousListener();
    // Runs once per incoming connection; returning false refuses it. The remote interface is also
    // set so the test can call the client back through an accepted connection.
    listener->setDelegate([this](const std::shared_ptr<NSXPCConnection>& connection) {
      if (refuseConnections) return false;
      connection->setExportedInterface(greeterProtocol().interface());
      connection->setExportedObject(greeterProtocol().exportedObject(greeter));
      connection->setRemoteObjectInterface(greeterProtocol().interface());
      connection->setInvalidationHandler([events = events] { events->add("server invalidated"); });
      connection->resume();
      std::lock_guard lock(mutex);
      // Guarded by the mutex because the delegate runs on the listener's side while the test
      // thread reads accepted.
      accepted.push_back(connection);
      return true;
    });
    listener->resume();
  }
  ~XpcConnectionTest() override {
    // Server ends are invalidated first, then the client; listener goes last as the final member.
    for (const auto& connection : serverConnections()) connection->invalidate();
    if (client) client->invalidate();
  }

  std::vector<std::shared_ptr<NSXPCConnection>> serverConnections() {
    std::lock_guard lock(mutex);
    // Returns a copy, so callers iterate without holding the lock while more connections may
    // arrive.
    return accepted;
  }

  // A client connection to the listener, resumed.
  std::shared_ptr<NSXPCConnection> connect(std::shared_ptr<const NSXPCInterface> remote = greeterProtocol().interface()) {
    auto connection = NSXPCConnection::initWithListenerEndpoint(*listener->endpoint());
    connection->setRemoteObjectInterface(std::move(remote));
    connection->setInvalidationHandler([events = events] { events->add("client invalidated"); });
    connection->resume();
    return connection;
  }

  // Its reply and error events name it `label`, or else `name`.
  void greet(const std::shared_ptr<NSXPCConnection>& connection, const std::string& name, std::int32_t times,
             std::string label = {}) {
    if (label.empty()) label = name;
    // Logs "reply <label> true|false" or "error <label>". The label lets tests with names of
    // several KiB wait on a short string.
    xpcCall(connection->remoteObjectProxyWithErrorHandler([events = events, label] { events->add("error " + label); }),
            kGreet,
            [events = events, label](bool answer) { events->add("reply " + label + (answer ? " true" : " false")); },
            name, times);
  }

  // Shared with the handlers, which may run after the test.
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::shared_ptr<RecordingGreeter> greeter = std::make_shared<RecordingGreeter>(events);
  bool refuseConnections = false;
  std::mutex mutex;
  std::vector<std::shared_ptr<NSXPCConnection>> accepted;
  std::shared_ptr<NSXPCConnection> client;
  // Last, so that it stops calling the delegate before what that uses goes.
  std::unique_ptr<NSXPCListener> listener;
};

// Greet answers twice, yet only one reply per call is counted. Both ends report this process's pid
// because the listener runs here too.
TEST_F(XpcConnectionTest, ACallReachesTheExportedObjectAndItsReplyComesBackOnce) {
  client = connect();
  greet(client, "ada", 2);
  ASSERT_TRUE(events->waitFor("reply ada true"));
  greet(client, "bob", 0);
  ASSERT_TRUE(events->waitFor("reply bob false"));
  EXPECT_EQ(events->count("greet ada 2"), 1);
  EXPECT_EQ(events->count("reply ada true") + events->count("reply ada false"), 1);
  EXPECT_EQ(client->processIdentifier(), ::getpid());
  ASSERT_EQ(serverConnections().size(), 1u);
  EXPECT_EQ(serverConnections()[0]->processIdentifier(), ::getpid());
}

// 4000000000 is above INT32_MAX and 1 << 40 is 1099511627776, so both need their full unsigned
// widths to arrive intact; the data is logged as its size, 3.
TEST_F(XpcConnectionTest, EveryArgumentTypeCrosses) {
  client = connect();
  xpcCall(client->remoteObjectProxyWithErrorHandler({}), kStore, [events = events](bool) { events->add("stored"); },
          XpcData{1, 2, 3}, 0.5, std::uint32_t{4000000000}, std::uint64_t{1} << 40, true);
  ASSERT_TRUE(events->waitFor("stored"));
  EXPECT_EQ(events->count("store 3 0.500000 4000000000 1099511627776 true"), 1);
}

// The three invokes use an undeclared selector, an unsigned second argument and an int64 2^40
// where greet declares int32. Each reaches only its error handler. The later greet is answered, so
// the connection stays up.
TEST_F(XpcConnectionTest, ACallTheRemoteInterfaceDoesNotDeclareIsNeverSent) {
  client = connect();
  const auto proxy = client->remoteObjectProxyWithErrorHandler([events = events] { events->add("refused"); });
  proxy.invoke("shout:withReply:", {XpcObject("x")}, [events = events](const XpcArray&) { events->add("replied"); });
  proxy.invoke(kGreet, {XpcObject("x"), XpcObject(std::uint64_t{1})}, [events = events](const XpcArray&) { events->add("replied"); });
  proxy.invoke(kGreet, {XpcObject("x"), XpcObject(std::int64_t{1} << 40)}, [events = events](const XpcArray&) { events->add("replied"); });
  greet(client, "after", 1);
  ASSERT_TRUE(events->waitFor("reply after true"));
  ASSERT_TRUE(events->waitFor("refused", 3));
  EXPECT_EQ(events->count("replied"), 0);
  EXPECT_EQ(events->count("client invalidated"), 0);
}

TEST_F(XpcConnectionTest, ACallThatCannotBeOneMessageFailsAloneAndSendsNothing) {
  greeter->holdReplies = true;
  client = connect();
  greet(client, "waiting", 1);
  ASSERT_TRUE(events->waitFor("greet waiting 1"));
  // The limit less a greeting with an empty name: a name of this many bytes fills a message to
  // exactly the limit, and one more byte exceeds it.
  const std::size_t largest = kMaxMachMessageBytes - greetingMessage(1, "").size();
  const struct {
    const char* label;
    std::string name;
  } refused[] = {
      {"one byte over", std::string(largest + 1, 'o')},
      {"a megabyte", std::string(std::size_t{1} << 20, 'm')},
      {"not UTF-8", "caf\xe9"},
  };
  // Each refused call fires its own error handler while "waiting" is still held, so the test also
  // checks that refusals leave other calls alone.
  for (const auto& call : refused) {
    greet(client, call.name, 1, call.label);
    EXPECT_TRUE(events->waitFor(std::string("error ") + call.label)) << call.label;
  }
  greet(client, std::string(largest, 'l'), 1, "largest");
  EXPECT_TRUE(events->waitFor("greet " + std::string(largest, 'l') + " 1")) << "a call of exactly the limit goes";
  // Releases both held replies, "waiting" and "largest", oldest first.
  greeter->answerHeld(true);
  EXPECT_TRUE(events->waitFor("reply largest true"));
  EXPECT_EQ(events->count("reply waiting true"), 1) << "the call waiting meanwhile was answered";
  EXPECT_EQ(events->starting("greet ").size(), 2u) << "nothing of the refused calls was sent";
  EXPECT_EQ(events->count("client invalidated") + events->count("server invalidated"), 0);
}

TEST_F(XpcConnectionTest, ACallTheExportedInterfaceDoesNotDeclareEndsTheConnection) {
  // This interface declares shout:withReply:, which the server's exported interface lacks.
  // Receiving it ends both ends, and the pending call fails through its error handler.
  auto wider = NSXPCInterface::interfaceWithProtocol(
      "Greeter", {{kGreet, {XpcArgumentType::kString, XpcArgumentType::kInt32}, {XpcArgumentType::kBool}},
                  {"shout:withReply:", {XpcArgumentType::kString}, {XpcArgumentType::kBool}}});
  client = connect(wider);
  client->remoteObjectProxyWithErrorHandler([events = events] { events->add("error shout"); })
      .invoke("shout:withReply:", {XpcObject("x")}, [events = events](const XpcArray&) { events->add("replied"); });
  ASSERT_TRUE(events->waitFor("client invalidated"));
  ASSERT_TRUE(events->waitFor("server invalidated"));
  EXPECT_EQ(events->count("error shout"), 1);
  EXPECT_EQ(events->count("replied"), 0);
}

// Server-side invalidation reaches the client once. A call made after the client's own invalidate
// fails at once, and answering the held call afterwards produces no reply.
TEST_F(XpcConnectionTest, ThePeersEndInvalidatesOnceAndFailsTheCallsWaiting) {
  greeter->holdReplies = true;
  client = connect();
  greet(client, "waiting", 1);
  ASSERT_TRUE(events->waitFor("greet waiting 1"));
  serverConnections()[0]->invalidate();
  ASSERT_TRUE(events->waitFor("client invalidated"));
  client->invalidate();
  greet(client, "late", 1);
  ASSERT_TRUE(events->waitFor("error late"));
  ASSERT_TRUE(events->waitFor("server invalidated"));
  EXPECT_EQ(events->count("error waiting"), 1);
  EXPECT_EQ(events->count("client invalidated"), 1);
  EXPECT_EQ(events->count("server invalidated"), 1);
  // An answer after the end goes nowhere.
  greeter->answerHeld(true);
  EXPECT_EQ(events->count("reply waiting true"), 0);
}

TEST_F(XpcConnectionTest, OnceInvalidateReturnsNoQueuedCallIsDelivered) {
  std::promise<void> open;
  greeter->gate = open.get_future().share();
  client = connect();
  greet(client, "first", 1);
  ASSERT_TRUE(events->waitFor("greet first 1"));
  // Sent while the server's queue is still busy with the first: they wait in its socket.
  greet(client, "second", 1);
  greet(client, "third", 1);
  // Invalidated while "first" still blocks the server's queue and "second" and "third" sit unread.
  serverConnections()[0]->invalidate();
  // Lets "first" finish; its queue must then drop the two waiting messages instead of delivering
  // them.
  open.set_value();
  ASSERT_TRUE(events->waitFor("server invalidated"));
  ASSERT_TRUE(events->waitFor("client invalidated"));
  EXPECT_EQ(events->count("greet second 1"), 0);
  EXPECT_EQ(events->count("greet third 1"), 0);
  EXPECT_EQ(events->count("error second") + events->count("error third"), 2);
}

TEST_F(XpcConnectionTest, APeerRequirementRefusesEveryOtherProcess) {
  auto connection = NSXPCConnection::initWithListenerEndpoint(*listener->endpoint());
  connection->setRemoteObjectInterface(greeterProtocol().interface());
  connection->setInvalidationHandler([events = events] { events->add("client invalidated"); });
  // The listener runs in this process, not the parent, so the requirement cannot be met.
  connection->setPeerProcessRequirement(::getppid());
  connection->resume();
  client = connection;
  greet(client, "someone", 1);
  ASSERT_TRUE(events->waitFor("client invalidated"));
  EXPECT_EQ(events->count("greet someone 1"), 1) << "the call went out; its reply came from the wrong process";
  EXPECT_EQ(events->count("reply someone true"), 0);
  EXPECT_EQ(events->count("error someone"), 1);
}

TEST_F(XpcConnectionTest, AConnectionWithoutAListenerEndsWhenResumed) {
  // An endpoint from make() has no listener behind it, so resume alone ends the connection.
  const auto empty = NSXPCListenerEndpoint::make();
  ASSERT_TRUE(empty);
  auto connection = NSXPCConnection::initWithListenerEndpoint(*empty);
  connection->setInvalidationHandler([events = events] { events->add("no endpoint"); });
  connection->resume();
  ASSERT_TRUE(events->waitFor("no endpoint"));

  const auto endpoint = listener->endpoint();
  // Only the endpoint copy survives; the fixture's destructor finds listener already null.
  listener.reset();
  auto late = NSXPCConnection::initWithListenerEndpoint(*endpoint);
  late->setInvalidationHandler([events = events] { events->add("no listener"); });
  late->resume();
  // The listener's socket stays open while its endpoint lives in this process:
  // the connect message is queued but never taken, and the invalidation
  // comes from the client's own invalidate.
  late->invalidate();
  ASSERT_TRUE(events->waitFor("no listener"));
}

TEST_F(XpcConnectionTest, ARefusedConnectionEndsAtTheClient) {
  refuseConnections = true;
  client = connect();
  ASSERT_TRUE(events->waitFor("client invalidated"));
}

TEST_F(XpcConnectionTest, TheEndpointClassTakesItsRawEndpointOnlyThroughItsPrivateSetter) {
  const auto endpoint = NSXPCListenerEndpoint::make();
  ASSERT_TRUE(endpoint);
  EXPECT_TRUE(endpoint->respondsToSelector("_setEndpoint:"));
  {
    // While in scope, the endpoint class lacks the _setEndpoint: method; the second override
    // removes the class itself, so make() fails. Both are undone when their scopes end.
    testing::ClassOverride stripped(listenerEndpointClassDefinition, "_setEndpoint:");
    const auto withoutSetter = NSXPCListenerEndpoint::make();
    ASSERT_TRUE(withoutSetter);
    EXPECT_FALSE(withoutSetter->respondsToSelector("_setEndpoint:"));
  }
  {
    testing::ClassOverride missing(listenerEndpointClassDefinition);
    EXPECT_FALSE(NSXPCListenerEndpoint::make());
  }
  const auto setter = endpoint->method<SetEndpointSelector>("_setEndpoint:");
  ASSERT_TRUE(setter);
  // Points the endpoint made before the overrides at the listener's raw endpoint, which endpoint()
  // then returns.
  setter(*listener->endpoint()->endpoint());
  EXPECT_EQ(endpoint->endpoint(), listener->endpoint()->endpoint());
}

// Sockets that hold a dozen greetings and a send queue of 64 KiB: the server,
// busy with its first greeting until the gate opens, reads nothing meanwhile.
class BusyPeerTest : public XpcConnectionTest {
 protected:
  BusyPeerTest() {
    testing::setXpcConnectionBufferSizes(8 * 1024, 64 * 1024);
    greeter->gate = gate.get_future().share();
  }
  ~BusyPeerTest() override {
    // Opens the gate before resetting the sizes, so a greeting still blocked on it returns and the
    // server's queue can finish during teardown.
    open();
    testing::setXpcConnectionBufferSizes(0, 0);
  }

  // Idempotent, because a second set_value on the promise would throw std::future_error.
  void open() {
    if (!opened) gate.set_value();
    opened = true;
  }

  std::promise<void> gate;
  bool opened = false;
};

TEST_F(BusyPeerTest, EveryMessageWaitsForABusyPeerAndArrivesInTheOrderSent) {
  client = connect();
  greet(client, "first", 1);
  ASSERT_TRUE(events->waitFor("greet first 1"));
  constexpr int kEach = 200;
  const auto greetings = [&](const std::string& prefix) {
    std::vector<std::string> sent;
    for (int i = 0; i < kEach; ++i) {
      greet(client, prefix + std::to_string(i), 1);
      sent.push_back("greet " + prefix + std::to_string(i) + " 1");
    }
    return sent;
  };
  std::vector<std::string> fromA, fromB;
  // Both threads send concurrently into the same client while the server reads nothing. All 400
  // calls must wait in the client's send queue, and each thread's own order must survive.
  std::thread a([&] { fromA = greetings("a"); });
  std::thread b([&] { fromB = greetings("b"); });
  a.join();
  b.join();
  open();
  ASSERT_TRUE(events->waitFor("reply a199 true"));
  ASSERT_TRUE(events->waitFor("reply b199 true"));
  // Each thread's greetings in its own order.
  std::vector<std::string> seenA, seenB;
  for (const auto& greeting : events->starting("greet ")) {
    if (greeting.starts_with("greet a")) seenA.push_back(greeting);
    if (greeting.starts_with("greet b")) seenB.push_back(greeting);
  }
  EXPECT_EQ(seenA, fromA);
  EXPECT_EQ(seenB, fromB);
  // 200 replies per thread plus the one to "first".
  EXPECT_EQ(events->starting("reply ").size(), 2u * kEach + 1);
  EXPECT_TRUE(events->starting("error ").empty());
  EXPECT_EQ(events->count("client invalidated") + events->count("server invalidated"), 0);
}

TEST_F(BusyPeerTest, APeerThatStopsReadingEndsTheConnectionAtTheQueuesBound) {
  client = connect();
  const std::string kilobyte(1024, 'k');
  const auto greetKilobytes = [&](int from, int to) {
    for (int i = from; i < to; ++i) greet(client, kilobyte + std::to_string(i), 1);
  };
  // Some 32 KiB: more than the socket holds, less than the queue.
  greetKilobytes(0, 32);
  // An invalidation those sends caused is on the client's queue before this error.
  client->remoteObjectProxyWithErrorHandler([events = events] { events->add("refused"); })
      .invoke("undeclared:", {}, {});
  ASSERT_TRUE(events->waitFor("refused"));
  EXPECT_EQ(events->count("client invalidated"), 0);
  // Another 64 one-KiB greetings, about 96 KiB in all, overflow the 64 KiB send queue while the
  // server still reads nothing, so the client ends the connection.
  greetKilobytes(32, 96);
  ASSERT_TRUE(events->waitFor("client invalidated"));
  // The client let go of its socket: the server reads what came before, then the end.
  open();
  ASSERT_TRUE(events->waitFor("server invalidated"));
}

// The server's greeter holds its answers until the test gives them, as a
// host whose main thread is busy; connections stop reading once 64 KiB of
// calls wait for answers.
class WaitingCallsTest : public XpcConnectionTest {
 protected:
  static constexpr std::size_t kBound = 64 * 1024;
  static constexpr std::size_t kNameBytes = 8 * 1024;

  WaitingCallsTest() {
    // The third value bounds the bytes of calls waiting for answers; the first two are left at 0,
    // as in the destructor.
    testing::setXpcConnectionBufferSizes(0, 0, kBound);
    greeter->holdReplies = true;
  }
  ~WaitingCallsTest() override { testing::setXpcConnectionBufferSizes(0, 0); }

  // Each name is 8 KiB of 'n' followed by its index, so calls are distinct and their order can be
  // checked.
  static std::string name(int i) { return std::string(kNameBytes, 'n') + std::to_string(i); }
};

TEST_F(WaitingCallsTest, AConnectionStopsReadingAtTheBoundAndTakesTheRestAsCallsAreAnswered) {
  client = connect();
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) greet(client, name(i), 1, "g" + std::to_string(i));
  // Each call holds a little more than its name: no more than this many
  // fit below the bound, and the one read then passes it.
  constexpr std::size_t kMostWaiting = kBound / kNameBytes + 1;
  constexpr std::size_t kFewestWaiting = kBound / (kNameBytes + 1024);
  std::size_t answered = 0;
  int rounds = 0;
  while (answered < kCalls) {
    ++rounds;
    // From 0 answered the round waits for 7 greetings; from 36 it waits for min(40, 43) = 40.
    const std::size_t batch = std::min<std::size_t>(kCalls, answered + kFewestWaiting);
    ASSERT_TRUE(events->waitForStarting("greet ", batch)) << "after " << answered << " answers, calls stopped coming";
    // Expects a timeout: 300 ms in which the count must not pass answered + 9.
    ASSERT_FALSE(events->waitForStarting("greet ", answered + kMostWaiting + 1, 300ms))
        << "took " << events->starting("greet ").size() - answered << " calls while " << answered
        << " were answered; at most " << kMostWaiting << " may wait";
    answered = events->starting("greet ").size();
    greeter->answerHeld(true);
  }
  ASSERT_TRUE(events->waitForStarting("reply ", kCalls));
  // Integer division, so 40 / 9 means at least 4 rounds.
  EXPECT_GE(rounds, static_cast<int>(kCalls / kMostWaiting));
  std::vector<std::string> inOrder;
  for (int i = 0; i < kCalls; ++i) inOrder.push_back("greet " + name(i) + " 1");
  EXPECT_EQ(events->starting("greet "), inOrder);
  EXPECT_EQ(events->count("client invalidated") + events->count("server invalidated"), 0);
}

TEST_F(WaitingCallsTest, TwoPeersEachStoppedAtTheBoundByTheOthersCallsAnswerThemAll) {
  // Both sockets hold about one call, so each side's answers must wait in
  // its send queue for the other, itself stopped, to read again.
  testing::setXpcConnectionBufferSizes(8 * 1024, 0, 32 * 1024);
  auto clientGreeter = std::make_shared<RecordingGreeter>(events);
  clientGreeter->holdReplies = true;
  client = NSXPCConnection::initWithListenerEndpoint(*listener->endpoint());
  client->setRemoteObjectInterface(greeterProtocol().interface());
  client->setExportedInterface(greeterProtocol().interface());
  // The client exports its own greeter that holds its answers, so calls from the server wait on
  // the client side too.
  client->setExportedObject(greeterProtocol().exportedObject(clientGreeter));
  client->setInvalidationHandler([events = events] { events->add("client invalidated"); });
  client->resume();
  greet(client, "hello", 1);
  ASSERT_TRUE(events->waitFor("greet hello 1"));
  const auto server = serverConnections().at(0);

  constexpr int kEach = 24;
  for (int i = 0; i < kEach; ++i) {
    greet(client, std::string(4096, 'c') + std::to_string(i), 1, "to server " + std::to_string(i));
    greet(server, std::string(4096, 's') + std::to_string(i), 1, "to client " + std::to_string(i));
  }
  // Each side answers what it took, which gives it room to read again;
  // replies come behind the calls each side sent before them.
  std::size_t happened = 0;
  // 24 replies each way plus the one to "hello".
  while (events->starting("reply ").size() < 2 * kEach + 1) {
    greeter->answerHeld(true);
    clientGreeter->answerHeld(true);
    const std::size_t calls = events->starting("greet ").size();
    const std::size_t replies = events->starting("reply ").size();
    // Waits for any new event at all; a five-second silence means neither side can move.
    ASSERT_TRUE(events->waitForStarting("", happened + 1))
        << "stuck after " << calls << " calls taken and " << replies << " replies";
    happened = events->starting("").size();
  }
  EXPECT_TRUE(events->starting("error ").empty());
  EXPECT_EQ(events->count("client invalidated") + events->count("server invalidated"), 0);
}

// The test holds the client's end itself, to send what no connection would.
class RawPeerTest : public XpcConnectionTest {
 protected:
  // The base constructor has already made the listener, so rawConnection can reach it here.
  RawPeerTest() : end(rawConnection()) {}

  // A connection accepted by the listener, whose other end the test holds.
  UniqueFd rawConnection() {
    // Sends a connect dictionary carrying one socket end as a right to the listener's endpoint.
    // The listener then accepts as for a real client, and the test keeps the other end.
    auto pair = makeMessageSocketPair();
    const int rights[] = {pair->second.get()};
    const auto connect = encodeXpcObject(XpcDictionary{{"connect", true}});
    EXPECT_TRUE(sendMachMessage(listener->endpoint()->endpoint()->right->get(), connect->bytes, rights));
    return std::move(pair->first);
  }

  UniqueFd end;
};

TEST_F(RawPeerTest, AMessageOfAnotherProcessEndsTheConnection) {
  ASSERT_TRUE(sendMachMessage(end.get(), greetingMessage(1, "first")));
  ASSERT_TRUE(events->waitFor("greet first 1"));
  // The forked child shares the socket but is another process, so its greeting must be refused.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit keeps the forked copy from running gtest teardown or this fixture's destructors.
  if (child == 0) ::_exit(sendMachMessage(end.get(), greetingMessage(2, "intruder")) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(events->waitFor("server invalidated"));
  EXPECT_EQ(events->count("greet intruder 1"), 0);
}

TEST_F(RawPeerTest, AMessageOfAnotherUserEndsTheConnection) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgid comes first because a process that is no longer root cannot change its gid. Exit 2
    // marks a failed drop, which the status check below rejects.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(sendMachMessage(end.get(), greetingMessage(1, "stranger")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(events->waitFor("server invalidated"));
  EXPECT_EQ(events->count("greet stranger 1"), 0);
}

// A frame over the limit cannot be read whole: which call it was is unknown,
// so it cannot be failed alone, and dropping it would leave that call waiting.
TEST_F(RawPeerTest, MalformedOversizedAndStrayMessagesEndTheConnection) {
  // Five cases, each on a fresh raw connection: undecodable bytes, a non-dictionary, a reply to
  // sequence 99 for which no call was made, a call with an extra key, and a greeting over
  // kMaxMachMessageBytes.
  const XpcDictionary strayReply{{"reply", std::uint64_t{99}}, {"arguments", XpcArray{XpcObject(true)}}};
  const XpcDictionary extraKey{{"call", kGreet}, {"sequence", std::uint64_t{1}},
                               {"arguments", XpcArray{XpcObject("x"), XpcObject(std::int64_t{1})}}, {"more", true}};
  const std::string cases[] = {
      "garbage",
      encodeXpcObject(XpcObject("no dictionary"))->bytes,
      encodeXpcObject(strayReply)->bytes,
      encodeXpcObject(extraKey)->bytes,
      greetingMessage(1, std::string(kMaxMachMessageBytes, 'x')),
  };
  int ended = 0;
  for (const auto& bytes : cases) {
    const UniqueFd peer = rawConnection();
    // Past the limit that sending through the stand-in would check.
    ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    // The log is shared, so after the n-th case n server invalidations must have been logged.
    ASSERT_TRUE(events->waitFor("server invalidated", ++ended)) << bytes;
  }
  // Only the extra-key case could have logged "greet x", so this shows it never ran.
  EXPECT_TRUE(events->starting("greet x").empty());
}

}  // namespace
}  // namespace korvo::platform
