// What an OME-TIFF file says of a camera at the start of an acquisition,
// read from the camera itself: every property as it is now, the size of an
// image pixel on the sensor (ImagePixelSizeUm), the significant bits, the first channel's name ("Grey"
// or "RGB" when the camera names none) and the time (UTC). mmgr-host and the
// Python module write the same description.
//
// Thread-safety: the caller's thread must be the one allowed to drive the
// camera.
#pragma once

#include <string>

#include "host/io/tiff_writer.h"
#include "interface/mm_device.h"

namespace qv::host {

// The distance between two image pixels, in micrometres: the sensor's pixel
// size at the current resolution ("PixelSize(um)", which binning leaves
// alone) times the bin factor, since one binned pixel covers that many
// sensor pixels in each direction.
double ImagePixelSizeUm(double sensorPixelUm, int binFactor);

// The camera's image pixel size now, as above; 0 when it does not say.
double ImagePixelSizeUm(MM::Camera& camera);

AcquisitionInfo DescribeCamera(MM::Camera& camera, const std::string& name,
                               const std::string& creator);

// The text a captured single image carries, since the module delivers none
// with it: a one-line JSON object of the camera's name, exposure, binning and
// the image's bit depth and size, read from the camera after the capture
// ({"Binning":1,"BitDepth":8,"Camera":"...","Exposure-ms":10.0,"Height":...,"Width":...}).
std::string CaptureText(MM::Camera& camera, const std::string& name);

// The current time as ISO 8601 UTC ("2026-12-12T23:59:59Z").
std::string UtcNow();

}  // namespace qv::host
