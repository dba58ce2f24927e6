// What mmgr-host says when the file writer falls behind the camera: once,
// as soon as the writer's queue is full and frames start to wait in the
// image buffer (so before the buffer overflows), with the write rate, the
// backlog and the estimated time until the buffer overflows. A log line on
// stderr, or in --json mode one JSON object on stderr (stdout keeps its one
// document, which carries the same figures as "writerBehind").
//
// Thread-safety: pure functions over one moment's numbers.
#pragma once

#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "host/core/image_buffer.h"
#include "host/io/writer_thread.h"

namespace qv::host::cli {

struct BehindFigures {
  double writeMBps = 0.0;       // while writing
  double cameraMBps = 0.0;      // delivered since the start
  size_t backlogFrames = 0;     // in the writer's queue and the image buffer
  double backlogMB = 0.0;
  double secondsToOverflow = INFINITY;  // INFINITY: not at these rates
};

// `seconds`: since the sequence started; `frameBytes`: one frame's pixels.
BehindFigures FiguresOf(const WriterState& writer, const ImageBufferStats& buffer,
                        const ImageBufferLimits& limits, double seconds, double frameBytes);

std::string BehindText(const BehindFigures& figures);
nlohmann::json BehindJson(const BehindFigures& figures);

}  // namespace qv::host::cli
