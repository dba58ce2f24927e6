/*
 * Parses mmgr-host's command line with CLI11, driven by two static tables: the commands, and the
 * options whose apply callbacks write into one shared Options as each occurrence is parsed.
 * CommandLine registers every option on the program (hidden when it belongs to particular
 * commands) and on each command that takes it; Run parses, Finish picks the command and refuses
 * misplaced options and impossible combinations, and Merge copies the collected values into the
 * result. ParseOptions first runs a probing CommandLine that throws on entering "bench", so that
 * the benchmark's words can be cut off and handed over unparsed. KnownWords reads the same tables
 * for shell completion, and ChosenFormat resolves the TIFF layout.
 */
#include "host/cli/options.h"

#include <CLI/CLI.hpp>
#include <boost/format.hpp>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "host/core/value_check.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_format.h"

namespace qv::host::cli {
namespace {

// ---- the words --------------------------------------------------------------------

struct CommandRow {
  const char* name;
  Command command;
  const char* summary;
};

// Built once on first use. The row order is the order of the subcommands in the help and in
// KnownWords; "help" is not a row and is added separately.
const std::vector<CommandRow>& CommandTable() {
  static const std::vector<CommandRow> rows = {
      {"devices", Command::Devices, "the devices the module offers (name, type, description)"},
      {"props", Command::Props, "every property of the camera after initialisation"},
      {"snap", Command::Snap, "one image into a TIFF or OME-TIFF file, with a summary"},
      {"sequence", Command::Sequence,
       "a sequence of --count frames, into a multi-page TIFF or OME-TIFF with --out"},
      {"watch", Command::Watch, "print property-change notifications for --seconds"},
      {"live", Command::Live, "the camera live in a browser tab, until Ctrl-C"},
      {"bench", Command::Bench,
       "the frame-path benchmark (frame_path_bench); the options after bench are its own"},
  };
  return rows;
}

// A refused value: the message is the whole error line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The UsageError is caught in CommandLine::Run and becomes the result's error, e.g. `option
// --count: "0" is not a count of 1 or more`.
[[noreturn]] void Refuse(const std::string& name, const std::string& value, const char* what) {
  throw UsageError((boost::format("option %s: \"%s\" is not %s") % name % value % what).str());
}

// The text must pass DecimalText before strtol sees it. On any refusal *value is left untouched,
// so a callback's default survives.
bool ParseLong(const std::string& text, long min, long* value) {
  if (!DecimalText(text, false)) return false;
  // strtol sets errno only on failure, so a stale value from earlier calls must be cleared first.
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // ERANGE catches a number too big for long, a non-NUL *end catches trailing text ("12x" stops at
  // 'x'), and `min` is the lower bound: 0 with min 1 is refused.
  if (errno != 0 || *end != '\0' || parsed < min) return false;
  *value = parsed;
  return true;
}

// Same scheme as ParseLong, for doubles.
bool ParseDouble(const std::string& text, double min, double* value) {
  if (!DecimalText(text, true)) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // isfinite also refuses an infinity or NaN that strtod might produce from the text.
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < min) return false;
  *value = parsed;
  return true;
}

// "X,Y,WIDTH,HEIGHT": four unsigned numbers.
bool ParseRegion(const std::string& text, unsigned region[4]) {
  // Splits at commas: the first three fields end at a comma and the fourth runs to the end, so
  // "10,20,640,480" gives {10, 20, 640, 480}. "1,2,3,4,5" fails, because strtol stops at the
  // fourth field's comma.
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return false;
    long value = 0;
    // The upper bound keeps each number within 4294967295, which the cast to unsigned preserves.
    // Fields before a refused one have already been written into `region`, but the refusal throws
    // anyway.
    if (!ParseLong(text.substr(start, comma - start), 0, &value) || value > 0xFFFFFFFFL) {
      return false;
    }
    region[i] = static_cast<unsigned>(value);
    start = comma + 1;
  }
  return true;
}

// One option: its name, the value's placeholder ("" for a flag), the
// commands that take it (none: every command) and how its value lands in
// Options. Values are applied in command-line order.
struct OptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  std::vector<Command> commands;
  std::vector<std::string> choices;  // fixed values, for help and completion
  // Receives the option name (for messages) and the raw value ("" for a flag), writes into
  // Options, and may throw UsageError through Refuse.
  std::function<void(const std::string& name, const std::string& value, Options* o)> apply;
};

using Cmd = Command;
// The highest TCP port number; --port refuses anything above it.
constexpr long kMaxPort = 65535;

// Built once. An empty `commands` means every command except bench, which Takes restricts to
// --adapters. The row order is the order of registration, of the help and of KnownWords.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> rows = {
      {"--adapters",
       "DIR",
       "directory holding libmmgr_dal_Quorvex.so and its SDK",
       {},
       {},
       [](const std::string&, const std::string& v, Options* o) { o->adapters = v; }},
      {"--device",
       "NAME",
       "the camera to use (default: the first camera offered); sequence: repeat it to record "
       "several cameras at once; live: repeat it to show several cameras on one page",
       {},
       {},
       [](const std::string&, const std::string& v, Options* o) {
         // `device` ends up holding the last --device given, while `devices` collects all of them
         // in order, because the callback runs once per occurrence.
         o->device = v;
         o->devices.push_back(v);
       }},
      {"--config",
       "FILE",
       "apply the settings saved in FILE (props --save) before the --set list",
       {Cmd::Props, Cmd::Snap, Cmd::Sequence, Cmd::Watch, Cmd::Live},
       {},
       [](const std::string&, const std::string& v, Options* o) { o->config = v; }},
      {"--set",
       "NAME=VALUE",
       "set a property after initialisation (repeatable, in order)",
       {},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         // Splits at the first '=', so "A=b=c" sets A to "b=c". An empty value ("Gain=") is
         // accepted.
         const size_t eq = v.find('=');
         // `eq == 0` refuses an empty name, as in "=5".
         if (eq == std::string::npos || eq == 0) Refuse(n, v, "NAME=VALUE");
         o->sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
       }},
      {"--region",
       "X,Y,W,H",
       "set the region of interest, after the --set list",
       {},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         if (!ParseRegion(v, o->region)) Refuse(n, v, "X,Y,WIDTH,HEIGHT");
         o->hasRegion = true;
       }},
      {"--json",
       "",
       "machine-readable output on stdout",
       {},
       {},
       [](const std::string&, const std::string&, Options* o) { o->json = true; }},
      {"--verbose",
       "",
       "print the device's log messages on stderr",
       {},
       {},
       [](const std::string&, const std::string&, Options* o) { o->verbose = true; }},
      {"--out",
       "FILE",
       "output file: NAME.tif or NAME.tiff, NAME.ome.tif for OME-TIFF, NAME.ome.zarr for "
       "OME-Zarr",
       {Cmd::Snap, Cmd::Sequence},
       {},
       [](const std::string&, const std::string& v, Options* o) { o->out = v; }},
      {"--force",
       "",
       "replace the --out file or store if it exists",
       {Cmd::Snap, Cmd::Sequence},
       {},
       [](const std::string&, const std::string&, Options* o) { o->force = true; }},
      {"--one-dataset",
       "",
       "several cameras: one OME-Zarr store with one image per camera (--out NAME.ome.zarr) "
       "instead of a file per camera",
       {Cmd::Sequence},
       {},
       [](const std::string&, const std::string&, Options* o) { o->oneDataset = true; }},
      {"--save",
       "FILE",
       "write the camera's settings (its writable properties) into FILE, as JSON",
       {Cmd::Props},
       {},
       [](const std::string&, const std::string& v, Options* o) { o->save = v; }},
      {"--format",
       "ome|tiff",
       "file layout, instead of following the file name",
       {Cmd::Snap, Cmd::Sequence},
       {"ome", "tiff"},
       [](const std::string& n, const std::string& v, Options* o) {
         if (v == "ome") {
           o->format = FormatChoice::Ome;
         } else if (v == "tiff") {
           o->format = FormatChoice::Tiff;
         } else {
           Refuse(n, v, "ome or tiff");
         }
       }},
      {"--compress",
       "none|deflate|zstd|lz4",
       "compression of the TIFF pages (default none; deflate or zstd) or of the OME-Zarr "
       "chunks (Blosc, default zstd; or lz4)",
       {Cmd::Snap, Cmd::Sequence},
       {"none", "deflate", "zstd", "lz4"},
       [](const std::string& n, const std::string& v, Options* o) {
         // lz4 has no TIFF compression value, so it leaves `compression` unchanged and is recorded
         // only in compressionName, which OutputRefusal checks later.
         if (v == "none") {
           o->compression = TiffCompression::None;
         } else if (v == "deflate") {
           o->compression = TiffCompression::Deflate;
         } else if (v == "zstd") {
           o->compression = TiffCompression::Zstd;
         } else if (v != "lz4") {
           Refuse(n, v, "none, deflate, zstd or lz4");
         }
         // The name is kept for every accepted value; an OME-Zarr store reads its compression from
         // this name, not from the enum.
         o->compressionName = v;
       }},
      {"--count",
       "N",
       "frames of the sequence (default 10)",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         // The minimum of 1 refuses "0". ParseLong writes straight into o->count only when it
         // accepts the value.
         if (!ParseLong(v, 1, &o->count)) Refuse(n, v, "a count of 1 or more");
       }},
      {"--interval",
       "MS",
       "a time-lapse: one frame every MS milliseconds, paced by mmgr-host (default 0: as fast as "
       "the camera delivers)",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         if (!ParseDouble(v, 0.0, &o->intervalMs)) {
           Refuse(n, v, "a non-negative number of milliseconds");
         }
       }},
      {"--every",
       "SECONDS",
       "a time-lapse: one frame (one set of several cameras) every SECONDS; --interval in seconds",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         double seconds = 0.0;
         if (!ParseDouble(v, 0.0, &seconds)) Refuse(n, v, "a non-negative number of seconds");
         // --every shares intervalMs with --interval, so whichever comes later on the line wins.
         // "1.5" becomes 1500 ms.
         o->intervalMs = seconds * 1000.0;
       }},
      {"--trigger-rate",
       "HZ",
       "several cameras: trigger them all from one pulse generator at HZ (the simulated rig's "
       "trigger bus; default: free-running)",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         // ParseDouble accepts 0, so the second test is what refuses "0": the default of 0 means
         // free-running, and a given rate must be positive.
         if (!ParseDouble(v, 0.0, &o->triggerRateHz) || o->triggerRateHz <= 0.0) {
           Refuse(n, v, "a rate above 0");
         }
       }},
      {"--on-camera-error",
       "stop|continue",
       "several cameras: when one fails, stop the others (default) or let them go on",
       {Cmd::Sequence},
       {"stop", "continue"},
       [](const std::string& n, const std::string& v, Options* o) {
         if (v != "stop" && v != "continue") Refuse(n, v, "stop or continue");
         // Any refused word has already thrown, so this line sees only "stop" or "continue".
         o->continueOnCameraError = v == "continue";
       }},
      {"--buffer-frames",
       "N",
       "image buffer limit in frames (default 0: none)",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         long number = 0;
         if (!ParseLong(v, 0, &number)) Refuse(n, v, "a frame count");
         // `number` is at least 0, so the cast to size_t keeps its value.
         o->bufferFrames = static_cast<size_t>(number);
       }},
      {"--buffer-mb",
       "N",
       "image buffer limit in MiB (default: half the memory available, at least 512; 0: none)",
       {Cmd::Sequence},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         long number = 0;
         if (!ParseLong(v, 0, &number)) Refuse(n, v, "a size in megabytes");
         // Assigning engages the optional, so a given 0 (no limit) stays distinct from an absent
         // option (the machine's default).
         o->bufferMegabytes = static_cast<size_t>(number);
       }},
      {"--overflow",
       "stop|clear",
       "on a full buffer: end the sequence (default), or let the module empty the buffer and go "
       "on (losses are counted)",
       {Cmd::Sequence},
       {"stop", "clear"},
       [](const std::string& n, const std::string& v, Options* o) {
         if (v == "stop") {
           o->overflow = OverflowPolicy::Stop;
         } else if (v == "clear") {
           o->overflow = OverflowPolicy::Clear;
         } else {
           Refuse(n, v, "stop or clear");
         }
       }},
      {"--seconds",
       "S",
       "how long watch listens (default 10)",
       {Cmd::Watch},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         if (!ParseDouble(v, 0.0, &o->seconds)) Refuse(n, v, "a non-negative number of seconds");
       }},
      {"--bind",
       "ADDRESS",
       "address the live view listens on (default 127.0.0.1)",
       {Cmd::Live},
       {},
       [](const std::string&, const std::string& v, Options* o) { o->bind = v; }},
      {"--port",
       "N",
       "port of the live view (default 8080; 0: any free port)",
       {Cmd::Live},
       {},
       [](const std::string& n, const std::string& v, Options* o) {
         long number = 0;
         // Accepts 0 through 65535. "70000" passes ParseLong but is refused here.
         if (!ParseLong(v, 0, &number) || number > kMaxPort) Refuse(n, v, "a port number");
         o->port = static_cast<int>(number);
       }},
  };
  return rows;
}

// bench hands every option after it to frame_path_bench; of mmgr-host's
// own it takes only where the adapters are.
bool Takes(const OptionRow& row, Command command) {
  // bench takes only --adapters, even among the options that belong to every command.
  if (command == Command::Bench) return std::string(row.name) == "--adapters";
  if (row.commands.empty()) return true;
  for (Command c : row.commands) {
    if (c == command) return true;
  }
  return false;
}

// Returns "" for None, Help and Version, which have no row.
const char* NameOf(Command command) {
  for (const CommandRow& row : CommandTable()) {
    if (row.command == command) return row.name;
  }
  return "";
}

// "snap and sequence", "a, b and c"
std::string Owners(const OptionRow& row) {
  // Joins the command names: two give "snap and sequence", three give "a, b and c". Used only for
  // rows with commands, in Finish's refusal.
  std::string text;
  for (size_t i = 0; i < row.commands.size(); ++i) {
    if (i > 0) text += i + 1 == row.commands.size() ? " and " : ", ";
    text += NameOf(row.commands[i]);
  }
  return text;
}

const char* kBenchFooter =
    "Every option after bench goes to frame_path_bench unchanged: --json FILE,\n"
    "--repetitions N, --quick, --check, --sequence mono|colour WxH FRAMES\n"
    "(docs/performance.md). Unless it is given --adapters, mmgr-host adds --adapters\n"
    "with its own adapter directory. frame_path_bench is looked for beside mmgr-host,\n"
    "then in ../lib/mmgr; exit code 3 when it is not there";

const char* kFooter =
    "exit codes: 0 done, 1 device or file failure, 2 usage, 3 module (or, for bench,\n"
    "frame_path_bench) not found or not loadable, 4 no camera connected or unknown\n"
    "device, 5 unknown property, refused value or region (also a --config setting that\n"
    "could not be applied), 130 Ctrl-C during a snap";

// The options of a run over several cameras given for one; "" when none is.
std::string RigRefusal(const Options& options) {
  // Two or more --device allow every rig option. Otherwise the first rig option found, in this
  // order, is refused. Finish has already refused these options outside sequence.
  if (options.devices.size() > 1) return "";
  if (options.triggerRateHz > 0.0) return "--trigger-rate is for a sequence of two or more --device";
  if (options.continueOnCameraError) {
    return "--on-camera-error is for a sequence of two or more --device";
  }
  if (options.oneDataset) return "--one-dataset is for a sequence of two or more --device";
  return "";
}

// What --out and --compress together ask for that the format cannot give;
// "" when nothing.
std::string OutputRefusal(const Options& options) {
  // Checked before the empty-`out` return, so it applies whether or not --out was given.
  if (options.oneDataset && !IsZarrName(options.out)) {
    return "--one-dataset needs --out NAME.ome.zarr: the cameras' images go into one OME-Zarr "
           "store";
  }
  // With no --out, as in a sequence without a file, there is nothing to check.
  if (options.out.empty()) return "";
  if (IsZarrName(options.out)) {
    ZarrCompression compression;
    // An OME-Zarr name takes only what ZarrCompressionNamed accepts; a TIFF-only name such as
    // deflate is refused here.
    if (!ZarrCompressionNamed(options.compressionName, &compression)) {
      return (boost::format("--compress %s is for TIFF files; an OME-Zarr store takes zstd, lz4 "
                            "or none") %
              options.compressionName)
          .str();
    }
    if (options.format != FormatChoice::Auto) return "--format is for TIFF files, not OME-Zarr";
    return "";
  }
  // Anything that is neither a Zarr name nor a TIFF name is refused, including other extensions.
  if (!IsTiffName(options.out)) {
    return (boost::format("--out %s: mmgr-host writes TIFF files and OME-Zarr stores only, named "
                          "NAME.tif or NAME.tiff (NAME.ome.tif or NAME.ome.tiff for OME-TIFF) or "
                          "NAME.ome.zarr") %
            options.out)
        .str();
  }
  // For a TIFF name, lz4 is the only accepted --compress word the TIFF format lacks.
  if (options.compressionName == "lz4") {
    return "--compress lz4 is for OME-Zarr stores; a TIFF file takes none, deflate or zstd";
  }
  return "";
}

// ---- the parser -------------------------------------------------------------------

// Thrown when a probing parse enters "bench": the words after it are the
// benchmark's and must not be parsed as mmgr-host's.
struct BenchReached {
  // The count CLI11 passes to bench's preparse callback; ParseOptions uses it to split the
  // arguments.
  size_t wordsAfter;
};

// Builds the CLI11 application: the global options on the program and on
// every command (so each command's --help lists them), each command's own
// options on the command, and every option also, hidden, on the program, so
// that "--count 5 sequence" keeps working and a misplaced option is named.
class CommandLine {
 public:
  // `stopAtBench`: throw BenchReached on entering "bench" (see SplitAtBench).
  explicit CommandLine(bool stopAtBench = false)
      : app("mmgr-host: the command-line host of the Quorvex camera module", "mmgr-host") {
    // Unknown words then land in remaining() instead of failing inside CLI11, so Finish can word
    // the error itself.
    app.allow_extras();
    app.footer(kFooter);
    app.set_help_flag("--help", "print this help (after a command: the command's help)");
    // With override disabled, "--version=1" raises ArgumentMismatch, which MismatchText turns into
    // "option --version takes no value".
    app.add_flag("--version", version, "print the versions of mmgr-host, the module and the SDK")
        ->disable_flag_override();
    // Command-specific options also go on the program, hidden, so that "--count 5 sequence" parses
    // and Finish can name the owning command when one is misplaced.
    for (const OptionRow& row : OptionTable()) Add(&app, row, !row.commands.empty());
    for (const CommandRow& command : CommandTable()) {
      CLI::App* sub = app.add_subcommand(command.name, command.summary);
      sub->allow_extras();
      // fallthrough passes options the command does not know up to the program, where the hidden
      // copies catch them.
      sub->fallthrough();
      sub->set_help_flag("--help", "print this help");
      for (const OptionRow& row : OptionTable()) {
        if (Takes(row, command.command)) Add(sub, row, false);
      }
      if (command.command == Command::Bench) {
        sub->footer(kBenchFooter);
        // Runs before bench's words are parsed; throwing here abandons the probe before any
        // benchmark word is read as mmgr-host's.
        sub->preparse_callback([stopAtBench](size_t wordsAfter) {
          if (stopAtBench) throw BenchReached{wordsAfter};
        });
        bench = sub;
      }
      commands.emplace_back(sub, command.command);
    }
    // "help" is not in CommandTable, so it has no entry in `commands` and Finish deals with it
    // first.
    help = app.add_subcommand("help", "print the help of mmgr-host or of one command");
    help->add_option("command", helpTopic, "a command");
  }

  ParseResult Run(const std::vector<std::string>& args) {
    ParseResult result;
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 parses from the back
    try {
      // Option callbacks fire during the parse, so `options` is filled and refused values have
      // already thrown before Finish runs.
      app.parse(reversed);
      Finish(&result);
    } catch (const CLI::CallForHelp&) {
      result.options.command = Command::Help;
      result.help = app.help();  // the selected command's help, if one was named
    } catch (const UsageError& e) {
      result.error = e.what();
    } catch (const CLI::ArgumentMismatch& e) {
      result.error = MismatchText(e.what());
    } catch (const CLI::ParseError& e) {
      result.error = e.what();
    }
    // A parse with no error but no command, such as "--json" alone, is still a usage error.
    if (result.error.empty() && result.options.command == Command::None) {
      result.error = "no command given (devices, props, snap, sequence, watch, live, bench)";
    }
    result.ok = result.error.empty();
    // `options` gathered the callbacks' values; result.options carries only the command. `options`
    // is updated too, so both hold the merged set.
    if (result.ok) result.options = options = Merge(result.options);
    return result;
  }

  // `head` ends with "bench"; `benchWords` are the words after it.
  ParseResult RunBench(const std::vector<std::string>& head,
                       const std::vector<std::string>& benchWords) {
    // Any --help among the bench words belongs to bench, so it is checked here and not by CLI11.
    ParseResult result = Run(head);
    if (!result.ok || result.options.command != Command::Bench) return result;  // "help bench"
    for (const std::string& word : benchWords) {
      if (word == "--help") {
        result.options.command = Command::Help;
        result.help = bench->help("mmgr-host");
        return result;
      }
    }
    // The bench words are passed on unchanged and in order.
    result.options.benchArgs = benchWords;
    return result;
  }

 private:
  // `row` is captured by reference; it points into the static OptionTable, so it outlives the
  // parser. A flag row ("" valueName) gets a flag callback with "" as its value, while other rows
  // take a string value.
  void Add(CLI::App* parent, const OptionRow& row, bool hidden) {
    const std::string name = row.name;
    CLI::Option* option = nullptr;
    if (*row.valueName == '\0') {
      option = parent->add_flag_callback(
          name, [this, &row, name] { row.apply(name, "", &options); }, row.help);
      option->disable_flag_override();
    } else {
      option = parent->add_option_function<std::string>(
          name, [this, &row, name](const std::string& value) { row.apply(name, value, &options); },
          row.help);
      // TakeLast governs only the stored value. trigger_on_parse, below, makes the callback run
      // for every occurrence, which is how --set and --device collect repeats.
      option->type_name(row.valueName)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    option->trigger_on_parse();
    // An empty group hides the option from the help listing.
    if (hidden) option->group("");
    // Every registration is recorded, hidden program-level copies included, so Finish can see
    // where each option was actually given.
    usedIn.emplace_back(option, &row);
  }

  // The selected command, the misplaced options, the unexpected words.
  void Finish(ParseResult* result) {
    // --version overrides any command and every other check.
    if (version) {
      result->options.command = Command::Version;
      return;
    }
    if (help->parsed()) return Help(result);
    Command chosen = Command::None;
    // When two commands were parsed, the one later in CommandTable is named.
    for (const auto& [sub, command] : commands) {
      if (!sub->parsed()) continue;
      if (chosen != Command::None) {
        throw UsageError((boost::format("more than one command: \"%s\"") % sub->get_name()).str());
      }
      chosen = command;
    }
    // remaining(true) gathers the leftover words of the subcommands too; only the first is
    // reported.
    const std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) {
      const std::string& word = extras.front();
      // A leading '-' marks an unknown option, reported without its value: "--colour=red" becomes
      // "unknown option --colour".
      if (word.rfind("-", 0) == 0) {
        throw UsageError(
            (boost::format("unknown option %s") % word.substr(0, word.find('='))).str());
      }
      throw UsageError((boost::format(chosen == Command::None ? "unknown command \"%s\""
                                                              : "unexpected argument \"%s\"") %
                        word)
                           .str());
    }
    result->options.command = chosen;
    if (chosen == Command::None) return;
    for (const auto& [option, row] : usedIn) {
      // Unused registrations and options the chosen command takes pass.
      if (option->count() == 0 || Takes(*row, chosen)) continue;
      // A row for every command fails Takes only under bench: "--verbose bench" gives "--verbose
      // is not for bench".
      if (row->commands.empty()) {
        throw UsageError((boost::format("%s is not for %s") % row->name % NameOf(chosen)).str());
      }
      throw UsageError((boost::format("%s is for %s only") % row->name % Owners(*row)).str());
    }
    // These checks run after the misplaced-option loop, so a rig or output option given to the
    // wrong command is reported as misplaced first.
    if (chosen == Command::Snap && options.out.empty()) {
      throw UsageError("snap needs --out FILE.tiff (or FILE.ome.tif)");
    }
    const std::string rigRefusal = RigRefusal(options);
    if (!rigRefusal.empty()) throw UsageError(rigRefusal);
    const std::string refusal = OutputRefusal(options);
    if (!refusal.empty()) throw UsageError(refusal);
  }

  // "help", "help COMMAND" (CLI11 may take the word as the command itself).
  void Help(ParseResult* result) {
    result->options.command = Command::Help;
    // The positional topic wins. Otherwise a parsed subcommand supplies it, for "help snap" read
    // as the snap command.
    std::string topic = helpTopic;
    for (const auto& [sub, command] : commands) {
      if (topic.empty() && sub->parsed()) topic = sub->get_name();
    }
    // Program help is built through the formatter directly, since app.help() would follow a
    // selected subcommand.
    result->help = app.get_formatter()->make_help(&app, "mmgr-host", CLI::AppFormatMode::Normal);
    if (topic.empty()) return;
    for (const auto& [sub, command] : commands) {
      if (sub->get_name() == topic) {
        result->help = sub->help("mmgr-host");
        return;
      }
    }
    // A topic matching no command, e.g. "help foo", is refused.
    throw UsageError((boost::format("unknown command \"%s\"") % topic).str());
  }

  Options Merge(const Options& chosen) {
    // Starts from the callbacks' values and takes only the command from Finish's result.
    Options merged = options;
    merged.command = chosen.command;
    return merged;
  }

  // CLI11's "--device: 1 required TEXT missing" / "--json was given a
  // disallowed flag override" in this program's words.
  static std::string MismatchText(const std::string& text) {
    // The name is the text up to the first ':' or space: "--device: 1 required TEXT missing"
    // becomes "option --device needs a value".
    const std::string name = text.substr(0, text.find_first_of(": "));
    if (text.find("flag override") != std::string::npos) {
      return (boost::format("option %s takes no value") % name).str();
    }
    return (boost::format("option %s needs a value") % name).str();
  }

  CLI::App app;
  CLI::App* help = nullptr;
  CLI::App* bench = nullptr;
  std::string helpTopic;
  bool version = false;
  // The single target of every option callback during a parse.
  Options options;
  std::vector<std::pair<CLI::App*, Command>> commands;
  // One entry per Add call, program-level and command-level copies alike.
  std::vector<std::pair<CLI::Option*, const OptionRow*>> usedIn;
};

}  // namespace

namespace {

// Where "bench" stands as the command (not as an option's value): the number
// of words after it, found by a parse that stops there.
bool SplitAtBench(const std::vector<std::string>& args, size_t* wordsAfter) {
  // A separate parser, so the probe's callbacks write into the probe's own Options. Run catches
  // its own parse errors, so only BenchReached escapes, and only when "bench" is reached as a
  // command. A "bench" consumed as an option's value never triggers it.
  CommandLine probe(true);
  try {
    probe.Run(args);
  } catch (const BenchReached& reached) {
    *wordsAfter = reached.wordsAfter;
    return true;
  }
  return false;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  CommandLine line;
  size_t benchWords = 0;
  const bool bench = SplitAtBench(args, &benchWords);
  // `split` is where the benchmark's words start. For ["--adapters", "d", "bench", "--quick"]
  // wordsAfter is 1, so the head is the first three words and the bench words are ["--quick"].
  // Without bench, `split` is args.end().
  const auto split = args.end() - static_cast<std::ptrdiff_t>(bench ? benchWords : 0);
  ParseResult result =
      bench ? line.RunBench({args.begin(), split}, {split, args.end()}) : line.Run(args);
  // The benchmark's own --json (a file name follows it) is not mmgr-host's.
  for (auto word = args.begin(); word != split; ++word) {
    if (*word == "--json" || word->rfind("--json=", 0) == 0) result.json = true;
  }
  return result;
}

// "help" comes first, then the table's commands. The global list holds --help, --version and the
// rows for every command. Each command lists only its own rows, so bench gets none.
CommandLineWords KnownWords() {
  CommandLineWords words;
  words.commands.push_back("help");
  for (const CommandRow& command : CommandTable()) words.commands.push_back(command.name);
  std::vector<std::string> global = {"--help", "--version"};
  for (const OptionRow& row : OptionTable()) {
    if (row.commands.empty()) global.push_back(row.name);
    if (!row.choices.empty()) words.valuesByOption.emplace_back(row.name, row.choices);
  }
  words.optionsByCommand.emplace_back("", global);
  for (const CommandRow& command : CommandTable()) {
    std::vector<std::string> own;
    for (const OptionRow& row : OptionTable()) {
      if (!row.commands.empty() && Takes(row, command.command)) own.push_back(row.name);
    }
    words.optionsByCommand.emplace_back(command.name, own);
  }
  return words;
}

// An explicit --format wins; Auto asks FormatForName about `out`.
TiffFormat ChosenFormat(const Options& options) {
  switch (options.format) {
    case FormatChoice::Ome:
      return TiffFormat::Ome;
    case FormatChoice::Tiff:
      return TiffFormat::Plain;
    case FormatChoice::Auto:
      break;
  }
  return FormatForName(options.out);
}

}  // namespace qv::host::cli
