#include "host/io/strip_compressor.h"

#include <algorithm>
#include <system_error>

#include "host/io/tiff_file_order.h"

namespace qv::host {

unsigned DefaultCompressionThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

StripCompressor::StripCompressor(TiffCompression codec, TiffFormat fileFormat, unsigned threads)
    : compression(codec), format(fileFormat), own(codec) {
  if (threads == 0) threads = DefaultCompressionThreads();
  for (unsigned i = 1; i < threads; ++i) {
    try {
      workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the threads already started (and the caller) do the work
    }
  }
}

StripCompressor::~StripCompressor() {
  {
    MutexLock lock(mu);
    stopping = true;
  }
  work.NotifyAll();
  for (std::thread& worker : workers) worker.join();
}

bool StripCompressor::CompressPage(const ImageView& image, uint32_t rowsPerStrip,
                                   const BandObserver& observer, const StripSink& sink,
                                   std::string* cause) {
  StartPage(image, rowsPerStrip);
  const size_t stripCount = (image.height + rowsPerStrip - 1) / rowsPerStrip;
  bool ok = true;
  for (size_t index = 0; ok && index < stripCount;) {
    const Step step = NextStep(index);
    if (step.compress != nullptr) {
      Finished(step.compress, Compress(step.compress, &own));
    } else if (step.ready == nullptr) {
      *cause = "no memory to compress a strip";
      ok = false;
    } else {
      if (observer) observer(step.ready->rows);
      ok = sink(static_cast<uint32_t>(index), step.ready->out.data(), step.ready->bytes);
      ++index;
    }
  }
  EndPage();
  return ok;
}

// No worker holds a strip between pages (EndPage waited for them), so the
// strips may be resized and refilled.
void StripCompressor::StartPage(const ImageView& image, uint32_t rowsPerStrip) {
  const size_t rowBytes = size_t{image.width} * image.bytesPerPixel;
  {
    MutexLock lock(mu);
    count = (image.height + rowsPerStrip - 1) / rowsPerStrip;
    if (strips.size() < count) strips.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t row = static_cast<uint32_t>(i) * rowsPerStrip;
      strips[i].rows = {image.pixels + row * rowBytes, image.width,
                        std::min(rowsPerStrip, image.height - row), image.bytesPerPixel};
      strips[i].state = State::Waiting;
      strips[i].bytes = 0;
    }
    next = 0;
  }
  work.NotifyAll();
}

// Strip `index` when it is compressed; else a strip for the caller to
// compress meanwhile; else waits for one of the two. Neither: it failed.
StripCompressor::Step StripCompressor::NextStep(size_t index) {
  MutexLock lock(mu);
  for (;;) {
    Strip& wanted = strips[index];
    if (wanted.state == State::Done) return {&wanted, nullptr};
    if (wanted.state == State::Failed) return {};
    if (Strip* mine = Claim()) return {nullptr, mine};
    finished.Wait(mu, [&]() REQUIRES(mu) {
      return strips[index].state == State::Done || strips[index].state == State::Failed;
    });
  }
}

// Nothing more is claimed; the strips still being compressed are waited for.
void StripCompressor::EndPage() {
  MutexLock lock(mu);
  next = count;
  finished.Wait(mu, [&]() REQUIRES(mu) { return inFlight == 0; });
}

void StripCompressor::Work() {
  Tools tools(compression);
  while (Strip* strip = AwaitClaim()) Finished(strip, Compress(strip, &tools));
}

// A worker's next strip; null when the pool stops.
StripCompressor::Strip* StripCompressor::AwaitClaim() {
  MutexLock lock(mu);
  work.Wait(mu, [&]() REQUIRES(mu) { return stopping || next < count; });
  return stopping ? nullptr : Claim();
}

StripCompressor::Strip* StripCompressor::Claim() {
  if (next >= count) return nullptr;
  Strip* strip = &strips[next++];
  strip->state = State::Claimed;
  ++inFlight;
  return strip;
}

// Outside the lock: the claiming thread alone touches a claimed strip.
bool StripCompressor::Compress(Strip* strip, Tools* tools) const noexcept {
  try {
    const unsigned char* data = ToFileOrder(strip->rows, format, &tools->scratch);
    strip->bytes = tools->codec.Compress(data, FileBytes(strip->rows, format), &strip->out);
    return strip->bytes > 0;
  } catch (...) {  // std::bad_alloc growing a buffer
    return false;
  }
}

void StripCompressor::Finished(Strip* strip, bool ok) {
  {
    MutexLock lock(mu);
    strip->state = ok ? State::Done : State::Failed;
    --inFlight;
  }
  finished.NotifyAll();
}

}  // namespace qv::host
