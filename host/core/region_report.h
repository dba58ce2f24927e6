// A region of interest as the host tools (mmgr-host, the live view, the
// Python package) hand it to the camera, and the words they all use for
// what the camera made of it.
//
// The camera has one rule for a region, and every tool passes a region to it
// unchanged: the camera lowers the origin and the sides to even numbers,
// grows a side below its minimum, cuts a side longer than the sensor to it
// and moves the region onto the sensor; it refuses a region with one side 0
// or with its origin off the sensor. A region is in pixels of the sensor at
// the current "Resolution", before binning, with the flips of the image as
// delivered. Width and height both 0 ask for the full frame.
//
// A tool sets the region, reads back the applied one (GetRegion) and reports
// RegionNote(asked, applied) when it is not empty, or RegionRefusal when the
// camera said no. Pure functions: any thread.
#pragma once

#include <string>

#include "interface/mm_device.h"

namespace qv::host {

struct Region {
  unsigned x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Region& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
  bool operator!=(const Region& other) const { return !(*this == other); }
};

// Width and height 0: the full frame, whatever the origin.
bool AsksForFullFrame(const Region& region);

// "X,Y,WIDTH,HEIGHT", as mmgr-host's --region takes it.
std::string RegionText(const Region& region);

// "" when the camera applied the region as asked, or the full frame was
// asked; else one sentence naming both, e.g.
// "region 2447,2047,1,1 grown to 32 x 32 and moved to 2416,2016 by the camera".
std::string RegionNote(const Region& asked, const Region& applied);

// Why the camera did not take `asked`: its device code and ErrorText; for a
// refused value (3) the rule instead of the text, with the sensor's size
// when it is known (sensorWidth and sensorHeight not 0), e.g. "cannot set
// the region 2448,0,32,32 (code 3): a region needs a width, a height and its
// origin on the 2448 x 2048 sensor".
std::string RegionRefusal(const Region& asked, int code, const std::string& errorText,
                          unsigned sensorWidth, unsigned sensorHeight);

// The sensor size of the camera's current "Resolution" ("2448 x 2048"), the
// size a region lies on; false when the camera does not say.
bool SensorSize(MM::Device& device, unsigned* width, unsigned* height);

}  // namespace qv::host
