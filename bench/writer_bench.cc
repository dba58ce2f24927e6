// How fast the recording files are written: synthetic camera frames (a
// smooth picture with a few bits of noise, so compression has the work a
// real frame gives it) go through the writer mmgr-host and the Python module
// use, chosen by the file name as there, and the time includes closing the
// file. bench/writer_vs_dd.py runs it against dd on the same bytes.
//
//   writer_bench --path FILE --frames N [--width 2448] [--height 2048]
//                [--bytes-per-pixel 2] [--compress none|deflate|zstd|lz4]
//
// Prints one JSON object: bytes (pixel bytes), seconds, MBps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/io/frame_file.h"
#include "host/io/zarr_writer.h"

namespace {

struct Plan {
  std::string path;
  unsigned frames = 0, width = 2448, height = 2048, bytesPerPixel = 2;
  std::string compress = "none";
};

bool ParseArguments(int argc, char** argv, Plan* plan) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    const auto number = [&value] { return static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10)); };
    if (name == "--path") plan->path = value;
    else if (name == "--frames") plan->frames = number();
    else if (name == "--width") plan->width = number();
    else if (name == "--height") plan->height = number();
    else if (name == "--bytes-per-pixel") plan->bytesPerPixel = number();
    else if (name == "--compress") plan->compress = value;
    else return false;
  }
  return !plan->path.empty() && plan->frames > 0 && (argc % 2) == 1;
}

// A few different frames, cycled: a gradient with 4 bits of noise.
std::vector<std::vector<unsigned char>> Frames(const Plan& plan) {
  std::vector<std::vector<unsigned char>> frames(4);
  uint32_t state = 12345;
  for (size_t f = 0; f < frames.size(); ++f) {
    std::vector<unsigned char>& pixels = frames[f];
    pixels.resize(size_t{plan.width} * plan.height * plan.bytesPerPixel);
    for (size_t i = 0; i < pixels.size(); i += plan.bytesPerPixel) {
      state = state * 1664525u + 1013904223u;
      const size_t pixel = i / plan.bytesPerPixel;
      const unsigned value = static_cast<unsigned>((pixel % plan.width + pixel / plan.width + f * 64) *
                                                   (plan.bytesPerPixel > 1 ? 8 : 1) / 8) +
                             (state >> 28);
      for (unsigned b = 0; b < plan.bytesPerPixel; ++b) {
        pixels[i + b] = static_cast<unsigned char>(value >> (8 * b));
      }
    }
  }
  return frames;
}

bool ChooseCompression(const std::string& name, qv::host::FrameFileOptions* options) {
  using qv::host::TiffCompression;
  using qv::host::ZarrCompression;
  if (qv::host::IsZarrName(options->path)) {
    options->zarrCompression = name == "none"  ? ZarrCompression::None
                               : name == "lz4" ? ZarrCompression::Lz4
                                               : ZarrCompression::Zstd;
    return name == "none" || name == "lz4" || name == "zstd";
  }
  options->tiffCompression = name == "none"      ? TiffCompression::None
                             : name == "deflate" ? TiffCompression::Deflate
                                                 : TiffCompression::Zstd;
  return name == "none" || name == "deflate" || name == "zstd";
}

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  if (!ParseArguments(argc, argv, &plan)) {
    std::fprintf(stderr, "usage: writer_bench --path FILE --frames N [--width W] [--height H] "
                         "[--bytes-per-pixel B] [--compress none|deflate|zstd|lz4]\n");
    return 2;
  }
  qv::host::FrameFileOptions options;
  options.path = plan.path;
  options.tiffFormat = qv::host::FormatForName(plan.path);
  const double frameBytes = static_cast<double>(plan.width) * plan.height * plan.bytesPerPixel;
  options.expectedBytes = qv::host::ExpectedFileBytes(plan.frames, frameBytes);
  options.expectedFrames = plan.frames;
  if (!ChooseCompression(plan.compress, &options)) {
    std::fprintf(stderr, "writer_bench: no compression %s for %s\n", plan.compress.c_str(),
                 plan.path.c_str());
    return 2;
  }
  const std::vector<std::vector<unsigned char>> frames = Frames(plan);
  std::string error;
  const auto began = std::chrono::steady_clock::now();
  auto writer = qv::host::CreateFrameFile(options, [] { return qv::host::AcquisitionInfo{}; }, &error);
  bool ok = writer != nullptr;
  for (unsigned i = 0; ok && i < plan.frames; ++i) {
    const std::vector<unsigned char>& pixels = frames[i % frames.size()];
    qv::host::PageInfo page;
    page.deltaTSeconds = 0.01 * i;
    page.exposureMs = 10.0;
    ok = writer->WritePage({pixels.data(), plan.width, plan.height, plan.bytesPerPixel}, page,
                           &error);
  }
  ok = ok && writer->Close(&error);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!ok) {
    std::fprintf(stderr, "writer_bench: %s\n", error.c_str());
    return 1;
  }
  const double bytes = frameBytes * plan.frames;
  nlohmann::json report = {{"bytes", bytes},
                           {"seconds", seconds},
                           {"MBps", bytes / 1e6 / seconds}};
  std::printf("%s\n", report.dump().c_str());
  return 0;
}
