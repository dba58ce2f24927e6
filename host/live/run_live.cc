/*
 * Runs the live command. It makes a token when binding beyond loopback, opens the rig, binds the
 * server, prints the URL, and then serves until a signal arrives or the server ends by itself.
 * ServerThread starts serving in its constructor and joins in its destructor. The main thread
 * waits with WaitForSignal and then StopAndWait, and the sequences are stopped only after that
 * thread has been joined.
 */
#include "host/live/run_live.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/core/interrupt.h"
#include "host/live/access_token.h"
#include "host/live/live_rig.h"
#include "host/live/live_server.h"

namespace qv::host::live {
namespace {

constexpr auto kSignalPoll = std::chrono::milliseconds(100);

// The server's thread; tells the main thread when it ended by itself.
class ServerThread {
 public:
  explicit ServerThread(LiveServer& server)
      : thread([this, &server] {
          const bool ok = server.Serve();
          std::lock_guard<std::mutex> lock(mu);
          ended = true;
          failed = !ok;
          changed.notify_all();
        }) {}
  ~ServerThread() { thread.join(); }

  // Waits until a signal asks to stop or the server ended; true for a signal.
  bool WaitForSignal() {
    std::unique_lock<std::mutex> lock(mu);
    while (!ended) {
      if (InterruptGuard::Requested()) return true;
      // A signal does not notify the condition variable, so the wait times out every kSignalPoll
      // to check InterruptGuard again.
      changed.wait_for(lock, kSignalPoll);
    }
    return false;
  }
  // Stops the server and waits until it has ended. A stop that comes before
  // the server runs has no effect in the library, so it is repeated.
  bool StopAndWait(LiveServer& server) {
    std::unique_lock<std::mutex> lock(mu);
    while (!ended) {
      // Stop is called without mu, so the serving thread can take mu to record its end while Stop
      // runs.
      lock.unlock();
      server.Stop();
      lock.lock();
      changed.wait_for(lock, kSignalPoll, [this] { return ended; });
    }
    return !failed;
  }

 private:
  std::mutex mu;
  std::condition_variable changed;
  bool ended = false;
  bool failed = false;
  std::thread thread;  // last: starts after the fields above exist
};

std::string HostForUrl(const std::string& address) {
  // An IPv6 literal contains ':' and must be bracketed in a URL, so "::1" becomes "[::1]".
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost" || address == "::1") return true;
  in_addr ipv4{};
  if (inet_pton(AF_INET, address.c_str(), &ipv4) != 1) return false;
  return (ntohl(ipv4.s_addr) >> 24) == 127;
}

int RunLive(const LiveOptions& asked, ToolError* error) {
  InterruptGuard interrupt;
  LiveOptions options = asked;
  // A non-loopback bind without a token gets a fresh one. An empty result means none could be
  // made.
  if (!IsLoopbackAddress(options.bind) && options.token.empty()) {
    options.token = NewAccessToken();
    if (options.token.empty()) {
      *error = {kExitFailure, "no token for a non-loopback address: cannot read /dev/urandom"};
      return error->code;
    }
  }
  auto rig = LiveRig::Open(options, error);
  if (rig == nullptr) return error->code;

  LiveServer server(*rig, options);
  std::string why;
  const int port = server.Bind(options.bind, options.port, &why);
  if (port < 0) {
    *error = {kExitFailure, why};
    return error->code;
  }
  if (!IsLoopbackAddress(options.bind)) {
    std::fprintf(stderr,
                 "mmgr-host: warning: serving on %s, not a loopback address: anyone who has "
                 "the address with its token can see and control the %s\n",
                 options.bind.c_str(), rig->size() > 1 ? "cameras" : "camera");
  }
  // The printed URL carries the token only when there is one, so a viewer can open it as printed.
  const std::string query = options.token.empty() ? "" : "?token=" + options.token;
  std::printf("live: %s on http://%s:%d/%s\n", rig->Names().c_str(),
              HostForUrl(options.bind).c_str(), port, query.c_str());
  std::fflush(stdout);

  bool failed = false;
  {
    ServerThread serving(server);
    serving.WaitForSignal();
    // Whether a signal or the server's own end woke the wait, the server is stopped and joined.
    // The block scope makes the destructor join before StopSequences runs.
    failed = !serving.StopAndWait(server);
  }
  rig->StopSequences();
  std::printf("live: stopped\n");
  std::fflush(stdout);
  // A server that failed during a signal-driven shutdown is not reported as an error.
  if (failed && !InterruptGuard::Requested()) {
    *error = {kExitFailure, "the server failed"};
    return error->code;
  }
  return kExitOk;
}

}  // namespace qv::host::live
