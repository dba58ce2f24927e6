// What a viewer needs to relate the delivered image to the sensor and to the
// specimen: the applied region (sensor pixels at the current "Resolution",
// before binning, with the flips of the image as delivered), the bin factor,
// the distance between two image pixels in micrometres (the same number an
// OME-TIFF file gets as its physical size: binning included; 0 when the
// camera does not say) and the sensor's size (0 x 0 when unknown).
//
// An image pixel (ix, iy) of a frame of this geometry covers the sensor
// pixels from (region.x + ix * binFactor, region.y + iy * binFactor), binFactor
// of them in each direction.
#pragma once

#include "host/core/region_report.h"

namespace qv::host::live {

struct ImageGeometry {
  Region region;
  unsigned binFactor = 1;
  double pixelSizeUm = 0.0;
  unsigned sensorWidth = 0, sensorHeight = 0;
};

}  // namespace qv::host::live
