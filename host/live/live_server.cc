#include "host/live/live_server.h"

#include <httplib.h>

#include <exception>

#include "host/live/live_api.h"

namespace qv::host::live {
namespace {

// Bodies are a value or a small JSON object; anything larger is refused (413).
constexpr size_t kMaxBodyBytes = 64 * 1024;
// Each viewer holds an event stream and a waiting frame request, and the
// browser a few more connections: room for several viewers.
constexpr size_t kServerThreads = 48;
// Idle keep-alive connections hold a thread; they are let go soon, and
// shutdown waits at most this long for them.
constexpr time_t kKeepAliveSeconds = 2;

const char* ReasonOf(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "no such page or API";
    case 405:
      return "method not allowed";
    case 413:
      return "the request body is too large (at most 65536 bytes)";
    case 414:
      return "the request URI is too long";
    default:
      return "the request failed";
  }
}

}  // namespace

LiveServer::LiveServer(LiveCamera& camera, PropertyFeed& feed, const LiveOptions& options)
    : api_(std::make_unique<LiveApi>(camera, feed, options)),
      http_(std::make_unique<httplib::Server>()) {
  httplib::Server& http = *http_;
  LiveApi& api = *api_;
  http.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_keep_alive_timeout(kKeepAliveSeconds);

  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  http.Get("/", [&api](Req, Res res) { api.Asset("index.html", res); });
  http.Get(R"(/([^/]+))", [&api](Req req, Res res) { api.Asset(req.matches[1], res); });
  http.Get("/api/properties", [&api](Req, Res res) { api.Properties(res); });
  http.Get(R"(/api/properties/(.+))",
           [&api](Req req, Res res) { api.Property(req.matches[1], res); });
  http.Put(R"(/api/properties/(.+))",
           [&api](Req req, Res res) { api.WriteProperty(req.matches[1], req, res); });
  http.Get("/api/frame", [&api](Req req, Res res) { api.Frame(req, res); });
  http.Get("/api/histogram", [&api](Req, Res res) { api.Histogram(res); });
  http.Get("/api/pixel", [&api](Req req, Res res) { api.Pixel(req, res); });
  http.Get("/api/region", [&api](Req, Res res) { api.GetRegion(res); });
  http.Put("/api/region", [&api](Req req, Res res) { api.PutRegion(req, res); });
  http.Delete("/api/region", [&api](Req, Res res) { api.DeleteRegion(res); });
  http.Post("/api/snap", [&api](Req req, Res res) { api.Snap(req, res); });
  http.Post("/api/record", [&api](Req req, Res res) { api.Record(req, res); });
  http.Get("/api/status", [&api](Req, Res res) { api.Status(res); });
  http.Get("/api/events", [&api](Req, Res res) { api.Events(res); });

  // Statuses the library sets itself (no route, body too large) get a
  // reason too; handlers' own failures keep theirs.
  http.set_error_handler([](Req, Res res) {
    if (res.body.empty()) Fail(res, res.status, ReasonOf(res.status));
  });
  http.set_exception_handler([](Req, Res res, std::exception_ptr error) {
    std::string what = "unexpected failure";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Fail(res, 500, what);
  });
}

LiveServer::~LiveServer() = default;

int LiveServer::Bind(const std::string& address, int port, std::string* error) {
  const int bound = port == 0 ? http_->bind_to_any_port(address)
                              : (http_->bind_to_port(address, port) ? port : -1);
  if (bound < 0) *error = "cannot listen on " + address + ":" + std::to_string(port);
  return bound;
}

bool LiveServer::Serve() { return http_->listen_after_bind(); }

void LiveServer::Stop() {
  api_->Stop();
  http_->stop();
}

}  // namespace qv::host::live
