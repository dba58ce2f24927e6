// Hands the SDK's exposure (1) and white-balance (6) events to a thread of
// the module, so that the host is never called on the SDK's own event thread.
//
// Why: the handlers of these events notify the host, and a host may react
// inside the notification (write "Binning", stop a sequence, shut the device
// down). On the SDK's event thread such a reaction would stop the SDK's
// stream from inside the SDK's own callback; here it runs on a thread the
// SDK does not own.
//
// Contract. Post never blocks beyond a short lock and never calls the host;
// it may be called from any thread, also before Start or after Stop (then
// the event is dropped). Events are coalesced: several exposure events that
// arrive while the worker is busy lead to one more run of the handler, which
// re-reads the camera anyway. Within one pass exposure goes before white
// balance. Stop ends the worker after its current pass and waits for it,
// except on the worker itself (see WorkerThread).
//
// Thread safety: the pending events and the run flag are guarded by `mutex`;
// the handler runs without it.
#pragma once

#include <functional>

#include "base/mutex.h"
#include "base/worker_thread.h"

namespace qv {

class EventDispatcher {
 public:
  using Handler = std::function<void(unsigned event)>;

  ~EventDispatcher();

  void Start(Handler handler) EXCLUDES(mutex);
  void Post(unsigned event) EXCLUDES(mutex);
  void Stop() EXCLUDES(mutex);

 private:
  Mutex mutex;
  CondVar wake;
  bool running GUARDED_BY(mutex) = false;
  unsigned generation GUARDED_BY(mutex) = 0;  // tells a stopped worker from its successor
  bool exposurePending GUARDED_BY(mutex) = false;
  bool whiteBalancePending GUARDED_BY(mutex) = false;
  WorkerThread worker;
};

}  // namespace qv
