// A BlockWindow holds the bytes of the file's last blocks written, as the
// file will hold them: appends slide it along (keeping what it held when
// they meet), overlays replace what they cover, and a gap starts it anew.
#include "host/io/block_window.h"

#include <gtest/gtest.h>

#include <string>

#include "host/io/direct_file.h"

namespace qv::host {
namespace {

constexpr size_t kBlock = kDirectBlock;

// One write and the range the window must hold exactly afterwards: expectSize bytes from
// expectFrom.
struct Step {
  const char* what;
  bool append;  // else an overlay
  uint64_t offset;
  size_t bytes;
  uint64_t expectFrom;  // the window afterwards
  size_t expectSize;
};

TEST(BlockWindowTest, HoldsTheFileAsTheWritesLeaveIt) {
  // Traced: the appends at 0 and kBlock meet, giving 0 to 3 blocks. The third rewrites block 2 and
  // runs to 5 blocks. The append at 4 blocks ends at 5 blocks plus kWindowBytes, so only its last
  // kWindowBytes, from 5 blocks, stay held. The next append slides that start on by its 3 blocks,
  // to 8.
  const Step steps[] = {
      {"a first block", true, 0, kBlock, 0, kBlock},
      {"the next blocks, meeting it", true, kBlock, 2 * kBlock, 0, 3 * kBlock},
      {"the last block again, longer", true, 2 * kBlock, 3 * kBlock, 0, 5 * kBlock},
      {"an overlay across its start", false, 0, 100, 0, 5 * kBlock},
      {"an overlay past its end", false, 5 * kBlock - 10, 50, 0, 5 * kBlock},
      {"more than it holds: its end stays", true, 4 * kBlock, kWindowBytes + kBlock, 5 * kBlock,
       kWindowBytes},
      {"a few blocks more: it slides", true, 5 * kBlock + kWindowBytes, 3 * kBlock, 8 * kBlock,
       kWindowBytes},
      {"after a gap: it starts anew", true, 40 * kWindowBytes, 2 * kBlock, 40 * kWindowBytes,
       2 * kBlock},
      {"an overlay inside", false, 40 * kWindowBytes + 7, 5000, 40 * kWindowBytes, 2 * kBlock},
      {"a write before it: nothing changes", false, 100, 300, 40 * kWindowBytes, 2 * kBlock},
  };
  BlockWindow window;
  ASSERT_TRUE(window.Allocate());
  std::string file;  // what the file holds
  char seed = 'a';
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::string bytes(step.bytes, '\0');
    // Each step's bytes start from a new seed and repeat only every 251 bytes, so bytes taken from
    // a wrong step or offset rarely match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i % 251);
    ++seed;
    // The string models the file: it is grown with zeros, then written over, and CopyOut must
    // match it.
    if (file.size() < step.offset + step.bytes) file.resize(step.offset + step.bytes, '\0');
    file.replace(step.offset, step.bytes, bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (step.append) {
      window.Append(data, step.bytes, step.offset);
    } else {
      window.Overlay(data, step.bytes, step.offset);
    }
    // The window must hold exactly the expected range, not one byte past its end and not the byte
    // before its start.
    EXPECT_TRUE(window.Covers(step.expectFrom, step.expectSize));
    EXPECT_FALSE(window.Covers(step.expectFrom, step.expectSize + 1));
    if (step.expectFrom > 0) {
      EXPECT_FALSE(window.Covers(step.expectFrom - 1, 1));
    }
    // Filled with '?' so that a byte CopyOut leaves alone fails the comparison.
    std::string held(step.expectSize, '?');
    window.CopyOut(reinterpret_cast<unsigned char*>(held.data()), held.size(), step.expectFrom);
    EXPECT_EQ(held, file.substr(step.expectFrom, step.expectSize));
  }
}

TEST(BlockWindowTest, ACopyHoldsTheSameBytesAndStaysApart) {
  // Assign must give the copy bytes of its own, so the overlay on the original afterwards leaves
  // the copy's 'x's.
  BlockWindow window, copy;
  ASSERT_TRUE(window.Allocate());
  ASSERT_TRUE(copy.Allocate());
  const std::string first(2 * kBlock, 'x');
  window.Append(reinterpret_cast<const unsigned char*>(first.data()), first.size(), 8 * kBlock);
  copy.Assign(window);
  window.Overlay(reinterpret_cast<const unsigned char*>("yy"), 2, 8 * kBlock);
  ASSERT_TRUE(copy.Covers(8 * kBlock, first.size()));
  std::string held(first.size(), '?');
  copy.CopyOut(reinterpret_cast<unsigned char*>(held.data()), held.size(), 8 * kBlock);
  EXPECT_EQ(held, first);
}

}  // namespace
}  // namespace qv::host
