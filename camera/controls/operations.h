// What the device's own operations hand to a family: the host camera
// interface's geometry and figures, and the families' part in the device's
// set-up and in the SDK's events. The device checks nothing before calling:
// each answers as the host interface says when no SDK camera is open (35, or
// its neutral value).
//
// Thread safety: as the handlers (handlers.h); the event functions run on the
// device's event dispatcher.
#pragma once

#include <cstdint>
#include <string>

#include "camera/controls/context.h"

namespace qv::controls {

// ---- geometry (geometry.cc) ------------------------------------------------------------

// The SDK's bin factor; 1 without an SDK camera.
int BinFactor(const Context& camera);
// 3 for a factor outside 1 to 8, 30 while a sequence runs and the factor
// changes; the stream restarts with the new factor.
int SetBinFactor(Context& camera, int factor);
// Regions are given in the unflipped image, in pixels of the current
// resolution before binning; see geometry.cc for how they are fitted.
int SetRegion(Context& camera, unsigned x, unsigned y, unsigned width, unsigned height);
// The region the SDK holds, in the image as delivered.
int GetRegion(Context& camera, unsigned& x, unsigned& y, unsigned& width, unsigned& height);
int ClearRegion(Context& camera);
// The SDK's output format to match the current pixel format's depth.
void ApplyOutputFormat(Context& camera);

// ---- figures (sensor_thermal.cc) -------------------------------------------------------

// The sensor's pixel size at the current resolution, in micrometres; 0
// without an SDK camera or a model.
double PixelSizeUm(const Context& camera);
// "%.1f; %u" of frames per second and total, or "%u" of the total while the
// SDK reports no elapsed time ("FrameStat").
std::string FrameStatisticsText(Context& camera);

// ---- trigger (io_trigger.cc) ---------------------------------------------------------

// Position of "IO:Trigger Source"'s text in lists.triggerSourceValues, or -1.
int TriggerSourceIndex(Context& camera);

// ---- the SDK's events, on the device's event dispatcher --------------------------

// Event 1: the exposure or gain changed (exposure_gain.cc).
void OnSdkExposureEvent(Context& camera);
// Event 6: the white-balance gains changed (colour.cc).
void OnSdkWhiteBalanceEvent(Context& camera);

}  // namespace qv::controls
