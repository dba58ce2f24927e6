/*
 * Answers the live view's HTTP routes, mostly as JSON marked no-store, with failures answered
 * through Fail as {"error": reason}. Frames come from the camera's frame store, either the newest
 * or, for long polls, the first one newer than the viewer's last. Pictures are rendered and
 * encoded through the shared ViewCache, and snaps go through a temporary TIFF file. Property and
 * region changes go through the PropertyFeed in the asking viewer's name so that event streams can
 * report who changed what. Recordings are handed to the camera's recorder, which keeps running
 * after the 202 reply.
 */
#include "host/live/live_api.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/format.hpp>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/io/camera_file_name.h"
#include "host/io/frame_stamp.h"
#include "host/io/tiff_writer.h"
#include "host/live/event_stream.h"
#include "host/live/page_assets.h"
#include "host/live/viewer_id.h"
#include "host/live/view_query.h"

namespace qv::host::live {
namespace {

using nlohmann::json;

constexpr int kOk = 200;
constexpr int kAccepted = 202;
constexpr int kNoContent = 204;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kServerError = 500;
constexpr int kUnavailable = 503;

// A viewer asking for a newer frame waits this long before it is told to ask
// again (204): long enough for the slowest exposure a live view makes sense
// with, short enough to notice a shutdown.
constexpr auto kFrameWait = std::chrono::milliseconds(2000);
// Upper bound of a recording's frame count, checked in Record.
constexpr uint64_t kMaxRecordFrames = 100000;
// Answered with 503 while the store has published nothing.
constexpr const char* kNoFrame = "no frame yet";

std::string Dump(const json& document) {
  // Compact output; invalid UTF-8 in a string, such as a device's text, is replaced with U+FFFD
  // instead of making dump throw.
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendJson(httplib::Response& res, const json& document, int status = kOk) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(Dump(document), "application/json");
}

// The request body as JSON; false (and the response filled) when it is not.
bool ParseBody(const httplib::Request& req, httplib::Response& res, json* body) {
  *body = json::parse(req.body, nullptr, false);
  // Parsing without exceptions turns bad input into a discarded value, which is checked here.
  if (body->is_discarded()) {
    Fail(res, kBadRequest, "the body is not valid JSON");
    return false;
  }
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t* value) {
  // At most 19 digits, so strtoull can never overflow: 99...9 (19 nines) is below 2^64, while a
  // 20-digit number is refused. Signs, spaces and empty text are refused too.
  if (text.empty() || text.size() > 19 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// A query parameter as an unsigned number; false (response filled) when it
// is missing or no such number.
bool UnsignedParam(const httplib::Request& req, httplib::Response& res, const char* name,
                   uint64_t* value) {
  // A missing parameter and one that is no number get the same 400.
  if (!req.has_param(name) || !ParseUnsigned(req.get_param_value(name), value)) {
    Fail(res, kBadRequest, (boost::format("\"%s\" must be an unsigned number") % name).str());
    return false;
  }
  return true;
}

// A field of a JSON object as an unsigned 32-bit number.
bool UnsignedField(const json& object, const char* name, unsigned* value) {
  const auto it = object.find(name);
  // nlohmann stores non-negative JSON integers as unsigned, so 5 passes while -1 and 5.0 are
  // refused.
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const uint64_t number = it->get<uint64_t>();
  // Above UINT_MAX is refused instead of wrapping: 4294967296 would otherwise become 0.
  if (number > ~0u) return false;
  *value = static_cast<unsigned>(number);
  return true;
}

json FrameJson(const LiveFrame& frame) {
  // JSON null before the first frame.
  if (!frame.valid()) return json();
  return {{"serial", frame.serial},
          {"width", frame.image->width},
          {"height", frame.image->height},
          {"bytesPerPixel", frame.image->bytesPerPixel},
          {"bitDepth", frame.bitDepth}};
}

json RecordingJson(const RecordingProgress& progress) {
  json gaps = json::array();
  for (const RecordingGap& gap : progress.gaps) {
    gaps.push_back({{"afterPage", gap.afterPage},
                    {"frames", gap.frames},
                    {"reason", gap.reason},
                    {"cause", GapCauseKey(gap.cause)}});
  }
  json out = {{"active", progress.active}, {"file", progress.file}};
  // The recording's target count goes out under "frames".
  out["frames"] = progress.target;
  out["written"] = progress.written;
  out["lost"] = progress.lost;
  out["gaps"] = gaps;
  out["error"] = progress.error;
  return out;
}

json RegionJson(const Region& region) {
  return {{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsOmeName(const std::string& name) {
  return EndsWith(name, ".ome.tif") || EndsWith(name, ".ome.tiff");
}

// A file name a viewer may give a recording: one name, no directory part.
constexpr size_t kMaxFileNameLength = 100;

bool AcceptableFileName(const std::string& name) {
  // The length limit and the leading-dot rule exclude "", ".", ".." and hidden names; with only
  // letters, digits, '.', '_' and '-' allowed, no '/' can make a directory part.
  if (name.empty() || name.size() > kMaxFileNameLength || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // The cast keeps isalnum away from negative char values, which it does not accept.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

std::string WithTiffSuffix(const std::string& name) {
  // "run1" becomes "run1.tiff" and "run1.tif" stays; "run1.ome" becomes "run1.ome.tiff", which
  // IsOmeName then takes as OME-TIFF.
  return EndsWith(name, ".tif") || EndsWith(name, ".tiff") ? name : name + ".tiff";
}

// Local time to the second, so two recordings started in the same second get one name and Record
// refuses the second as existing.
std::string TimestampedName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "live-%Y%m%d-%H%M%S.tiff", &local);
  return text;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// The frame as a one-page TIFF or OME-TIFF file's bytes (written to a
// temporary file, which is gone again when this returns).
bool TiffBytes(const LiveFrame& frame, const TiffWriterOptions& options,
               const AcquisitionInfo& acquisition, const PageInfo& page, std::string* bytes,
               std::string* error) {
  std::string path = TempDir() + "/mmgr-live-snap-XXXXXX";
  // mkstemp replaces the XXXXXX in place and creates the file, so the name is reserved.
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *error = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  // Only the name is needed: TiffWriter opens the file by path.
  close(fd);
  const ImageFrame& image = *frame.image;
  const ImageView view{image.pixels.data(), image.width, image.height, image.bytesPerPixel};
  auto writer = TiffWriter::Create(path, options, error);
  if (writer != nullptr) writer->SetAcquisition(acquisition);
  // Short-circuit: a page is written only by a created writer, and a failing Close counts as a
  // failure too.
  bool written = writer != nullptr && writer->WritePage(view, page, error) && writer->Close(error);
  // The writer is destroyed before the file is read back or removed.
  writer.reset();
  if (written) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    *bytes = content.str();
    // A file that reads back empty counts as a failure.
    written = !bytes->empty();
    if (!written) *error = "the TIFF file could not be read back";
  }
  // Reached on success and failure alike once mkstemp made the file.
  std::remove(path.c_str());
  return written;
}

// What a viewer needs besides the picture: which frame, the whole frame's
// size, the part shown and the mapping applied, the camera's own count and
// when the camera handed the frame over (milliseconds since the epoch).
void SetViewHeaders(const FrameView& view, httplib::Response& res) {
  const RenderedView& shown = view.shown;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Serial", std::to_string(view.serial));
  res.set_header("X-Frame-Width", std::to_string(view.width));
  res.set_header("X-Frame-Height", std::to_string(view.height));
  // Source rectangle of the frame that the picture shows, as x,y,width,height.
  res.set_header("X-View", (boost::format("%u,%u,%u,%u") % shown.source.x % shown.source.y %
                            shown.source.width % shown.source.height)
                               .str());
  // The mapping applied, as min,max,gamma.
  res.set_header("X-Display", (boost::format("%u,%u,%g") % shown.applied.min % shown.applied.max %
                               shown.applied.gamma)
                                  .str());
  if (view.cameraFrame) res.set_header("X-Camera-Frame", std::to_string(*view.cameraFrame));
  // Milliseconds since the epoch with three decimals, i.e. microsecond resolution.
  const double pulledMs =
      std::chrono::duration<double, std::milli>(view.pulled.time_since_epoch()).count();
  res.set_header("X-Frame-Pulled", (boost::format("%.3f") % pulledMs).str());
}

}  // namespace

void Fail(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, {{"error", message}}, status);
}

std::string LiveApi::CameraOwnName(const std::string& name) {
  // With one device the name is used as it is.
  return options.devices.size() > 1 ? CameraFileName(name, camera.deviceName()) : name;
}

LiveFrame LiveApi::NewestFrame() {
  const LiveFrame frame = camera.frames().Latest();
  // The wait ends on the first frame (any serial above 0); after the timeout or on close the frame
  // may still be invalid, and callers check.
  return frame.valid() ? frame : camera.frames().WaitNewer(0, kFrameWait);
}

void LiveApi::Reply(httplib::Response& res, const ChangeResult& result) {
  if (!result.ok()) {
    Fail(res, result.status, result.error);
    return;
  }
  SendJson(res, {{"ok", true}});
}

void LiveApi::Asset(const std::string& name, httplib::Response& res) {
  const PageAsset* asset = FindPageAsset(name);
  if (asset == nullptr) {
    Fail(res, kNotFound, "no such file: /" + name);
    return;
  }
  // Served from memory, its content type taken from the name.
  res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, ContentTypeOf(name));
}

void LiveApi::Properties(httplib::Response& res) {
  json properties = json::array();
  for (const PropertyInfo& info : camera.DescribeAll()) properties.push_back(ToJson(info));
  SendJson(
      res,
      {{"device", camera.deviceName()}, {"groups", PropertyGroups()}, {"properties", properties}});
}

void LiveApi::Property(const std::string& name, httplib::Response& res) {
  PropertyInfo info;
  if (!camera.Describe(name, &info)) {
    Fail(res, kNotFound, (boost::format("unknown property \"%s\"") % name).str());
    return;
  }
  SendJson(res, ToJson(info));
}

void LiveApi::WriteProperty(const std::string& name, const httplib::Request& req,
                            httplib::Response& res) {
  PropertyInfo info;
  if (!camera.Describe(name, &info)) {
    Fail(res, kNotFound, (boost::format("unknown property \"%s\"") % name).str());
    return;
  }
  json body;
  if (!ParseBody(req, res, &body)) return;
  // Both {"value": x} and a bare x are accepted.
  if (body.is_object() && body.contains("value")) body = body["value"];
  std::string text;
  std::string error;
  // CheckValue gives a nonzero HTTP status when the value does not fit the property, else the text
  // to write.
  if (const int status = CheckValue(info, body, &text, &error); status != 0) {
    Fail(res, status, error);
    return;
  }
  const ChangeResult result =
      feed.ChangeBy(ViewerOf(req), [&] { return camera.Write(name, text); });
  if (!result.ok()) {
    Fail(res, result.status, result.error);
    return;
  }
  // Answers with the property as read back, so the viewer sees the value the camera holds.
  Property(name, res);
}

void LiveApi::Frame(const httplib::Request& req, httplib::Response& res) {
  uint64_t after = 0;
  // An "after" parameter makes the request a long poll for a frame newer than that serial.
  const bool waitForNewer = req.has_param("after");
  if (waitForNewer && !UnsignedParam(req, res, "after", &after)) return;
  ViewRequest request;
  std::string error;
  if (!ParseViewQuery(req, &request, &error)) {
    Fail(res, kBadRequest, error);
    return;
  }
  const LiveFrame frame =
      waitForNewer ? camera.frames().WaitNewer(after, kFrameWait) : NewestFrame();
  // WaitNewer gives back the old frame on timeout or close: with after=41 and no newer frame in 2
  // s, serial is still 41 and the viewer gets 204.
  if (waitForNewer && frame.serial <= after) {
    res.status = kNoContent;  // nothing newer yet: ask again
    return;
  }
  if (!frame.valid()) {
    Fail(res, kUnavailable, kNoFrame);
    return;
  }
  std::shared_ptr<const FrameView> view;
  // For a long poll the cache is asked first for a view already made for this serial and request;
  // when it has none, For renders and encodes one.
  if (waitForNewer) view = views.Shared(after, frame.serial, request);
  if (view == nullptr) view = views.For(frame, request);
  // An empty JPEG means encoding failed; the view carries the reason.
  if (view->jpeg.empty()) {
    Fail(res, kServerError, "the frame could not be encoded: " + view->error);
    return;
  }
  SetViewHeaders(*view, res);
  res.set_content(view->jpeg, "image/jpeg");
  // Only delivered pictures count towards the viewer rate.
  viewerRate.Tick();
}

void LiveApi::Histogram(httplib::Response& res) {
  // Waits for the first frame like a plain frame request.
  const LiveFrame frame = NewestFrame();
  if (!frame.valid()) {
    Fail(res, kUnavailable, kNoFrame);
    return;
  }
  const std::shared_ptr<const FrameHistogram> histogram = views.HistogramOf(frame);
  json channels = json::array();
  for (const ChannelStats& channel : histogram->channels) {
    channels.push_back({{"name", channel.name},
                        {"bins", channel.bins},
                        {"min", channel.minimum},
                        {"max", channel.maximum},
                        {"mean", channel.mean},
                        {"saturated", channel.saturated}});
  }
  SendJson(res, {{"serial", frame.serial},
                 {"width", frame.image->width},
                 {"height", frame.image->height},
                 {"bitDepth", histogram->bitDepth},
                 {"channels", channels}});
}

void LiveApi::Pixel(const httplib::Request& req, httplib::Response& res) {
  uint64_t x = 0;
  uint64_t y = 0;
  if (!UnsignedParam(req, res, "x", &x) || !UnsignedParam(req, res, "y", &y)) return;
  // Latest, not NewestFrame: a pixel probe before the first frame gets 503 at once.
  const LiveFrame frame = camera.frames().Latest();
  if (!frame.valid()) {
    Fail(res, kUnavailable, kNoFrame);
    return;
  }
  const ImageFrame& image = *frame.image;
  // Coordinates above UINT_MAX skip PixelAt, so the cast cannot truncate 4294967296 to 0; an empty
  // result is answered as outside the frame.
  const std::vector<unsigned> values =
      x > ~0u || y > ~0u ? std::vector<unsigned>()
                         : PixelAt(image, static_cast<unsigned>(x), static_cast<unsigned>(y));
  if (values.empty()) {
    Fail(res, kBadRequest,
         (boost::format("pixel (%u, %u) is outside the %u x %u frame") % x % y % image.width %
          image.height)
             .str());
    return;
  }
  SendJson(res, {{"x", x}, {"y", y}, {"serial", frame.serial}, {"values", values}});
}

void LiveApi::GetRegion(httplib::Response& res) {
  SendJson(res, RegionJson(camera.CurrentRegion()));
}

void LiveApi::PutRegion(const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!ParseBody(req, res, &body)) return;
  Region region;
  // All four fields must be present, unsigned and within 32 bits.
  if (!body.is_object() || !UnsignedField(body, "x", &region.x) ||
      !UnsignedField(body, "y", &region.y) || !UnsignedField(body, "width", &region.width) ||
      !UnsignedField(body, "height", &region.height)) {
    Fail(res, kBadRequest, "the region needs unsigned numbers x, y, width and height");
    return;
  }
  const ChangeResult result =
      feed.ChangeBy(ViewerOf(req), [&] { return camera.SetRegion(region); });
  if (!result.ok()) {
    Fail(res, result.status, result.error);
    return;
  }
  // The asked region goes along so the note can name what the camera changed.
  SendRegionChange(req, res, region);
}

void LiveApi::DeleteRegion(const httplib::Request& req, httplib::Response& res) {
  const ChangeResult result = feed.ChangeBy(ViewerOf(req), [&] { return camera.ClearRegion(); });
  if (!result.ok()) {
    Fail(res, result.status, result.error);
    return;
  }
  SendRegionChange(req, res, Region{});
}

// The applied region and "note": what the camera changed of the asked one,
// in the words every host tool uses ("" when nothing).
void LiveApi::SendRegionChange(const httplib::Request& req, httplib::Response& res,
                               const Region& asked) {
  // Read back after the change, so the reply and the event streams carry what the camera applied.
  const Region applied = camera.CurrentRegion();
  feed.PublishRegion(applied, ViewerOf(req));
  json body = RegionJson(applied);
  body["note"] = RegionNote(asked, applied);
  SendJson(res, body);
}

void LiveApi::Snap(const httplib::Request& req, httplib::Response& res) {
  // OME-TIFF unless the viewer asks for plain TIFF.
  const std::string format = req.has_param("format") ? req.get_param_value("format") : "ome";
  if (format != "ome" && format != "tiff") {
    Fail(res, kBadRequest, "\"format\" must be ome or tiff");
    return;
  }
  const LiveFrame frame = NewestFrame();
  if (!frame.valid()) {
    Fail(res, kUnavailable, kNoFrame);
    return;
  }
  // The page's description, serialised with Dump and placed by StampedPage.
  const json description = {{"Camera", camera.deviceName()},
                            {"Frame", frame.serial},
                            {"BitDepth", frame.bitDepth},
                            {"Width", frame.image->width},
                            {"Height", frame.image->height}};
  TiffWriterOptions tiffOptions;
  tiffOptions.format = format == "ome" ? TiffFormat::Ome : TiffFormat::Plain;
  const AcquisitionInfo acquisition = Acquisition(frame);
  // A snap is an acquisition of one frame: frame 0, at its start.
  FrameStamp stamp;
  stamp.elapsedSeconds = 0.0;
  stamp.exposureMs = frame.exposureMs;
  stamp.startTime = acquisition.acquired;
  const ImageFrame& image = *frame.image;
  const ImageView view{image.pixels.data(), image.width, image.height, image.bytesPerPixel};
  // Fills the stamp from the pixels themselves.
  ReadCameraFacts(view, &stamp);
  // Binning and region offset come from the facts recorded with the frame, so a change made after
  // it arrived does not mislabel it.
  stamp.geometry = GeometryOf(view, frame.binning, frame.regionX, frame.regionY);
  std::string bytes;
  std::string error;
  if (!TiffBytes(frame, tiffOptions, acquisition, StampedPage(Dump(description), stamp), &bytes,
                 &error)) {
    Fail(res, kServerError, error);
    return;
  }
  // Serial 17 as OME gives "snap-17.ome.tif"; with several cameras the camera's name goes into it.
  res.set_header("Content-Disposition",
                 "attachment; filename=\"" +
                     CameraOwnName((boost::format("snap-%u.%s") % frame.serial %
                                    (format == "ome" ? "ome.tif" : "tiff"))
                                       .str()) +
                     "\"");
  res.set_header("Cache-Control", "no-store");
  res.set_content(bytes, "image/tiff");
}

AcquisitionInfo LiveApi::Acquisition(const LiveFrame& frame) {
  AcquisitionInfo info = camera.DescribeAcquisition("mmgr-host live");
  info.significantBits = frame.bitDepth;  // of the frame written, not of the next one
  return info;
}

void LiveApi::Record(const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!ParseBody(req, res, &body)) return;
  // A non-object body is taken as having no "frames".
  const auto frames = body.is_object() ? body.find("frames") : body.end();
  // 0, negatives, fractions and counts above 100000 are refused.
  if (frames == body.end() || !frames->is_number_unsigned() || frames->get<uint64_t>() < 1 ||
      frames->get<uint64_t>() > kMaxRecordFrames) {
    Fail(res, kBadRequest,
         (boost::format("\"frames\" must be a number from 1 to %u") % kMaxRecordFrames).str());
    return;
  }
  // Only the server-made name gets the camera's name; a name the viewer gives is used as it is,
  // with a TIFF suffix added when it has none.
  std::string name = CameraOwnName(TimestampedName());
  if (body.contains("name")) {
    if (!body["name"].is_string() || !AcceptableFileName(body["name"].get<std::string>())) {
      Fail(res, kBadRequest,
           "\"name\" must be a file name of letters, digits, '.', '_' and '-' (no directory)");
      return;
    }
    name = WithTiffSuffix(body["name"].get<std::string>());
  }
  const std::string path = options.recordDir + "/" + name;
  // A running recording is refused with 409 before the file is looked at.
  if (camera.recorder().Progress().active) {
    Fail(res, kConflict, "a recording is running already");
    return;
  }
  // An existing file is never overwritten.
  if (FileExists(path)) {
    Fail(res, kConflict, "the file exists already: " + name);
    return;
  }
  const LiveFrame frame = camera.frames().Latest();
  // Size of the newest frame, 0 before the first one; a 2048 x 2048 frame at 2 bytes a pixel
  // (8,388,608 bytes) and 1000 frames give about 8.4e9 expected bytes, computed in double.
  const double frameBytes = frame.valid() ? static_cast<double>(frame.image->pixels.size()) : 0.0;
  TiffWriterOptions writerOptions;
  writerOptions.format = IsOmeName(name) ? TiffFormat::Ome : TiffFormat::Plain;
  writerOptions.expectedBytes = frameBytes * static_cast<double>(frames->get<uint64_t>());
  std::string error;
  if (!camera.recorder().Begin(path, frames->get<uint64_t>(), writerOptions, Acquisition(frame),
                               &error)) {
    // When a recording is active after the failure, Begin lost the race to another one and the
    // answer is 409; otherwise 500.
    Fail(res, camera.recorder().Progress().active ? kConflict : kServerError, error);
    return;
  }
  // 202: the recording goes on after the reply, and its progress shows in Status.
  SendJson(res, {{"file", path}, {"frames", frames->get<uint64_t>()}}, kAccepted);
}

void LiveApi::Status(httplib::Response& res) {
  SendJson(res, {{"device", camera.deviceName()},
                 {"running", camera.SequenceRunning()},
                 {"frame", FrameJson(camera.frames().Latest())},
                 {"cameraFps", camera.cameraRate().Rate()},
                 {"viewerFps", viewerRate.Rate()},
                 {"encodedFrames", views.encoded()},
                 {"dropped", camera.core().images().Stats().dropped},
                 {"region", RegionJson(camera.CurrentRegion())},
                 {"recording", RecordingJson(camera.recorder().Progress())}});
}

void LiveApi::Events(httplib::Response& res) {
  // The position is held through a shared pointer so every call of the stream's callback continues
  // after the last event sent.
  auto next = std::make_shared<uint64_t>(feed.changes().NextIndex());
  // ServeEventStream gets the counter of open streams and the stop flag; each callback call waits
  // for events since *next, moves *next past the last one and gives back their blocks, empty when
  // none came.
  ServeEventStream(res, openEventStreams, stopping, [this, next] {
    std::string out;
    for (const HostEvent& event : feed.changes().WaitSince(*next, kEventWait)) {
      *next = event.index + 1;
      out += EventBlock(event, event.value);
    }
    return out;
  });
}

}  // namespace qv::host::live
