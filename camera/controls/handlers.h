// The property handlers of every family, as the catalogue's rows name them,
// and the helpers one family lends another. A handler has the Control shape
// (control_action.h): Refresh stores the property's reading (reading.h),
// Apply writes the property's new value to the SDK; it answers a device code
// and may assume the SDK camera is open (the catalogue's gate).
//
// Thread safety: none of their own; a handler runs on the thread that
// refreshes or writes its property and touches the SDK camera, which guards
// itself, and the device through its Context.
#pragma once

#include <string>

#include "camera/controls/context.h"
#include "framework/property.h"

namespace qv::controls {

// Geometry and format (geometry.cc)
int OnBinning(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnResolution(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnRotate(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnPixelType(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnGainMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFactorySettings(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);

// Exposure and gain (exposure_gain.cc)
int OnExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnRealExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFrameRate(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnBandwidth(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnSpeed(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposureTarget(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposureMaxTime(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposureMaxGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposurePeakMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoExposurePercent(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnConversionGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);

// Colour and image processing (colour.cc)
int OnAutoWhiteBalance(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAutoWhiteBalanceInterval(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnWhiteBalanceRGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnWhiteBalanceGGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnWhiteBalanceBGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnSharpening(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnToneMapping(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);

// Sensor, thermal and power (sensor_thermal.cc)
int OnTemperature(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnTec(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnTecTarget(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnTecPower(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFan(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnHeat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnPowerFrequency(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnAntiBlooming(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnVoltageBias(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnBinningSkipMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnBinningMethod(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnPixelSize(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFrameStat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnSnapStat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);

// I/O and trigger (io_trigger.cc)
int OnTriggerSource(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnLineSelect(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnGpioMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnCounterReset(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);

// Corrections and HDR (correction_hdr.cc)
int OnFfcEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnDfcEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFpncEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFfcStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnDfcStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFpncStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFfcInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnDfcInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnFpncInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnDynamicDefectHot(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnDynamicDefectDead(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnHdrB(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
int OnHdrK(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind);
// ---- helpers one family lends another ------------------------------------------

// The name of the SDK's current pixel format (geometry.cc); the table's first
// for a value outside the table.
std::string CurrentPixelTypeName(Context& camera);
// Reloads lists.pixelTypeValues from the SDK's pixel formats (geometry.cc).
void LoadPixelTypeList(Context& camera);
// New "FrameRate" and "Exposure" limits, the exposure re-announced
// (exposure_gain.cc): after any change that moves what the sensor can do.
void RefreshExposureLimits(Context& camera);
// Position of "IO:Line Select"'s text in lists.lineValues, or -1
// (io_trigger.cc).
int SelectedLineIndex(Context& camera);

}  // namespace qv::controls
