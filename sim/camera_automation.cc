// What a SimCamera adjusts by itself while it streams: auto exposure (a step
// per frame) and white balance (once, or at an interval).
#include <algorithm>
#include <cmath>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;
namespace event = sdk::Event;

template <typename T>
T Clamp(T v, T lo, T hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

// Moves exposure and gain halfway (in log scale) toward the level that puts
// the mean at the target, within the limits and by the auto-exposure policy.
void SimCamera::AutoExposureStepLocked(std::vector<unsigned>* events) {
  const bool adds = (settings.options[opt::Binning] & sdk::Binning::AverageBit) == 0;
  const double signal =
      SignalScale(settings.exposureUs, settings.gain, BinFactorLocked(), adds) / 65536.0;
  const double measured = 255.0 * std::min(1.0, signal * sceneMean);
  const double target = settings.aeTarget;
  if (std::fabs(measured - target) < 2.0) return;
  double ratio = std::sqrt(std::max(target, 1.0) / std::max(measured, 1.0));
  const double expMin = modelInfo->exposureMinUs;
  const double expMax = std::min<double>(modelInfo->exposureMaxUs, settings.aeMaxTime * 1000.0);
  const double gainMin = modelInfo->gainMin;
  const double gainMax = std::min<double>(modelInfo->gainMax, settings.aeMaxGain);
  double exposure = settings.exposureUs, gain = settings.gain;
  const int policy = settings.options[opt::AutoExposurePolicy];
  auto moveExposure = [&](double r) {
    const double next = Clamp(exposure * r, expMin, std::max(expMin, expMax));
    const double left = r * exposure / next;
    exposure = next;
    return left;
  };
  auto moveGain = [&](double r) {
    const double next = Clamp(gain * r, gainMin, std::max(gainMin, gainMax));
    const double left = r * gain / next;
    gain = next;
    return left;
  };
  if (policy == sdk::ExposurePolicy::ExposureOnly) {
    moveExposure(ratio);
  } else if (policy == sdk::ExposurePolicy::GainOnly) {
    moveGain(ratio);
  } else {
    // Preferred quantity takes an increase first and gives back a decrease last.
    const bool exposureFirst = (policy == sdk::ExposurePolicy::ExposurePreferred) == (ratio > 1.0);
    if (exposureFirst)
      moveGain(moveExposure(ratio));
    else
      moveExposure(moveGain(ratio));
  }
  const unsigned newExposure = static_cast<unsigned>(exposure);
  const unsigned short newGain = static_cast<unsigned short>(gain);
  if (newExposure == settings.exposureUs && newGain == settings.gain) return;
  settings.exposureUs = newExposure;
  settings.gain = newGain;
  events->push_back(event::Exposure);
}

std::array<int, 3> SimCamera::AutoWhiteBalanceGains() const {
  // The simulated scene is lit a little warm; neutral needs less red, more blue.
  return {{-18, 0, 27}};
}

void SimCamera::WhiteBalanceStepLocked(Clock::time_point now, std::vector<unsigned>* events) {
  const int interval = settings.options.count(opt::WhiteBalanceInterval)
                           ? settings.options[opt::WhiteBalanceInterval]
                           : 0;
  if (interval == 0 || now < nextWbDue) return;
  nextWbDue = now + std::chrono::milliseconds(interval);
  const std::array<int, 3> gains = AutoWhiteBalanceGains();
  if (gains == settings.wbGain) return;
  settings.wbGain = gains;
  events->push_back(event::WhiteBalance);
}

int32_t SimCamera::WhiteBalanceOnce(void* completionCallback, void* completionContext) {
  (void)
      completionCallback;  // a completion callback is not simulated; Event::WhiteBalance reports the new gains
  (void)completionContext;
  QV_ENTER(Call("WhiteBalanceOnce"), "WhiteBalanceOnce", "");
  if (modelInfo->mono()) return Status::NotImplemented;
  qv::MutexLock lock(mu);
  if (streaming) {
    wbOncePending = true;  // measured on the next frame
  } else {
    settings.wbGain = AutoWhiteBalanceGains();
  }
  return Status::Ok;
}

}  // namespace qv::sim
