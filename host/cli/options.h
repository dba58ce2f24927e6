// mmgr-host's command line: one subcommand and its options.
//
//   mmgr-host [global options] COMMAND [options]
//
//   mmgr-host [--adapters DIR] bench [frame_path_bench options...]
//
// Contract: ParseOptions never exits or prints; it returns the options, or a
// one-line error naming the offending argument, or (help, --help, --version)
// the command Help / Version with the text to print. Values are checked for
// form (numbers, NAME=VALUE, X,Y,W,H) and for what each command requires
// (snap --out). Global options may stand before or after the command; an
// option of one command given to another is refused. Every word after
// "bench" is the benchmark's, kept unchanged in benchArgs (a --help among
// them asks for bench's help); before it only --adapters is accepted.
//
// Adding a command: one row in CommandTable() (options.cc) with its name,
// summary and the Command value, the options it takes in OptionTable(), and
// its Run function in commands.h / main.cc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/io/tiff_format.h"

namespace qv::host::cli {

enum class Command { None, Help, Version, Devices, Props, Snap, Sequence, Watch, Live, Bench };

enum class OverflowPolicy {
  Stop,   // a full image buffer ends the sequence (nothing is lost silently)
  Clear,  // the module empties the buffer and goes on; the loss is counted
};

// --format: the TIFF file layout; Auto follows the file name (".ome.tif[f]"
// is OME-TIFF, anything else plain TIFF). A NAME.ome.zarr --out is an
// OME-Zarr store and takes no --format.
enum class FormatChoice { Auto, Tiff, Ome };

struct Options {
  Command command = Command::None;
  std::string adapters;  // empty: next to the executable, else the build's
  std::string device;    // empty: the first camera the module offers
  // Every --device in command-line order; two or more make a sequence run
  // over all of them at once (host/cli/rig_sequence.h).
  std::vector<std::string> devices;
  double triggerRateHz = 0.0;          // sequence over several cameras: 0 free-running
  bool continueOnCameraError = false;  // --on-camera-error continue
  std::string config;    // --config FILE: settings applied before the --set list
  std::vector<std::pair<std::string, std::string>> sets;  // in command-line order
  bool hasRegion = false;  // --region X,Y,WIDTH,HEIGHT, applied after the sets
  unsigned region[4] = {0, 0, 0, 0};
  bool json = false;
  bool verbose = false;  // device log messages to stderr
  std::string out;       // snap (required), sequence (optional)
  bool force = false;    // --force: an existing --out is replaced
  bool oneDataset = false;  // several cameras: one OME-Zarr store, one image per camera
  std::string save;      // props --save FILE: the settings into FILE
  FormatChoice format = FormatChoice::Auto;
  TiffCompression compression = TiffCompression::None;  // of a TIFF file
  // --compress as given ("" when not): an OME-Zarr store reads its
  // compression from it (host/io/ome_ngff.h), zstd when not given.
  std::string compressionName;
  long count = 10;          // sequence
  double intervalMs = 0.0;  // sequence
  double seconds = 10.0;    // watch
  size_t bufferFrames = 0;  // 0: no frame limit
  // Unset: the machine's default (host/core/memory_budget.h); 0: no limit.
  std::optional<size_t> bufferMegabytes;
  OverflowPolicy overflow = OverflowPolicy::Stop;
  // live: unset, the live view's own defaults (host/live/run_live.h); port 0
  // is any free port.
  std::optional<std::string> bind;
  std::optional<int> port;
  std::vector<std::string> benchArgs;  // bench: the words after it, for frame_path_bench
};

struct ParseResult {
  bool ok = false;
  Options options;
  std::string error;
  std::string help;  // Command::Help: the text to print
  // --json stood among mmgr-host's own words (not bench's), also when the
  // parse failed: the failure is then reported as JSON too.
  bool json = false;
};

ParseResult ParseOptions(const std::vector<std::string>& args);  // args without argv[0]

// The command names, options and fixed option values the parser knows, for
// the shell completion (and its test).
struct CommandLineWords {
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, std::vector<std::string>>> optionsByCommand;  // "" = global
  std::vector<std::pair<std::string, std::vector<std::string>>> valuesByOption;
};
CommandLineWords KnownWords();

// The file layout --out gets: --format, else the file name.
TiffFormat ChosenFormat(const Options& options);

}  // namespace qv::host::cli
