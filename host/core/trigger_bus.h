// The shared trigger line of a rig: one pulse generator whose pulses reach
// every camera on it. Only the simulated SDK has one (its trigger bus); a
// host reaches it when the SDK library the module loaded offers it, bound by
// name from that already-loaded library, so a real SDK without it is simply
// told apart.
//
// Contract: Bind() answers null with a one-line error when the module's SDK
// library is not loaded or has no trigger bus. Start begins the pulses now,
// pulse 1 at once; Stop ends them (also on destruction).
// Thread-safety: the bus itself is thread-safe; a TriggerBus is used from
// one thread.
#pragma once

#include <memory>
#include <string>

namespace qv::host {

class TriggerBus {
 public:
  // `adapterDir`: where the module (and, beside it, its SDK) was loaded from.
  static std::unique_ptr<TriggerBus> Bind(const std::string& adapterDir, std::string* error);
  ~TriggerBus();
  TriggerBus(const TriggerBus&) = delete;
  TriggerBus& operator=(const TriggerBus&) = delete;

  // `rateHz` pulses per second on input line 0 until stopped; false when refused.
  bool Start(double rateHz);
  void Stop();

 private:
  using BusFunction = int (*)(double rateHz, unsigned line, unsigned count);
  TriggerBus(void* library, BusFunction function) : handle(library), bus(function) {}
  void* handle;
  BusFunction bus;
  bool running = false;
};

}  // namespace qv::host
