// Whether a recording may go to a path, asked before anything is started, so
// a bad name, a directory without permission or an existing recording is
// said in one line while the camera is still idle, and nothing the user
// already has is overwritten unless asked for.
//
// Contract: CheckOutputPath answers true when the path's directory exists
// and may be written, and the path names nothing yet (or `overwrite` is set
// and it names a file, or an OME-Zarr store for a NAME.ome.zarr path).
// Otherwise false with a one-line message naming the path and the cause; an
// existing one's message ends with `overwriteHint`, how the caller's user
// replaces it ("--force replaces it").
// The answer holds for the moment of the call: a file created by someone
// else afterwards is not seen.
// Thread-safety: a pure function of the file system.
#pragma once

#include <string>

namespace qv::host {

bool CheckOutputPath(const std::string& path, bool overwrite, const std::string& overwriteHint,
                     std::string* error);

}  // namespace qv::host
