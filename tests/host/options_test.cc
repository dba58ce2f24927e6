/*
 * Drives ParseOptions with command lines split on spaces and checks the ParseResult: ok with the
 * parsed Options, or an error whose text names the cause, plus the help text and whether --json
 * was seen. Options may stand before or after the command and in any order, --device may repeat,
 * and every word after bench goes to the benchmark untouched. ChosenFormat derives the TIFF
 * flavour from the parsed options. KnownWords lists the commands, options and fixed values that
 * the hand-written bash completion script must contain.
 */
#include "host/cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace qv::host::cli {
namespace {

// Splits on whitespace only, with no quoting, so no test word can hold a space; an empty line
// gives no words, which is the no-command case.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct ErrorCase {
  const char* line;
  const char* error;  // a part of the expected message
};

TEST(Options, RejectsWithAMessageNamingTheCause) {
  // Each row needs only a fragment of the message. A count too large to hold, hex integers, hex
  // floats and nan are all refused, and options are checked against the command they belong to.
  // --out must end in .tif, .tiff or .ome.zarr, and the compressions allowed depend on which.
  const ErrorCase cases[] = {
      {"", "no command"},
      {"snap", "snap needs --out"},
      {"frobnicate", "unknown command \"frobnicate\""},
      {"props --colour", "unknown option --colour"},
      {"props --device", "option --device needs a value"},
      {"props --set Binning", "\"Binning\" is not NAME=VALUE"},
      {"props --set =2", "is not NAME=VALUE"},
      {"sequence --count 0", "a count of 1 or more"},
      {"sequence --count 12x", "\"12x\" is not"},
      {"sequence --count 99999999999999999999", "is not"},
      {"sequence --interval -1", "non-negative"},
      {"sequence --interval 0x10", "\"0x10\" is not"},
      {"watch --seconds 0x1p3", "\"0x1p3\" is not"},
      {"watch --seconds nan", "non-negative"},
      {"sequence --overflow drop", "stop or clear"},
      {"sequence --buffer-mb -5", "a size in megabytes"},
      {"props snap --out a.tif", "more than one command"},
      {"props --out a.tif", "--out is for snap and sequence"},
      {"props --json=yes", "takes no value"},
      {"snap --out a.tif --region 1,2,3", "X,Y,WIDTH,HEIGHT"},
      {"snap --out a.tif --region 1,2,3,-4", "X,Y,WIDTH,HEIGHT"},
      {"snap --out a.tif --region 1,2,3,4,5", "X,Y,WIDTH,HEIGHT"},
      {"props --count 5", "--count is for sequence only"},
      {"sequence --seconds 2", "--seconds is for watch only"},
      {"snap --out a.tif --format png", "ome or tiff"},
      {"snap --out a.tif --compress lzw", "none, deflate, zstd or lz4"},
      {"snap --out a.tif --compress lz4", "lz4 is for OME-Zarr stores"},
      {"sequence --out a.ome.zarr --compress deflate", "an OME-Zarr store takes zstd, lz4 or none"},
      {"sequence --out a.ome.zarr --format ome", "--format is for TIFF files"},
      {"sequence --out a.zarr", "NAME.ome.zarr"},
      {"live --port 70000", "a port number"},
      {"props extra", "unexpected argument \"extra\""},
      {"help frobnicate", "unknown command \"frobnicate\""},
      {"--version=2", "takes no value"},
      {"--device Cam bench --quick", "--device is not for bench"},
      {"--json bench", "--json is not for bench"},
      {"props bench", "more than one command"},
      {"snap --out x.png", "--out x.png: mmgr-host writes TIFF files and OME-Zarr stores only"},
      {"sequence --out run.ome", "NAME.tif or NAME.tiff"},
      {"snap --out x.tif.jpg", "TIFF files and OME-Zarr stores only"},
      {"snap --out tif", "TIFF files and OME-Zarr stores only"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ParseResult r = ParseOptions(Split(c.line));
    EXPECT_FALSE(r.ok);
    // find, not equality, so the message may say more than the fragment.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

// A sequence over several cameras: every --device in command-line order
// (the sets and the report follow it), and the rig's own options.
TEST(Options, ReadsSeveralCamerasAndTheRigOptions) {
  // The --device before the command counts as the first camera, and the later two follow it in
  // order.
  const ParseResult r = ParseOptions(
      Split("--device Top sequence --device Left --device Right --trigger-rate 20 "
            "--on-camera-error continue"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.devices, (std::vector<std::string>{"Top", "Left", "Right"}));
  EXPECT_DOUBLE_EQ(r.options.triggerRateHz, 20.0);
  EXPECT_TRUE(r.options.continueOnCameraError);
  // --every is in seconds and is stored as intervalMs, so 2.5 becomes 2500.
  const ParseResult every = ParseOptions(Split("sequence --every 2.5"));
  ASSERT_TRUE(every.ok) << every.error;
  EXPECT_DOUBLE_EQ(every.options.intervalMs, 2500.0);
  // Rig options need two or more devices, and --trigger-rate must be above 0. --one-dataset also
  // needs an OME-Zarr --out, so a .ome.tif or no --out at all is refused.
  const struct {
    const char* line;
    const char* error;
  } refused[] = {
      {"sequence --device A --device B --trigger-rate 0", "is not a rate above 0"},
      {"sequence --device A --device B --on-camera-error maybe", "is not stop or continue"},
      {"sequence --device A --trigger-rate 20", "--trigger-rate is for a sequence of two or more"},
      {"sequence --device A --one-dataset --out x.ome.zarr",
       "--one-dataset is for a sequence of two or more"},
      {"sequence --device A --device B --one-dataset --out x.ome.tif",
       "--one-dataset needs --out NAME.ome.zarr"},
      {"sequence --device A --device B --one-dataset", "--one-dataset needs --out NAME.ome.zarr"},
      {"snap --out x.tiff --every 1", "--every is for sequence only"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    const ParseResult bad = ParseOptions(Split(c.line));
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find(c.error), std::string::npos) << bad.error;
  }
}

TEST(Options, ReadsEveryOptionInAnyOrder) {
  // Mixes the --opt value and --opt=value forms. --set splits at the first '=' only, so Name=a=b
  // gives the value a=b.
  const ParseResult r = ParseOptions(
      Split("--json sequence --count 25 --out=run.tiff --set Binning=2 --device Cam "
            "--set PixelType=RAW16 --set Name=a=b --interval 12.5 --buffer-frames 8 "
            "--buffer-mb 0 --overflow clear --adapters /opt/a --verbose --region 8,16,640,480"));
  ASSERT_TRUE(r.ok) << r.error;
  const Options& o = r.options;
  EXPECT_EQ(o.command, Command::Sequence);
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.count, 25);
  EXPECT_EQ(o.out, "run.tiff");
  EXPECT_EQ(o.device, "Cam");
  EXPECT_EQ(o.adapters, "/opt/a");
  EXPECT_DOUBLE_EQ(o.intervalMs, 12.5);
  EXPECT_EQ(o.bufferFrames, 8u);
  // An explicit 0 is kept as a present value, unlike no --buffer-mb at all, which leaves the
  // optional empty.
  EXPECT_EQ(o.bufferMegabytes, std::optional<size_t>(0));
  EXPECT_EQ(o.overflow, OverflowPolicy::Clear);
  ASSERT_TRUE(o.hasRegion);
  // --region 8,16,640,480 fills region in X, Y, width, height order and sets hasRegion.
  EXPECT_EQ(std::vector<unsigned>(o.region, o.region + 4),
            (std::vector<unsigned>{8, 16, 640, 480}));
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"Binning", "2"}, {"PixelType", "RAW16"}, {"Name", "a=b"}};
  EXPECT_EQ(o.sets, sets);  // in command-line order; the value may hold '='
}

TEST(Options, CommandOptionsMayAlsoStandBeforeTheCommand) {
  // --count and --compress stand before the command yet still apply to sequence.
  const ParseResult r = ParseOptions(Split("--count 3 --compress zstd sequence --format ome"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.count, 3);
  EXPECT_EQ(r.options.compression, TiffCompression::Zstd);
  EXPECT_EQ(r.options.format, FormatChoice::Ome);
}

TEST(Options, AnOmeZarrOutKeepsTheCompressionAsNamed) {
  // The upper-case RUN.OME.ZARR shows the store suffix is matched without regard to case. The name
  // is kept as text in compressionName rather than as a TiffCompression.
  for (const char* name : {"lz4", "zstd", "none"}) {
    const ParseResult r =
        ParseOptions(Split(std::string("sequence --out RUN.OME.ZARR --compress ") + name));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.compressionName, name);
  }
  const ParseResult unnamed = ParseOptions(Split("snap --out run.ome.zarr"));
  ASSERT_TRUE(unnamed.ok) << unnamed.error;
  EXPECT_EQ(unnamed.options.compressionName, "");  // the store's default
}

TEST(Options, HelpIsPerCommandAndVersionIsACommand) {
  // --help after a command asks for that command's help. It holds that command's own options and
  // the global ones, not other commands' options, and is the same text as help snap.
  const ParseResult snap = ParseOptions(Split("snap --help"));
  ASSERT_TRUE(snap.ok);
  EXPECT_EQ(snap.options.command, Command::Help);
  EXPECT_NE(snap.help.find("--compress"), std::string::npos) << snap.help;
  EXPECT_NE(snap.help.find("--device"), std::string::npos) << "global options belong too";
  EXPECT_EQ(snap.help.find("--seconds"), std::string::npos) << "watch's option is not snap's";
  EXPECT_EQ(ParseOptions(Split("help snap")).help, snap.help);
  const std::string top = ParseOptions(Split("--help")).help;
  for (const char* command : {"devices", "props", "snap", "sequence", "watch", "live", "bench"}) {
    EXPECT_NE(top.find(command), std::string::npos) << command;
  }
  // --version becomes the Version command rather than a flag.
  EXPECT_EQ(ParseOptions(Split("--version")).options.command, Command::Version);
}

// Every word after "bench" is frame_path_bench's, even where it is also a
// word of mmgr-host (--json, a command name); --adapters may stand before it.
TEST(Options, BenchHandsTheWordsAfterItToTheBenchmark) {
  // The last case shows that --adapters before bench is the host's while the one after it is
  // passed on. Its --count 0, refused elsewhere, is not checked.
  struct Case {
    const char* line;
    const char* adapters;
    std::vector<std::string> benchArgs;
  } cases[] = {
      {"bench", "", {}},
      {"bench --quick --json props", "", {"--quick", "--json", "props"}},
      {"--adapters /opt/a bench --sequence mono 64x64 3",
       "/opt/a",
       {"--sequence", "mono", "64x64", "3"}},
      {"--adapters=/opt/a bench --adapters /b --count 0",
       "/opt/a",
       {"--adapters", "/b", "--count", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParseResult r = ParseOptions(Split(c.line));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.command, Command::Bench);
    EXPECT_EQ(r.options.adapters, c.adapters);
    EXPECT_EQ(r.options.benchArgs, c.benchArgs);
  }
  // bench as the value of --device is not the command, so props is.
  const ParseResult asValue = ParseOptions(Split("--device bench props"));
  ASSERT_TRUE(asValue.ok) << asValue.error;
  EXPECT_EQ(asValue.options.command, Command::Props);
  EXPECT_EQ(asValue.options.device, "bench");
  // --help is still seen after bench and gives bench's help, which names the benchmark.
  const ParseResult help = ParseOptions(Split("bench --quick --help"));
  ASSERT_TRUE(help.ok);
  EXPECT_EQ(help.options.command, Command::Help);
  EXPECT_NE(help.help.find("frame_path_bench"), std::string::npos) << help.help;
  EXPECT_EQ(ParseOptions(Split("help bench")).help, help.help);
}

TEST(Options, FormatFollowsTheFileNameUnlessChosen) {
  // A name ending .ome.tif or .ome.tiff, in any case, gives OME-TIFF, and other TIFF names give
  // plain TIFF. An explicit --format overrides the name either way.
  struct Case {
    const char* line;
    TiffFormat format;
  } cases[] = {
      {"snap --out a.tif", TiffFormat::Plain},
      {"snap --out a.tiff", TiffFormat::Plain},
      {"snap --out a.ome.tif", TiffFormat::Ome},
      {"snap --out A.OME.TIFF", TiffFormat::Ome},
      {"snap --out a.ome.tif --format tiff", TiffFormat::Plain},
      {"snap --out a.tif --format ome", TiffFormat::Ome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParseResult r = ParseOptions(Split(c.line));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ChosenFormat(r.options), c.format);
  }
}

// The completion script is written by hand: it must know every command,
// every option of each command and every fixed value the parser knows.
TEST(Options, BashCompletionKnowsEveryWord) {
  std::ifstream in(COMPLETION_SCRIPT);
  ASSERT_TRUE(in) << COMPLETION_SCRIPT;
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only '-' and lower-case letters count as word characters, so --count inside --counter, or snap
  // inside snapshot, is no match, while a neighbouring space, quote or '|' ends a word.
  const auto isWordChar = [](char c) { return c == '-' || (c >= 'a' && c <= 'z'); };
  // `word` standing alone in `text` (not inside a longer option or word).
  const auto hasIn = [&](const std::string& text, const std::string& word) {
    // Tries every occurrence, not just the first, since an early one may sit inside a longer word.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      const size_t end = at + word.size();
      if ((at == 0 || !isWordChar(text[at - 1])) &&
          (end == text.size() || !isWordChar(text[end]))) {
        return true;
      }
    }
    return false;
  };
  const auto has = [&](const std::string& word) { return hasIn(script, word); };
  // The option list of one command: [command]="...".
  const auto ownOptions = [&](const std::string& command) {
    const std::string key = "[" + command + "]=\"";
    const size_t at = script.find(key);
    // A command with no entry gives an empty list, so each of its options then fails the check.
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size();
    // If no closing quote follows, find returns npos and substr takes the rest of the script.
    return script.substr(from, script.find('"', from) - from);
  };
  const CommandLineWords words = KnownWords();
  for (const std::string& command : words.commands) EXPECT_TRUE(has(command)) << command;
  for (const auto& [command, options] : words.optionsByCommand) {
    for (const std::string& option : options) {
      EXPECT_TRUE(has(option)) << option;
      // An empty command key holds the global options, which need only appear somewhere in the
      // script.
      if (!command.empty()) {
        EXPECT_TRUE(hasIn(ownOptions(command), option)) << option << " of " << command;
      }
    }
  }
  // Each fixed value an option accepts must appear somewhere in the script.
  for (const auto& [option, values] : words.valuesByOption) {
    for (const std::string& value : values) EXPECT_TRUE(has(value)) << option << " " << value;
  }
}

// A failure is reported as JSON when --json stood among mmgr-host's words,
// whatever else was wrong; bench's own --json (a file) is not mmgr-host's.
TEST(Options, NotesJsonAlsoWhenTheParseFails) {
  // Rows where the parse fails still expect json true, such as --json snap without --out, and
  // --json bench where bench refuses it.
  const struct {
    const char* line;
    bool json;
  } cases[] = {
      {"--json snap", true},
      {"snap --out x.png --json", true},
      {"props --json --frobnicate", true},
      {"props --json=yes", true},
      {"--json bench", true},
      {"snap", false},
      {"bench --quick --json report.json", false},
      {"devices --json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The json field of ParseResult is checked whether or not ok is true.
    EXPECT_EQ(ParseOptions(Split(c.line)).json, c.json);
  }
}

TEST(Options, DefaultsAndHelp) {
  const ParseResult snap = ParseOptions(Split("snap --out x.tiff"));
  ASSERT_TRUE(snap.ok);
  EXPECT_EQ(snap.options.overflow, OverflowPolicy::Stop);
  EXPECT_FALSE(snap.options.bufferMegabytes.has_value());  // the machine's default
  EXPECT_TRUE(snap.options.sets.empty());
  // --set without a command is refused, since no command was given.
  EXPECT_TRUE(ParseOptions(Split("--set A=1")).ok == false);
  EXPECT_EQ(ParseOptions(Split("--help")).options.command, Command::Help);
  EXPECT_EQ(ParseOptions(Split("props --help")).options.command, Command::Help);
  // A name with an empty value passes, while =2, an empty name, is refused in the error table.
  EXPECT_TRUE(ParseOptions(Split("props --set Empty=")).ok);  // an empty value is a value
}

}  // namespace
}  // namespace qv::host::cli
