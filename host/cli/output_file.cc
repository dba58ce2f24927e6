#include "host/cli/output_file.h"

#include <ctime>

namespace qv::host::cli {
namespace {

// What a page costs beyond its pixels: its directory, its description and
// its share of the OME-XML.
constexpr double kPageOverheadBytes = 64 * 1024;

std::string PropertyText(MM::Device& device, const char* name) {
  char value[HostStringLimit] = {};
  if (device.ReadProperty(name, value) != 0) return "";
  value[HostStringLimit - 1] = '\0';
  return value;
}

std::vector<std::pair<std::string, std::string>> AllProperties(MM::Device& device) {
  std::vector<std::pair<std::string, std::string>> properties;
  const unsigned count = device.PropertyCount();
  for (unsigned i = 0; i < count; ++i) {
    char name[HostStringLimit] = {};
    if (!device.PropertyNameAt(i, name)) continue;
    name[HostStringLimit - 1] = '\0';
    properties.emplace_back(name, PropertyText(device, name));
  }
  return properties;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

AcquisitionInfo DescribeAcquisition(CameraContext& context) {
  MM::Camera& camera = context.camera();
  AcquisitionInfo info;
  info.name = context.deviceName();
  info.creator = std::string("mmgr-host ") + QUORVEX_PROJECT_VERSION;
  info.acquired = UtcNow();
  info.properties = AllProperties(camera);
  for (const auto& [name, value] : info.properties) {
    if (name == "PixelSize(um)") info.pixelSizeUm = std::strtod(value.c_str(), nullptr);
  }
  info.significantBits = camera.ImageBitDepth();
  char channel[HostStringLimit] = {};
  camera.ChannelName(0, channel);
  channel[HostStringLimit - 1] = '\0';
  const bool colour = camera.ImageBytesPerPixel() >= 4;
  info.channelNames.push_back(channel[0] != '\0' ? channel : colour ? "RGB" : "Grey");
  return info;
}

}  // namespace

double ExpectedFileBytes(double frames, double frameBytes) {
  return frames * (frameBytes + kPageOverheadBytes);
}

std::unique_ptr<TiffWriter> OpenOutput(CameraContext& context, const Options& options,
                                       double expectedBytes, std::string* error) {
  TiffWriterOptions writerOptions;
  writerOptions.format = ChosenFormat(options);
  writerOptions.compression = options.compression;
  writerOptions.expectedBytes = expectedBytes;
  auto writer = TiffWriter::Create(options.out, writerOptions, error);
  if (writer != nullptr && writerOptions.format == TiffFormat::Ome) {
    writer->SetAcquisition(DescribeAcquisition(context));
  }
  return writer;
}

double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp) {
  return std::chrono::duration<double>(stamp - start).count();
}

}  // namespace qv::host::cli
