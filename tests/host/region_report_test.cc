// The words every host tool uses for a region the camera changed or refused.
// The region table of the three tools (region_e2e_test.cc and its twins)
// checks them on the real camera; here are the cases it cannot reach.
#include "host/core/region_report.h"

#include <gtest/gtest.h>

namespace qv::host {
namespace {

TEST(RegionReport, NoteNamesOnlyWhatTheCameraChanged) {
  const struct {
    Region asked, applied;
    const char* note;
  } cases[] = {
      {{10, 20, 64, 64}, {10, 20, 64, 64}, ""},
      // The full frame was asked: whatever the camera reads back is it.
      {{5, 5, 0, 0}, {0, 0, 2448, 2048}, ""},
      {{10, 20, 64, 64}, {10, 20, 64, 32}, "region 10,20,64,64 cut to 64 x 32 by the camera"},
      {{10, 20, 1, 64}, {10, 20, 32, 64}, "region 10,20,1,64 grown to 32 x 64 by the camera"},
      {{11, 20, 64, 64}, {10, 20, 64, 64}, "region 11,20,64,64 moved to 10,20 by the camera"},
      {{0, 0, 1, 99999}, {0, 0, 32, 2048}, "region 0,0,1,99999 resized to 32 x 2048 by the camera"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegionNote(c.asked, c.applied), c.note) << RegionText(c.asked);
  }
}

// The device's text for a refused value names the property it last read
// ("Resolution" here), which has nothing to do with the region.
TEST(RegionReport, RefusalStatesTheRuleForARefusedValueAndTheDeviceTextOtherwise) {
  const Region asked{0, 0, 0, 64};
  EXPECT_EQ(RegionRefusal(asked, 3, "Invalid property value: Resolution", 0, 0),
            "cannot set the region 0,0,0,64 (code 3): a region needs "
            "a width, a height and its origin on the sensor");
  EXPECT_EQ(RegionRefusal(asked, 35, "Unable to communicate with the device.", 2448, 2048),
            "cannot set the region 0,0,0,64: Unable to communicate with the device. (code 35)");
}

}  // namespace
}  // namespace qv::host
