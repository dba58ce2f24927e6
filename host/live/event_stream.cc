/*
 * Serves a server-sent event stream through httplib's chunked content provider, limited by a
 * shared counter of open streams, and formats the event blocks it sends.
 */
#include "host/live/event_stream.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace qv::host::live {
namespace {

constexpr int kUnavailable = 503;

}  // namespace

std::string EventBlock(const HostEvent& event, const std::string& data) {
  return (event.name.empty() ? "event: region\ndata: " : "event: property\ndata: ") + data + "\n\n";
}

void ServeEventStream(httplib::Response& res, std::atomic<int>& open,
                      const std::atomic<bool>& stopping, std::function<std::string()> wait) {
  // The slot is taken before the check, so with 15 streams open, two concurrent requests see 15
  // and 16 and only one passes; the one that overshoots gives its slot back.
  if (open.fetch_add(1) >= kMaxEventStreams) {
    open.fetch_sub(1);
    const nlohmann::json refusal = {{"error", "too many event streams are open (" +
                                                  std::to_string(kMaxEventStreams) +
                                                  "); close a viewer and try again"}};
    res.status = kUnavailable;
    res.set_header("Cache-Control", "no-store");
    res.set_content(refusal.dump(), "application/json");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  // The provider and the releaser capture `stopping` and `open` by reference, so both must outlive
  // every stream.
  res.set_chunked_content_provider(
      "text/event-stream",
      [&stopping, wait = std::move(wait)](size_t offset, httplib::DataSink& sink) {
        if (stopping) {
          sink.done();
          return true;
        }
        if (offset == 0) {  // the viewer knows at once that it is connected
          static constexpr char kHello[] = ": connected\n\n";
          return sink.write(kHello, sizeof kHello - 1);
        }
        std::string out = wait();
        if (out.empty()) out = ": keep-alive\n\n";  // also finds a viewer that left
        // A false return from write, as when the viewer has left, ends the stream, and the
        // releaser below frees its slot.
        return sink.write(out.data(), out.size());
      },
      [&open](bool) { open.fetch_sub(1); });
}

}  // namespace qv::host::live
