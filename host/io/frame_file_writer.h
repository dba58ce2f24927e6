// What the recording commands need of an output file, whatever its format:
// frames go in one at a time, in order, and Close() finishes the file. The
// TIFF writer (tiff_writer.h) and the OME-Zarr writer (zarr_writer.h)
// implement it; frame_file.h chooses one by the file name.
//
// Contract shared by every implementation: WritePage and Close return false
// with a one-line message naming the file and the cause. A failed WritePage
// leaves the frames before it readable. pages() counts the frames written.
// Thread-safety: none; one writer per thread.
#pragma once

#include <functional>
#include <string>

#include "host/io/image_view.h"

namespace qv::host {

struct AcquisitionInfo;
struct PageInfo;

// Sees a page's rows a band at a time, in the camera's order, just before the
// band is written. A caller that reads every pixel anyway (statistics) does
// it here, while the band is in the cache, instead of in a pass of its own.
// The bands cover the page once, top to bottom.
using BandObserver = std::function<void(const ImageView& rows)>;

class FrameFileWriter {
 public:
  virtual ~FrameFileWriter() = default;

  // Before the first page: what the file says about the whole acquisition.
  virtual void SetAcquisition(AcquisitionInfo info) = 0;
  virtual bool WritePage(const ImageView& image, const PageInfo& page, std::string* error,
                         const BandObserver& observer = nullptr) = 0;
  virtual bool Close(std::string* error) = 0;

  virtual unsigned pages() const = 0;
  virtual const std::string& path() const = 0;
};

}  // namespace qv::host
