// How the simulated cameras write what a frame says about itself into the
// frame's own pixels, so that any reader of the delivered image (a host, a
// test, a browser that reads a decoded picture) can get it back without any
// channel besides the image.
//
// The stamp is a row of 32-bit words side by side in rows 0 and 1 of the
// delivered image. Each word is 32 cells of kStampCellWidth columns, lowest
// bit first; a cell is the frame's full-scale value for 1 and its dark value
// for 0, in every component of a colour pixel (the full scale of a colour
// component follows the white balance, so a reader compares the two levels
// it sees rather than fixed values). A frame narrower than a word carries
// the words that fit.
//
// Word kStampFrameWord is always there: the camera's own count of frames
// since its stream started. The timed words follow only when the camera is
// set to stamp times ("timeStamp" in the simulator's configuration).
#pragma once

#include <cstddef>

namespace qv {

constexpr unsigned kStampRows = 2;
constexpr unsigned kStampCellWidth = 4;
constexpr unsigned kStampWordBits = 32;
constexpr unsigned kStampWordColumns = kStampWordBits * kStampCellWidth;

// The words, in the order they are painted.
constexpr size_t kStampFrameWord = 0;      // the camera's frame count
constexpr size_t kStampPulseWord = 1;      // the trigger pulse that started the frame, 0: none
constexpr size_t kStampPulseTimeWord = 2;  // that pulse's time, rig clock, µs: low, then high
constexpr size_t kStampExposureWord = 4;   // exposure start, camera clock, µs: low, then high
constexpr size_t kStampWords = 6;          // with times; without, only the frame word

}  // namespace qv
