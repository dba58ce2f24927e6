// Compresses the strips of TIFF pages on several cores: a small pool of
// worker threads, owned by one TIFF writer, compresses a page's strips in
// parallel while the writer's own thread compresses too and hands each
// strip, once compressed, to the file in strip order. One core's codec
// (strip_codec.h) is far slower than a camera or a disk; the pool gives the
// writer every core's. The strips of one page are spread; pages are not
// overlapped (WritePage returns with its page on disk).
//
// What a caller may rely on: CompressPage returns only when no worker
// touches the page any more (its pixels may then be reused), whether it
// succeeded or not. The observer and the sink run on the calling thread,
// strip after strip, top to bottom. Colour rows are put into file order
// (tiff_file_order.h) by the thread that compresses them.
//
// Thread-safety: CompressPage from one thread at a time (the writer's); the
// pool's own state is guarded by its mutex. No exception leaves a worker:
// a strip that cannot be compressed (no memory) fails its page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/io/frame_file_writer.h"
#include "host/io/image_view.h"
#include "host/io/strip_codec.h"
#include "host/io/tiff_format.h"

namespace qv::host {

// The threads that compress a page when none are asked for: one per
// hardware thread.
unsigned DefaultCompressionThreads();

class StripCompressor {
 public:
  // Takes one compressed strip (its index in the page, its bytes) to the
  // file; false stops the page.
  using StripSink = std::function<bool(uint32_t strip, const unsigned char* data, size_t bytes)>;

  // `threads` compress a page: the caller's and threads - 1 workers
  // started here (0: DefaultCompressionThreads()). Workers that cannot be
  // started leave the work to the others.
  StripCompressor(TiffCompression compression, TiffFormat format, unsigned threads);
  ~StripCompressor();  // stops and joins the workers
  StripCompressor(const StripCompressor&) = delete;
  StripCompressor& operator=(const StripCompressor&) = delete;

  // Compresses `image` in strips of `rowsPerStrip` rows; for each strip in
  // order, the observer (when set) sees its rows as delivered and then the
  // sink gets its compressed bytes. False when the sink refused a strip, or
  // a strip could not be compressed (then *cause says so).
  bool CompressPage(const ImageView& image, uint32_t rowsPerStrip, const BandObserver& observer,
                    const StripSink& sink, std::string* cause) EXCLUDES(mu);

  // The threads compressing a page, the caller's included.
  unsigned threads() const { return static_cast<unsigned>(workers.size()) + 1; }

 private:
  enum class State { Waiting, Claimed, Done, Failed };
  struct Strip {
    ImageView rows;
    State state = State::Waiting;
    size_t bytes = 0;                // compressed, at the front of `out`
    std::vector<unsigned char> out;  // reused from page to page
  };
  // What one compressing thread works with.
  struct Tools {
    explicit Tools(TiffCompression compression) : codec(compression) {}
    StripCodec codec;
    std::vector<unsigned char> scratch;  // a colour strip in file order
  };
  // What the calling thread does next for strip `index`.
  struct Step {
    Strip* ready = nullptr;     // strip `index`, compressed
    Strip* compress = nullptr;  // a strip the caller claimed to compress
  };

  void StartPage(const ImageView& image, uint32_t rowsPerStrip) EXCLUDES(mu);
  Step NextStep(size_t index) EXCLUDES(mu);
  void EndPage() EXCLUDES(mu);
  void Work() EXCLUDES(mu);
  Strip* AwaitClaim() EXCLUDES(mu);
  Strip* Claim() REQUIRES(mu);
  bool Compress(Strip* strip, Tools* tools) const noexcept;
  void Finished(Strip* strip, bool ok) EXCLUDES(mu);

  const TiffCompression compression;
  const TiffFormat format;
  Mutex mu;
  CondVar work;                              // strips to claim, or stopping
  CondVar finished;                          // a strip compressed (or failed)
  std::vector<Strip> strips GUARDED_BY(mu);  // this page's first `count`
  size_t count GUARDED_BY(mu) = 0;
  size_t next GUARDED_BY(mu) = 0;      // the first strip not yet claimed
  size_t inFlight GUARDED_BY(mu) = 0;  // claimed, not yet finished
  bool stopping GUARDED_BY(mu) = false;
  Tools own;                         // the calling thread's
  std::vector<std::thread> workers;  // last: start when everything above is ready
};

}  // namespace qv::host
