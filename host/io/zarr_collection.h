// One OME-Zarr store holding several images, one per camera of a run
// (`mmgr-host sequence --device A --device B --one-dataset --out
// NAME.ome.zarr`), laid out as ome_ngff.h describes: image K is an ordinary
// image store in the group "K", written by a ZarrWriter of its own.
//
// The store is created with its root group and the series list of every
// image planned, before any frame, so a run killed mid-way leaves a store a
// reader opens (each image readable as zarr_writer.h says). Finish() lists
// only the images that hold frames (an image without a frame has no array
// and its group is removed, as a frameless file is) and removes the store
// when none does.
//
// Errors: Create and Finish return null/false with a one-line message naming
// the store and the system's cause.
// Thread-safety: none; the thread that opens and closes the run's files.
#pragma once

#include <memory>
#include <string>

namespace qv::host {

class ZarrCollection {
 public:
  // Creates NAME.ome.zarr for `images` images. An existing OME-Zarr store of
  // that name is replaced (the caller has checked that it may be); anything
  // else of that name is refused.
  static std::unique_ptr<ZarrCollection> Create(const std::string& path, size_t images,
                                                std::string* error);

  // Where image `index` goes (a path for ZarrWriter::Create).
  std::string ImagePath(size_t index) const;

  // Rewrites the series list with the images that hold frames (their
  // writers closed before); false with an error when that failed.
  bool Finish(std::string* error);

  const std::string& path() const { return storePath; }

 private:
  ZarrCollection(std::string path, size_t images) : storePath(std::move(path)), count(images) {}

  std::string storePath;
  size_t count;
};

}  // namespace qv::host
