// The thermal model of a SimCamera: the sensor approaches ambient, its own
// heat (less with the fan) or the cooler's target, advanced lazily on every
// read; the fan, the cooler's target and power, and the temperature the
// picture is made at.
#include <algorithm>
#include <cmath>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;

// The noise cache follows the sensor temperature in these steps (the dark
// current changes by 6 % per step), and at most once per interval: each step
// rebuilds the cached picture (about 50 ms for a 5-megapixel frame), and a
// cooler pulling a sensor down from ambient crosses several steps a second,
// which cost a free-running camera 40 % of its frames while it settled. A
// settled sensor never rebuilds it; an exposure longer than the interval
// follows every step.
constexpr double kTemperatureStepC = 0.5;
constexpr auto kPictureTemperatureInterval = std::chrono::seconds(2);

bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

}  // namespace

void SimCamera::UpdateThermalLocked() {
  const Clock::time_point now = Clock::now();
  const double dt = std::chrono::duration<double>(now - thermalTime).count();
  thermalTime = now;
  double target = 250.0;  // ambient, tenths
  if (modelInfo->has(SdkCapability::Cooler) && settings.options[opt::Tec] != 0)
    target = settings.tecTarget;
  else if (!modelInfo->has(SdkCapability::Cooler))
    target = 350.0 - 40.0 * settings.fan;  // sensor self-heating
  // First-order approach with a 10 s time constant.
  temperature += (target - temperature) * (1.0 - std::exp(-dt / 10.0));
}

void SimCamera::SetTemperature(int tenths) {
  qv::MutexLock lock(mu);
  UpdateThermalLocked();
  temperature = tenths;
  pictureTemperatureStale = true;
}

int32_t SimCamera::GetTemperature(short* tenths) {
  QV_ENTER(Call("GetTemperature"), "GetTemperature", "");
  if (!modelInfo->hasTemperature()) return Status::NotImplemented;
  if (tenths == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  UpdateThermalLocked();
  *tenths = static_cast<short>(std::lround(temperature));
  return Status::Ok;
}

int32_t SimCamera::GetFanSpeed(unsigned short* speed) {
  QV_ENTER(Call("GetFanSpeed"), "GetFanSpeed", "");
  if (!modelInfo->has(SdkCapability::Fan)) return Status::NotImplemented;
  if (speed == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *speed = settings.fan;
  return Status::Ok;
}

int32_t SimCamera::SetFanSpeed(unsigned short speed) {
  QV_ENTER(Call("SetFanSpeed", speed), "SetFanSpeed", "");
  if (!modelInfo->has(SdkCapability::Fan)) return Status::NotImplemented;
  if (speed > modelInfo->record.maxFanSpeed) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  UpdateThermalLocked();
  settings.fan = speed;
  // Without its fan the cooler cannot shed heat: the camera switches it off.
  if (speed == 0 && settings.options.count(opt::Tec)) settings.options[opt::Tec] = 0;
  return Status::Ok;
}

int32_t SimCamera::GetTecTarget(int* tenths) {
  QV_ENTER(Call("GetTecTarget"), "GetTecTarget", "");
  if (!modelInfo->has(SdkCapability::Cooler)) return Status::NotImplemented;
  if (tenths == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *tenths = settings.tecTarget;
  return Status::Ok;
}

int32_t SimCamera::SetTecTarget(int tenths) {
  QV_ENTER(Call("SetTecTarget", tenths), "SetTecTarget", "");
  if (!modelInfo->has(SdkCapability::Cooler)) return Status::NotImplemented;
  if (!InRange(tenths, -500, 400)) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  UpdateThermalLocked();
  settings.tecTarget = tenths;
  return Status::Ok;
}

// Holding a temperature costs power in proportion to the distance below
// ambient; pulling down toward the target costs extra while far from it.
int SimCamera::TecPowerLocked() {
  const double hold = 1000.0 * std::max(0.0, std::min(1.0, (250.0 - settings.tecTarget) / 750.0));
  const double pull = 300.0 * std::min(1.0, std::fabs(temperature - settings.tecTarget) / 100.0);
  return static_cast<int>(std::min(1000.0, hold + pull));
}

double SimCamera::PictureTemperatureLocked() {
  const double stepped = std::round(temperature / 10.0 / kTemperatureStepC) * kTemperatureStepC;
  const Clock::time_point now = Clock::now();
  if (pictureTemperatureStale || (stepped != pictureTemperatureC &&
                                  now - pictureTemperatureAt >= kPictureTemperatureInterval)) {
    pictureTemperatureC = stepped;
    pictureTemperatureAt = now;
    pictureTemperatureStale = false;
  }
  return pictureTemperatureC;
}

}  // namespace qv::sim
