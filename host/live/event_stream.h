// Server-sent event streams of the live view: the stream of one camera
// (GET .../api/events) and the one stream of every camera of the page of all
// cameras (GET /api/cameras/events) are served the same way.
//
// Contract: at most kMaxEventStreams streams of one kind are open at once
// (each holds one of the server's request threads for as long as its viewer
// stays); one more is answered 503 with the reason at once. A stream starts
// with ": connected", then sends what `wait` returns, or ": keep-alive" when
// it returned nothing (which also finds a viewer that left); it ends when
// `stopping` is set (shutdown).
// Thread-safety: each stream runs on its own server thread; `open` and
// `stopping` are shared by every stream of the kind.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "host/core/event_log.h"

namespace httplib {
struct Response;
}  // namespace httplib

namespace qv::host::live {

// Each stream holds a request thread as long as it is open; at most this many
// of a kind are served at once, so the other requests (status, properties,
// frames) always find a thread: sixteen viewers of a camera, each with its
// stream and a waiting frame request, take 32 of the camera's 48 server
// threads (live_server.cc).
constexpr int kMaxEventStreams = 16;
// How long a stream waits for a change before it sends a keep-alive.
constexpr auto kEventWait = std::chrono::milliseconds(1000);

// One block of the stream for an entry of a PropertyFeed's log: "event:
// property" (or "event: region" for a region change), "data:" `data`.
std::string EventBlock(const HostEvent& event, const std::string& data);

// `wait`: blocks for up to about kEventWait and returns the blocks of the
// changes since its last call ("" for none). It runs on the stream's thread.
void ServeEventStream(httplib::Response& res, std::atomic<int>& open,
                      const std::atomic<bool>& stopping, std::function<std::string()> wait);

}  // namespace qv::host::live
