/*
 * Runs one worker thread that waits on `wake` until Post has set the exposure or white-balance
 * flag. The worker takes both flags under the mutex, clears them, and then calls the handler
 * outside the lock. Start first calls Stop and then raises `generation`, so any worker that sees a
 * generation other than its own returns. Stop clears the flags, wakes the worker and joins it.
 */
#include "camera/event_dispatcher.h"

#include <utility>

#include "interface/sdk_camera.h"

namespace qv {

EventDispatcher::~EventDispatcher() { Stop(); }

void EventDispatcher::Start(Handler handler) {
  Stop();
  unsigned mine = 0;
  {
    MutexLock hold(mutex);
    running = true;
    exposurePending = whiteBalancePending = false;
    // The worker keeps this number. A later Start raises it, so an old worker exits even though
    // `running` is true again.
    mine = ++generation;
  }
  worker.Start([this, mine, handler = std::move(handler)] {
    for (;;) {
      bool exposure = false, whiteBalance = false;
      {
        MutexLock hold(mutex);
        wake.Wait(mutex, [&]() NO_THREAD_SAFETY_ANALYSIS {
          return !running || generation != mine || exposurePending || whiteBalancePending;
        });
        if (!running || generation != mine) return;
        std::swap(exposure, exposurePending);
        std::swap(whiteBalance, whiteBalancePending);
      }
      // Nothing may leave the worker: a throwing host must not end the process.
      try {
        if (exposure) handler(sdk::Event::Exposure);
        if (whiteBalance) handler(sdk::Event::WhiteBalance);
      } catch (...) {
      }
    }
  });
}

void EventDispatcher::Post(unsigned event) {
  {
    MutexLock hold(mutex);
    if (!running) return;
    if (event == sdk::Event::Exposure)
      exposurePending = true;
    else if (event == sdk::Event::WhiteBalance)
      whiteBalancePending = true;
    else
      return;
  }
  wake.NotifyAll();
}

void EventDispatcher::Stop() {
  {
    MutexLock hold(mutex);
    running = false;
    exposurePending = whiteBalancePending = false;
  }
  wake.NotifyAll();
  worker.Join();
}

}  // namespace qv
