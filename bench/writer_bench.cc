// How fast the recording files are written: synthetic camera frames (a
// smooth picture with a few bits of noise, so compression has the work a
// real frame gives it) go through the writer mmgr-host and the Python module
// use, chosen by the file name as there, and the time includes closing the
// file. bench/writer_vs_dd.py runs it against dd on the same bytes.
//
//   writer_bench --path FILE --frames N [--width 2448] [--height 2048]
//                [--bytes-per-pixel 2] [--compress none|deflate|zstd|lz4]
//                [--threads T]
//
// Prints one JSON object: bytes (pixel bytes), seconds, MBps. A compressed
// TIFF adds what its codec does alone: compressorMBps, the same frames cut
// into the writer's strips and compressed one after the other on one thread
// (strip_codec.h, as the writer's threads do), each right after the writer
// wrote it (so a shared machine's load falls on both alike);
// threads, those compressing the writer's pages (--threads, 0 = one per
// hardware thread); and ofCompressorTimesThreads = MBps / (compressorMBps x
// threads), how much of its threads' work the writer turns into file. On a
// shared machine the cores the writer and the lone codec were given
// (writerCores, compressorCores: CPU seconds per second) and their MB per
// CPU second (writerCpuMBps, compressorCpuMBps) tell the load apart from
// the writer's own cost.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "host/io/frame_file.h"
#include "host/io/strip_codec.h"
#include "host/io/strip_compressor.h"
#include "host/io/tiff_file_order.h"
#include "host/io/zarr_writer.h"

namespace {

struct Plan {
  std::string path;
  unsigned frames = 0, width = 2448, height = 2048, bytesPerPixel = 2, threads = 0;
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
    else if (name == "--threads") plan->threads = number();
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The codec alone on one thread: a page's strips, as the writer cuts them,
// compressed one after the other, as each of the writer's threads does.
class LoneCompressor {
 public:
  LoneCompressor(const Plan& plan, const qv::host::FrameFileOptions& options)
      : codec(options.tiffCompression),
        format(options.tiffFormat),
        rowsPerStrip(qv::host::RowsPerStrip({nullptr, plan.width, plan.height, plan.bytesPerPixel},
                                            options.tiffFormat, options.tiffCompression)) {}

  bool Compress(const qv::host::ImageView& page) {
    const size_t rowBytes = size_t{page.width} * page.bytesPerPixel;
    for (uint32_t row = 0; row < page.height; row += rowsPerStrip) {
      const qv::host::ImageView rows{page.pixels + row * rowBytes, page.width,
                                     std::min(rowsPerStrip, page.height - row), page.bytesPerPixel};
      const unsigned char* data = qv::host::ToFileOrder(rows, format, &scratch);
      if (codec.Compress(data, qv::host::FileBytes(rows, format), &out) == 0) return false;
    }
    return true;
  }

 private:
  qv::host::StripCodec codec;
  qv::host::TiffFormat format;
  uint32_t rowsPerStrip;
  std::vector<unsigned char> scratch, out;
};

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  if (!ParseArguments(argc, argv, &plan)) {
    std::fprintf(stderr, "usage: writer_bench --path FILE --frames N [--width W] [--height H] "
                         "[--bytes-per-pixel B] [--compress none|deflate|zstd|lz4] "
                         "[--threads T]\n");
    return 2;
  }
  qv::host::FrameFileOptions options;
  options.path = plan.path;
  options.tiffFormat = qv::host::FormatForName(plan.path);
  const double frameBytes = static_cast<double>(plan.width) * plan.height * plan.bytesPerPixel;
  options.expectedBytes = qv::host::ExpectedFileBytes(plan.frames, frameBytes);
  options.expectedFrames = plan.frames;
  options.compressionThreads = plan.threads;
  if (!ChooseCompression(plan.compress, &options)) {
    std::fprintf(stderr, "writer_bench: no compression %s for %s\n", plan.compress.c_str(),
                 plan.path.c_str());
    return 2;
  }
  const std::vector<std::vector<unsigned char>> frames = Frames(plan);
  const bool compressedTiff = !qv::host::IsZarrName(plan.path) &&
                              options.tiffCompression != qv::host::TiffCompression::None;
  // The lone codec compresses each page right after the writer wrote it,
  // so both see the same frames and the same load on a shared machine.
  std::unique_ptr<LoneCompressor> lone;
  if (compressedTiff) lone = std::make_unique<LoneCompressor>(plan, options);
  double writerSeconds = 0.0, compressorSeconds = 0.0;
  double writerCpu = 0.0, compressorCpu = 0.0;  // seconds of every core's time
  std::string error;
  auto began = std::chrono::steady_clock::now();
  double cpuBegan = qv::bench::ProcessCpuSeconds();
  auto writer = qv::host::CreateFrameFile(options, [] { return qv::host::AcquisitionInfo{}; }, &error);
  bool ok = writer != nullptr;
  for (unsigned i = 0; ok && i < plan.frames; ++i) {
    const qv::host::ImageView image{frames[i % frames.size()].data(), plan.width, plan.height,
                                    plan.bytesPerPixel};
    qv::host::PageInfo page;
    page.deltaTSeconds = 0.01 * i;
    page.exposureMs = 10.0;
    ok = writer->WritePage(image, page, &error);
    if (lone != nullptr) {
      writerSeconds += Seconds(began);
      writerCpu += qv::bench::ProcessCpuSeconds() - cpuBegan;
      const auto compressing = std::chrono::steady_clock::now();
      const double compressingCpu = qv::bench::ThreadCpuSeconds();
      ok = ok && lone->Compress(image);
      compressorSeconds += Seconds(compressing);
      compressorCpu += qv::bench::ThreadCpuSeconds() - compressingCpu;
      began = std::chrono::steady_clock::now();
      cpuBegan = qv::bench::ProcessCpuSeconds();
    }
  }
  ok = ok && writer->Close(&error);
  writerSeconds += Seconds(began);
  writerCpu += qv::bench::ProcessCpuSeconds() - cpuBegan;
  if (!ok) {
    std::fprintf(stderr, "writer_bench: %s\n", error.empty() ? "compression failed" : error.c_str());
    return 1;
  }
  const double mb = frameBytes * plan.frames / 1e6;
  nlohmann::json report = {{"bytes", mb * 1e6},
                           {"seconds", writerSeconds},
                           {"MBps", mb / writerSeconds}};
  if (compressedTiff) {
    const unsigned threads =
        plan.threads != 0 ? plan.threads : qv::host::DefaultCompressionThreads();
    report["compressorMBps"] = mb / compressorSeconds;
    report["threads"] = threads;
    report["ofCompressorTimesThreads"] = (mb / writerSeconds) / (mb / compressorSeconds * threads);
    // What a shared machine gave each: the cores the writer had on average
    // (of `threads`), and the CPU time per MB, the writer's pool included.
    report["writerCores"] = writerCpu / writerSeconds;
    report["compressorCores"] = compressorCpu / compressorSeconds;
    report["writerCpuMBps"] = mb / writerCpu;
    report["compressorCpuMBps"] = mb / compressorCpu;
  }
  std::printf("%s\n", report.dump().c_str());
  return 0;
}
