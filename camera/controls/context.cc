/*
 * Looks up one entry of the model's resolution table, never reading past its first 16 entries.
 */
#include "camera/controls/context.h"

namespace qv::controls {

bool Context::ResolutionAt(unsigned index, SdkResolution* out) const {
  const SdkModel* model = entry.model;
  if (model == nullptr) return false;
  // A reported count of 20 is capped to 16, so index 16 returns false with out untouched.
  unsigned count = model->resolutionCount < 16 ? model->resolutionCount : 16;
  if (index >= count) return false;
  *out = model->resolutions[index];
  return true;
}

}  // namespace qv::controls
