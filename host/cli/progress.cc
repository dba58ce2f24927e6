/*
 * Draws a single progress line on stderr. Update redraws at most once per redraw period. Draw
 * builds the bar, frames per second and MB/s from the counts and the time since construction.
 * Finish draws the final state and ends the line. When the bar is disabled, Update and Finish
 * print nothing.
 */
#include "host/cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <boost/format.hpp>
#include <cstdio>
#include <string>

namespace qv::host::cli {
namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(100);
}  // namespace

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// lastDraw starts one redraw period before start, so the first Update draws at once instead of
// waiting 100 ms.
ProgressBar::ProgressBar(long expected, bool show)
    : total(expected),
      enabled(show),
      start(std::chrono::steady_clock::now()),
      lastDraw(start - kRedrawPeriod) {}

void ProgressBar::Update(uint64_t frames, double bytes) {
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw < kRedrawPeriod) return;
  lastDraw = now;
  Draw(frames, bytes, std::chrono::duration<double>(now - start).count());
}

void ProgressBar::Draw(uint64_t frames, double bytes, double seconds) {
  // The share is capped at 1 and is 0 when no total is expected; for example, 45 of 60 frames
  // gives 0.75, which fills 22 of the 30 columns.
  const double share = total > 0 ? std::min(1.0, static_cast<double>(frames) / total) : 0.0;
  const int filled = static_cast<int>(share * kBarWidth);
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  const double fps = seconds > 0 ? frames / seconds : 0.0;
  const double mbps = seconds > 0 ? bytes / 1e6 / seconds : 0.0;
  // The leading carriage return moves to the start of the line, so each draw overwrites the one
  // before it.
  std::fprintf(stderr, "%s",
               (boost::format("\r[%s] %u/%d frames  %.1f fps  %.1f MB/s ") % bar % frames % total %
                fps % mbps)
                   .str()
                   .c_str());
  std::fflush(stderr);
  drawn = true;
}

void ProgressBar::Finish(uint64_t frames, double bytes) {
  if (!enabled) return;
  Draw(frames, bytes,
       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (drawn) std::fprintf(stderr, "\n");
  drawn = false;
}

}  // namespace qv::host::cli
