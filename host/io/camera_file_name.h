// The file of one camera when a sequence records several: --out NAME.EXT
// becomes NAME-<camera>.EXT, the camera's device name with every character
// other than letters, digits, '-', '_' and '.' turned into '_' ("run.ome.tif"
// and camera "Quorvex M5 Cool" give "run-Quorvex_M5_Cool.ome.tif"). The
// extension kept is the one that chooses the format (.tif, .tiff, .ome.tif,
// .ome.tiff, .ome.zarr).
// Thread-safety: pure function.
#pragma once

#include <string>

namespace qv::host {

std::string CameraFileName(const std::string& out, const std::string& camera);

}  // namespace qv::host
