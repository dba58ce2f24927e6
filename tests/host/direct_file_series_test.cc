// Whole files put in place through O_DIRECT (and through the page cache
// where the file system refuses it) read back as the bytes given, whatever
// their size against the block, leave no temporary file behind, and a
// failed write leaves the old file as it was.
#include "host/io/direct_file_series.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/atomic_file.h"
#include "host/io/direct_file.h"

namespace qv::host {
namespace {

namespace fs = std::filesystem;

std::string Pattern(size_t bytes, unsigned seed) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>((i * 131 + seed) % 251);
  return text;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DirectFileSeriesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string pattern = std::string(GetParam()) + "/direct_series_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << GetParam();
    directory = pattern;
  }
  void TearDown() override { fs::remove_all(directory); }
  std::string directory;
};

TEST_P(DirectFileSeriesTest, EachFileReadsBackAsGivenWhateverItsSize) {
  DirectFileSeries series;
  // Small files (through the page cache) and large ones at, below and past
  // the block; the room grows and is reused, and a smaller file after a
  // larger one carries none of the larger's bytes.
  constexpr size_t kLarge = kDirectFileMinBytes;
  const std::vector<size_t> sizes = {0,          1,         kLarge - 1, kLarge,      kLarge + 1,
                                     3 << 20,    kLarge + kDirectBlock - 1, kLarge + 7, 2};
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::string path = directory + "/chunk." + std::to_string(i);
    const std::string bytes = Pattern(sizes[i], static_cast<unsigned>(i));
    std::string cause;
    ASSERT_TRUE(series.Put(path, bytes.data(), bytes.size(), &cause)) << cause;
    EXPECT_EQ(Contents(path), bytes);
    EXPECT_FALSE(fs::exists(PartialName(path)));
  }
  // Filled in place (as a compressor does), then put.
  const std::string bytes = Pattern(10000, 7);
  std::copy(bytes.begin(), bytes.end(), series.Reserve(bytes.size() + 100));
  std::string cause;
  ASSERT_TRUE(series.PutReserved(directory + "/filled", bytes.size(), &cause)) << cause;
  EXPECT_EQ(Contents(directory + "/filled"), bytes);
}

TEST_P(DirectFileSeriesTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  DirectFileSeries series;
  const std::string path = directory + "/chunk";
  const std::string old = Pattern(100, 1);
  std::string cause;
  ASSERT_TRUE(series.Put(path, old.data(), old.size(), &cause)) << cause;

  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous;
  limit.rlim_cur = kDirectFileMinBytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string large = Pattern(2 * kDirectFileMinBytes, 2);
  int failure = 0;
  const bool put = series.Put(path, large.data(), large.size(), &cause, &failure);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(put);
  EXPECT_EQ(failure, EFBIG) << cause;
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(Contents(path), old);
  EXPECT_FALSE(fs::exists(PartialName(path)));
  EXPECT_FALSE(series.Put(directory + "/missing/chunk", old.data(), old.size(), &cause, &failure));
  EXPECT_EQ(failure, ENOENT);
}

// /tmp takes O_DIRECT here (a disk); /dev/shm (tmpfs) refuses it.
INSTANTIATE_TEST_SUITE_P(FileSystems, DirectFileSeriesTest, ::testing::Values("/tmp", "/dev/shm"),
                         [](const auto& info) {
                           return std::string(info.param == std::string("/tmp") ? "Disk" : "Tmpfs");
                         });

}  // namespace
}  // namespace qv::host
