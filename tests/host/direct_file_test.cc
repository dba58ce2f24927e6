// A DirectFile holds what was written wherever it was written (staged, on
// disk, held back), puts a link into the committed part of the file on disk
// only after what it links to, and on a full disk falls back to its last
// commit.
#include "host/io/direct_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qv::host {
namespace {

class DirectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/host_direct_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
    std::string error;
    file = DirectFile::Create(path, &error);
    ASSERT_NE(file, nullptr) << error;
  }
  void TearDown() override {
    file.reset();
    unlink(path.c_str());
  }

  // Writes `bytes` at `offset` into the file and the expected content.
  void WriteAt(uint64_t offset, const std::string& bytes) {
    file->Seek(static_cast<int64_t>(offset), SEEK_SET);
    ASSERT_EQ(file->Write(bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (expected.size() < offset + bytes.size()) expected.resize(offset + bytes.size(), '\0');
    expected.replace(offset, bytes.size(), bytes);
  }
  std::string ReadBack(uint64_t offset, size_t bytes) {
    std::string out(bytes, '?');
    file->Seek(static_cast<int64_t>(offset), SEEK_SET);
    out.resize(static_cast<size_t>(file->Read(out.data(), bytes)));
    return out;
  }
  // What the disk holds now, as a reader (or a file left by a kill) sees it.
  std::string OnDisk() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string path;
  std::unique_ptr<DirectFile> file;
  std::string expected;
};

std::string Pattern(size_t bytes, char seed) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(seed + i % 251);
  return text;
}

TEST_F(DirectFileTest, HoldsWhatWasWrittenWhereverItWent) {
  struct Step {
    const char* what;
    bool fromEnd;    // offset counts from the end of the file
    int64_t offset;
    size_t bytes;
    bool commit;
  };
  const Step steps[] = {
      {"header", false, 0, 16, false},
      {"a page larger than the staging buffer", true, 0, kStagingBytes + 12345, false},
      {"its directory, one byte past the end", true, 1, 300, false},
      {"the link in the header, already on disk", false, 4, 8, true},
      {"the next page", true, 0, 3 * kDirectBlock + 7, false},
      {"a link into the committed tail block", true, -5, 4, false},
      {"a small page", true, 0, 100, true},
      {"an overwrite of staged bytes", true, -50, 20, false},
  };
  char seed = 'a';
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int64_t base = step.fromEnd ? static_cast<int64_t>(file->Size()) : 0;
    const uint64_t at = static_cast<uint64_t>(base + step.offset);
    WriteAt(at, Pattern(step.bytes, seed++));
    ASSERT_EQ(file->Size(), expected.size());
    EXPECT_EQ(ReadBack(at, step.bytes), expected.substr(at, step.bytes));
    EXPECT_EQ(ReadBack(0, expected.size()), expected);
    if (step.commit) {
      ASSERT_TRUE(file->Commit());
    }
  }
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(OnDisk(), expected) << "the padding of the last block is trimmed";
}

TEST_F(DirectFileTest, ALinkReachesTheDiskOnlyAfterWhatItLinksTo) {
  WriteAt(0, Pattern(1000, 'a'));
  ASSERT_TRUE(file->Commit());
  const std::string committed = expected;
  // A new page, large enough that part of it goes to disk before the commit,
  // then the link to it in the committed part.
  WriteAt(expected.size(), Pattern(kStagingBytes + kDirectBlock, 'b'));
  WriteAt(4, "LINK");
  ASSERT_TRUE(file->Settle());
  const std::string cut = OnDisk();  // what a kill now would leave
  ASSERT_GT(cut.size(), committed.size()) << "part of the page is on disk";
  EXPECT_EQ(cut.substr(0, committed.size()), committed) << "the link is not";
  ASSERT_TRUE(file->Commit());
  ASSERT_TRUE(file->Settle());
  EXPECT_EQ(OnDisk().substr(0, expected.size()), expected);
}

// At every page libtiff reads the previous directory back and links the
// next one into it. Those blocks, at the end of the file at the last commit,
// come from memory: the caller waits for no write, and the link's blocks go
// to disk as they were written. Bytes changed on disk behind the file's back
// show where the disk was read instead.
TEST_F(DirectFileTest, ThePreviousPagesEndIsReadAndLinkedFromMemory) {
  const size_t pageBytes = kStagingBytes / 2 + 100;
  WriteAt(0, Pattern(pageBytes, 'a'));
  ASSERT_TRUE(file->Commit());
  ASSERT_TRUE(file->Settle());
  const uint64_t directory = pageBytes - 300;  // across the last two blocks
  const uint64_t block = directory / kDirectBlock * kDirectBlock;
  {
    const int other = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    const std::string changed(kDirectBlock, '#');
    EXPECT_EQ(::pwrite(other, changed.data(), changed.size(), static_cast<off_t>(block)),
              static_cast<ssize_t>(changed.size()));
    ::close(other);
  }
  // The next page, large enough that part of it goes to disk first.
  WriteAt(expected.size(), Pattern(kStagingBytes + kDirectBlock, 'b'));
  EXPECT_EQ(ReadBack(directory, 300), expected.substr(directory, 300));
  WriteAt(directory + 10, "LINK");
  ASSERT_TRUE(file->Commit());
  ASSERT_TRUE(file->Settle());
  EXPECT_EQ(OnDisk().substr(block, kDirectBlock), expected.substr(block, kDirectBlock));
}

// A large write whose memory lines up with the file's blocks (the file is
// padded so it does) goes to disk from that memory, without the staging
// copy: its blocks are on disk when Write() returns, and a link into the
// committed part still waits for the next commit.
TEST_F(DirectFileTest, ALargeWriteThatLinesUpGoesToDiskFromItsOwnMemory) {
  if (!file->direct()) GTEST_SKIP() << "no O_DIRECT on this file system";
  WriteAt(0, Pattern(100, 'a'));
  ASSERT_TRUE(file->Commit());
  const std::string committed = expected;
  for (const size_t misalignment : {size_t{0}, size_t{16}, size_t{kDirectBlock - 1}}) {
    SCOPED_TRACE(misalignment);
    const std::string bytes = Pattern(kUnstagedMinimum + 3 * kDirectBlock + 5, 'b');
    void* memory = nullptr;
    ASSERT_EQ(posix_memalign(&memory, kDirectBlock, bytes.size() + kDirectBlock), 0);
    std::unique_ptr<void, void (*)(void*)> owned(memory, std::free);
    unsigned char* data = static_cast<unsigned char*>(memory) + misalignment;
    std::memcpy(data, bytes.data(), bytes.size());
    const uint64_t before = file->Size();
    file->LineUpEnd(data, bytes.size());
    const uint64_t at = file->Size();
    ASSERT_LT(at - before, kDirectBlock);
    expected.resize(at, '\0');  // the padding
    file->Seek(0, SEEK_END);
    ASSERT_EQ(file->Write(data, bytes.size()), static_cast<ssize_t>(bytes.size()));
    expected += bytes;
    const uint64_t firstBlock = (at + kDirectBlock - 1) / kDirectBlock * kDirectBlock;
    const std::string disk = OnDisk();
    ASSERT_GE(disk.size(), firstBlock + kUnstagedMinimum) << "written before Write() returned";
    EXPECT_EQ(disk.substr(firstBlock, kUnstagedMinimum), expected.substr(firstBlock, kUnstagedMinimum));
    EXPECT_EQ(ReadBack(at, bytes.size()), bytes);
  }
  WriteAt(4, "LINK");
  EXPECT_EQ(OnDisk().substr(0, committed.size()), committed) << "the link waits for the commit";
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(OnDisk(), expected);
}

TEST_F(DirectFileTest, AFullDiskFailsTheFileAndCutsItBackToTheLastCommit) {
  WriteAt(0, Pattern(3 * kDirectBlock + 10, 'a'));
  ASSERT_TRUE(file->Commit());
  const std::string committed = expected;
  // A file-size limit is a full disk as far as the file can tell.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous;
  limit.rlim_cur = 64 * kDirectBlock;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string page = Pattern(kStagingBytes, 'b');
  file->Seek(0, SEEK_END);
  const bool wrote = file->Write(page.data(), page.size()) > 0 && file->Commit() && file->Settle();
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(wrote);
  EXPECT_TRUE(file->DiskFull()) << file->failure();
  EXPECT_EQ(file->Write("x", 1), -1) << "nothing more is written";
  EXPECT_FALSE(file->Close());
  EXPECT_EQ(OnDisk(), committed);
}

}  // namespace
}  // namespace qv::host
