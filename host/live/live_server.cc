#include "host/live/live_server.h"

#include <httplib.h>

#include <exception>

#include "host/live/access_token.h"
#include "host/live/live_api.h"
#include "host/live/rig_api.h"
#include "host/live/rig_events.h"
#include "host/live/view_api.h"

namespace qv::host::live {
namespace {

// Bodies are a value or a small JSON object; anything larger is refused (413).
constexpr size_t kMaxBodyBytes = 64 * 1024;
// Each viewer of a camera holds an event stream and a waiting frame request,
// and the browser a few more connections: room for several viewers of each
// camera (live_api.cc caps each camera's event streams at 16).
constexpr size_t kServerThreadsPerCamera = 48;
// The page of one camera, and the page that shows all of them.
constexpr const char* kCameraPage = "index.html";
constexpr const char* kAllCamerasPage = "cameras.html";
// Idle keep-alive connections hold a thread; they are let go soon, and
// shutdown waits at most this long for them.
constexpr time_t kKeepAliveSeconds = 2;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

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

// Refuses every request that does not carry the token; a request that names
// it in its query gets it as a cookie, so the page carries it from then on.
void RequireToken(httplib::Server& server, const std::string& token) {
  server.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
    if (!CarriesToken(req, token)) {
      Fail(res, kForbidden,
           "this live view needs its token: open the address mmgr-host printed at start");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_param(kTokenParam)) res.set_header("Set-Cookie", TokenCookie(token));
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace

LiveServer::LiveServer(LiveRig& rig, const LiveOptions& options)
    : http(std::make_unique<httplib::Server>()) {
  httplib::Server& server = *http;
  const size_t threads = kServerThreadsPerCamera * rig.size();
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  // A frame's answer is its headers, then its JPEG, in two writes: with
  // Nagle's rule the JPEG waited for the browser's delayed acknowledgement
  // of the headers, a good part of a frame's time to the screen.
  server.set_tcp_nodelay(true);
  if (!options.token.empty()) RequireToken(server, options.token);

  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  for (size_t i = 0; i < rig.size(); ++i) {
    apis.push_back(std::make_unique<LiveApi>(rig.camera(i), rig.feed(i), options));
    viewApis.push_back(std::make_unique<ViewApi>(rig.camera(i)));
  }
  LiveApi& first = *apis.front();
  const std::string topPage = rig.size() > 1 ? kAllCamerasPage : kCameraPage;
  server.Get("/", [&first, topPage](Req, Res res) { first.Asset(topPage, res); });
  server.Get("/api/cameras", [&rig](Req, Res res) { ListCameras(rig, res); });
  rigEvents = std::make_unique<RigEvents>(rig);
  RigEvents& everyCamera = *rigEvents;
  server.Get("/api/cameras/events", [&everyCamera](Req, Res res) { everyCamera.Serve(res); });
  AddCameraRoutes("/", 0);
  // A camera's page needs the final "/": its files and API are relative to it.
  const size_t count = rig.size();
  server.Get(R"(/cameras/(\d{1,9}))", [count](Req req, Res res) {
    const size_t index = std::stoul(req.matches[1]);
    if (index < count) {
      res.set_redirect(CameraPrefix(index));
    } else {
      Fail(res, kNotFound, "no camera " + std::to_string(index) + " (GET /api/cameras lists them)");
    }
  });
  for (size_t i = 0; i < rig.size(); ++i) {
    LiveApi& routes = *apis[i];
    server.Get(CameraPrefix(i), [&routes](Req, Res res) { routes.Asset(kCameraPage, res); });
    AddCameraRoutes(CameraPrefix(i), i);
  }

  // Statuses the library sets itself (no route, body too large) get a
  // reason too; handlers' own failures keep theirs.
  server.set_error_handler([](Req, Res res) {
    if (res.body.empty()) Fail(res, res.status, ReasonOf(res.status));
  });
  server.set_exception_handler([](Req, Res res, std::exception_ptr error) {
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

void LiveServer::AddCameraRoutes(const std::string& prefix, size_t i) {
  httplib::Server& server = *http;
  LiveApi& routes = *apis[i];
  ViewApi& view = *viewApis[i];
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  const std::string api = prefix + "api/";
  server.Get(prefix + "([^/]+)",
             [&routes](Req req, Res res) { routes.Asset(req.matches[1], res); });
  server.Get(api + "properties", [&routes](Req, Res res) { routes.Properties(res); });
  server.Get(api + "properties/(.+)",
             [&routes](Req req, Res res) { routes.Property(req.matches[1], res); });
  server.Put(api + "properties/(.+)",
             [&routes](Req req, Res res) { routes.WriteProperty(req.matches[1], req, res); });
  server.Get(api + "frame", [&routes](Req req, Res res) { routes.Frame(req, res); });
  server.Get(api + "histogram", [&routes](Req, Res res) { routes.Histogram(res); });
  server.Get(api + "pixel", [&routes](Req req, Res res) { routes.Pixel(req, res); });
  server.Get(api + "region", [&routes](Req, Res res) { routes.GetRegion(res); });
  server.Put(api + "region", [&routes](Req req, Res res) { routes.PutRegion(req, res); });
  server.Delete(api + "region", [&routes](Req req, Res res) { routes.DeleteRegion(req, res); });
  server.Post(api + "snap", [&routes](Req req, Res res) { routes.Snap(req, res); });
  server.Post(api + "record", [&routes](Req req, Res res) { routes.Record(req, res); });
  server.Get(api + "status", [&routes](Req, Res res) { routes.Status(res); });
  server.Get(api + "geometry", [&view](Req, Res res) { view.Geometry(res); });
  server.Get(api + "saturation", [&view](Req req, Res res) { view.Saturation(req, res); });
  server.Get(api + "events", [&routes](Req, Res res) { routes.Events(res); });
}

LiveServer::~LiveServer() = default;

int LiveServer::Bind(const std::string& address, int port, std::string* error) {
  const int bound =
      port == 0 ? http->bind_to_any_port(address) : (http->bind_to_port(address, port) ? port : -1);
  if (bound < 0) *error = "cannot listen on " + address + ":" + std::to_string(port);
  return bound;
}

bool LiveServer::Serve() { return http->listen_after_bind(); }

void LiveServer::Stop() {
  for (const std::unique_ptr<LiveApi>& api : apis) api->Stop();
  rigEvents->Stop();
  http->stop();
}

}  // namespace qv::host::live
