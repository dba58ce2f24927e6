/*
 * Builds an OME-Zarr collection store. Create clears the path and writes the root group, plus a
 * series group naming images 0 to images-1. ImagePath gives each image's directory, for another
 * writer to fill. Finish lists only the images whose .zgroup exists in the series attributes, or
 * removes the whole store when none does.
 */
#include "host/io/zarr_collection.h"

#include <boost/format.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "host/io/atomic_file.h"
#include "host/io/ome_ngff.h"
#include "host/io/zarr_writer.h"

namespace qv::host {
namespace {

namespace fs = std::filesystem;

bool WriteDocument(const fs::path& path, const nlohmann::json& document, std::string* cause) {
  const std::string text = MetadataText(document);
  return WriteFileAtomically(path.string(), text.data(), text.size(), cause);
}

// A group: its directory, .zgroup and .zattrs.
bool WriteGroup(const fs::path& directory, const nlohmann::json& attributes, std::string* cause) {
  std::error_code failed;
  // Missing parents are created and an existing directory is not an error; only the error_code
  // reports a failure.
  fs::create_directories(directory, failed);
  if (failed) {
    *cause = failed.message();
    return false;
  }
  // The .zattrs is written only once .zgroup succeeds, and cause keeps the message of whichever
  // write failed.
  return WriteDocument(directory / ".zgroup", GroupMetadata(), cause) &&
         WriteDocument(directory / ".zattrs", attributes, cause);
}

std::vector<std::string> ImageNames(size_t count) {
  std::vector<std::string> names;
  for (size_t k = 0; k < count; ++k) names.push_back(std::to_string(k));
  return names;
}

}  // namespace

std::unique_ptr<ZarrCollection> ZarrCollection::Create(const std::string& path, size_t images,
                                                       std::string* error) {
  std::string cause;
  // The steps run in order and stop at the first failure, whose message is left in cause for the
  // error text.
  const bool ok = ClearTheWayForZarrStore(path, &cause) &&
                  WriteGroup(path, CollectionAttributes(), &cause) &&
                  WriteGroup(fs::path(path) / kSeriesGroup,
                             SeriesAttributes(ImageNames(images)), &cause);
  if (!ok) {
    *error = (boost::format("cannot create the OME-Zarr store %s: %s") % path % cause).str();
    return nullptr;
  }
  return std::unique_ptr<ZarrCollection>(new ZarrCollection(path, images));
}

std::string ZarrCollection::ImagePath(size_t index) const {
  return (fs::path(storePath) / std::to_string(index)).string();
}

bool ZarrCollection::Finish(std::string* error) {
  std::vector<std::string> present;
  std::error_code failed;
  // The error_code form of exists answers false on error, so an image it cannot check is left out
  // as absent.
  for (const std::string& name : ImageNames(count)) {
    if (fs::exists(fs::path(storePath) / name / ".zgroup", failed)) present.push_back(name);
  }
  std::string cause;
  // With no image written, the store is removed instead of being left as an empty collection.
  if (present.empty()) {
    fs::remove_all(storePath, failed);
    if (!failed) return true;
    cause = failed.message();
  } else if (WriteDocument(fs::path(storePath) / kSeriesGroup / ".zattrs",
                           SeriesAttributes(present), &cause)) {
    return true;
  }
  *error = (boost::format("cannot finish the OME-Zarr store %s: %s") % storePath % cause).str();
  return false;
}

}  // namespace qv::host
