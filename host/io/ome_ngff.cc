/*
 * Builds the Zarr v2 and OME-NGFF metadata documents as nlohmann::json values and names chunk
 * keys, without touching any file. ArrayMetadata turns a ZarrArrayLayout into the .zarray
 * document, drawing on Compressor and Shuffles for the encoding. ImageAttributes gathers
 * Multiscales, Omero and the program's own Acquisition block, in which Planes merges each frame's
 * times, text and stamp entries. ChunkRows gives the band height a layout carries, which
 * ArrayMetadata and ChunkKey then rely on, and MetadataText turns any of these documents into the
 * text that goes into a file.
 */
#include "host/io/ome_ngff.h"

#include <algorithm>
#include <cmath>

namespace qv::host {
namespace {

using nlohmann::json;

// Only Lz4 maps to "lz4"; every other value, None included, yields "zstd", so None has to be
// handled before this is called, as Compressor does.
const char* CompressorName(ZarrCompression compression) {
  return compression == ZarrCompression::Lz4 ? "lz4" : "zstd";
}

json Compressor(const ZarrArrayLayout& layout) {
  // Zarr v2 records an uncompressed array's compressor as JSON null, which returning nullptr
  // produces.
  if (layout.compression == ZarrCompression::None) return nullptr;
  // Shuffle 1 (byte shuffle) is chosen only when Shuffles says the samples have more than one
  // byte; blocksize 0 lets Blosc pick its own block size.
  return {{"id", "blosc"},
          {"cname", CompressorName(layout.compression)},
          {"clevel", kBloscLevel},
          {"shuffle", Shuffles(layout) ? 1 : 0},
          {"blocksize", 0}};
}

json Axes(bool pixelSizeKnown) {
  json x = {{"name", "x"}, {"type", "space"}};
  json y = {{"name", "y"}, {"type", "space"}};
  // The unit is set only with a known pixel size, matching the scale of 1 that Multiscales uses
  // otherwise.
  if (pixelSizeKnown) x["unit"] = y["unit"] = "micrometer";
  // The order t, c, y, x is the same as the shape in ArrayMetadata and the scale vector in
  // Multiscales.
  return json::array({{{"name", "t"}, {"type", "time"}, {"unit", "second"}},
                      {{"name", "c"}, {"type", "channel"}},
                      y,
                      x});
}

// Seconds between frames on average; 1 when not known.
double FrameInterval(const std::vector<OmePlane>& planes) {
  // Only the first and last plane's times are used. Example: four planes at 0, 0.1, 0.25 and 0.3 s
  // give (0.3 - 0) / 3 = 0.1 s.
  if (planes.size() < 2) return 1.0;
  const double first = planes.front().deltaTSeconds;
  const double last = planes.back().deltaTSeconds;
  const double interval = (last - first) / static_cast<double>(planes.size() - 1);
  // A NaN at either end makes the interval NaN, and times that do not increase give zero or less;
  // both fall back to 1.
  return std::isfinite(interval) && interval > 0 ? interval : 1.0;
}

json Multiscales(const NgffImage& image) {
  const double pixel = image.acquisition.pixelSizeUm;
  const bool known = std::isfinite(pixel) && pixel > 0;
  const double space = known ? pixel : 1.0;
  // The four scale entries follow the t, c, y, x axis order; the channel scale is always 1.
  json scale = {{"type", "scale"}, {"scale", {FrameInterval(image.planes), 1.0, space, space}}};
  json dataset = {{"path", kFullResolution}, {"coordinateTransformations", {scale}}};
  return json::array({{{"version", kNgffVersion},
                       {"name", image.acquisition.name},
                       {"axes", Axes(known)},
                       {"datasets", {dataset}}}});
}

json Channel(const std::string& label, const std::string& colour, unsigned maximum) {
  return {{"label", label},
          {"color", colour},
          {"active", true},
          {"coefficient", 1.0},
          {"family", "linear"},
          {"inverted", false},
          {"window", {{"min", 0}, {"max", maximum}, {"start", 0}, {"end", maximum}}}};
}

json Omero(const NgffImage& image) {
  // Example: 2-byte samples with 12 significant bits give bits 12 and a display maximum of 4095; a
  // significantBits of 20 is clamped to 16, maximum 65535.
  const unsigned sampleBits = image.componentBytes * 8;
  const unsigned bits = image.acquisition.significantBits != 0
                            ? std::min(image.acquisition.significantBits, sampleBits)
                            : sampleBits;
  const unsigned maximum = (1u << bits) - 1;
  json channels = json::array();
  // Exactly three channels are shown as R, G and B; any other count gets a single grey entry,
  // named after the first channel name when there is one.
  if (image.channels == 3) {
    channels.push_back(Channel("R", "FF0000", maximum));
    channels.push_back(Channel("G", "00FF00", maximum));
    channels.push_back(Channel("B", "0000FF", maximum));
  } else {
    const auto& names = image.acquisition.channelNames;
    channels.push_back(Channel(names.empty() ? "Grey" : names.front(), "FFFFFF", maximum));
  }
  return {
      {"name", image.acquisition.name},
      {"version", kNgffVersion},
      {"channels", channels},
      {"rdefs",
       {{"model", image.channels == 3 ? "color" : "greyscale"}, {"defaultT", 0}, {"defaultZ", 0}}}};
}

// A frame's entries join its plane; the plane's own members stay as they are.
void AddFields(const std::string& fields, json* plane) {
  // With exceptions off, malformed text parses to a discarded value instead of throwing; it and
  // any JSON that is not an object are skipped.
  const json entries = json::parse(fields, nullptr, false);
  if (!entries.is_object()) return;
  for (const auto& [name, value] : entries.items()) {
    // Members the plane already has (TheT, DeltaT, ExposureTime, Text) win over a stamp entry of
    // the same name.
    if (!plane->contains(name)) (*plane)[name] = value;
  }
}

json Planes(const NgffImage& image) {
  json planes = json::array();
  for (size_t t = 0; t < image.planes.size(); ++t) {
    json plane = {{"TheT", t}};
    const OmePlane& known = image.planes[t];
    if (std::isfinite(known.deltaTSeconds)) plane["DeltaT"] = known.deltaTSeconds;
    if (std::isfinite(known.exposureMs)) plane["ExposureTime"] = known.exposureMs;
    // texts and fields may be shorter than planes; later frames simply lack those entries.
    if (t < image.texts.size() && !image.texts[t].empty()) plane["Text"] = image.texts[t];
    if (t < image.fields.size()) AddFields(image.fields[t], &plane);
    planes.push_back(plane);
  }
  return planes;
}

// What OME-NGFF has no place for: kept under the program's own key.
json Acquisition(const NgffImage& image) {
  json properties = json::object();
  // A property name that repeats keeps its last value.
  for (const auto& [name, value] : image.acquisition.properties) properties[name] = value;
  json out = {{"creator", image.acquisition.creator},
              {"frames", image.planes.size()},
              {"DeltaTUnit", "s"},
              {"ExposureTimeUnit", "ms"},
              {"planes", Planes(image)},
              {"properties", properties}};
  if (!image.acquisition.acquired.empty()) out["acquired"] = image.acquisition.acquired;
  if (image.acquisition.significantBits != 0) {
    out["significantBits"] = image.acquisition.significantBits;
  }
  if (std::isfinite(image.acquisition.pixelSizeUm) && image.acquisition.pixelSizeUm > 0) {
    out["physicalSizeUm"] = image.acquisition.pixelSizeUm;
  }
  return out;
}

}  // namespace

unsigned ChunkRows(unsigned width, unsigned height, unsigned channels, unsigned componentBytes,
                   size_t maxChunkBytes) {
  const size_t rowBytes = size_t{width} * channels * componentBytes;
  // A zero width, channel count or component size gives no row size; the whole height (at least 1)
  // becomes one chunk, and the division below is avoided.
  if (rowBytes == 0) return std::max(height, 1u);
  // Example: width 4096, one channel, 2 bytes gives 8192 bytes a row, so 16 MiB holds 2048 rows; a
  // single row larger than the limit still gets one row.
  const size_t rows = std::max<size_t>(maxChunkBytes / rowBytes, 1);
  // The result lies between 1 and the height, so ZarrArrayLayout::bands() never divides by zero.
  return static_cast<unsigned>(std::min<size_t>(rows, std::max(height, 1u)));
}

bool Shuffles(const ZarrArrayLayout& layout) {
  return layout.compression != ZarrCompression::None && layout.componentBytes > 1;
}

json ArrayMetadata(const ZarrArrayLayout& layout) {
  return {{"zarr_format", 2},
          {"shape", {layout.frames, layout.channels, layout.height, layout.width}},
          {"chunks", {1, layout.channels, layout.chunkRows, layout.width}},
          {"dtype", layout.componentBytes == 2 ? "<u2" : "|u1"},
          {"compressor", Compressor(layout)},
          {"fill_value", 0},
          {"order", "C"},
          {"filters", nullptr},
          {"dimension_separator", "/"}};
}

json GroupMetadata() { return {{"zarr_format", 2}}; }

json CollectionAttributes() { return {{"bioformats2raw.layout", 3}}; }

json SeriesAttributes(const std::vector<std::string>& images) { return {{"series", images}}; }

json ImageAttributes(const NgffImage& image) {
  return {{"multiscales", Multiscales(image)},
          {"omero", Omero(image)},
          {"quorvex", Acquisition(image)}};
}

std::string ChunkKey(uint64_t frame, unsigned band) {
  // Example: frame 5, band 2 gives "5/0/2/0"; the zeros are the channel and x chunk indices, as
  // every chunk spans all channels and the full width.
  return std::to_string(frame) + "/0/" + std::to_string(band) + "/0";
}

std::string MetadataText(const json& document) {
  // One-space indentation, non-ASCII kept as is, and a trailing newline to end the file.
  return document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool ZarrCompressionNamed(const std::string& name, ZarrCompression* compression) {
  // On a false return `compression` is left as it was.
  if (name.empty() || name == "zstd") {
    *compression = ZarrCompression::Zstd;
  } else if (name == "lz4") {
    *compression = ZarrCompression::Lz4;
  } else if (name == "none") {
    *compression = ZarrCompression::None;
  } else {
    return false;
  }
  return true;
}

}  // namespace qv::host
