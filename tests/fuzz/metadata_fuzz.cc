// MetadataSingleTag::Restore of arbitrary text, through both of its entries
// (a C string, which ends at the first NUL, and a stream of all the bytes).
//
// What must hold for any text:
// - Restore depends on the text alone: a fresh tag and a tag that held other
//   fields restore to the same fields and give the same answer;
// - a restored tag survives Serialize and Restore unchanged, with the answer
//   true, and serialises to the same text again;
// - the answer is true exactly when the text holds four lines (the fourth
//   may end with the text instead of a line feed).
// The store is driven too: tags filed under the parts of the text, and the
// serialised store starts with the tag count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "framework/metadata.h"

namespace qv {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "metadata_fuzz: %s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

bool SameFields(const MetadataSingleTag& a, const MetadataSingleTag& b) {
  return a.GetName() == b.GetName() && a.GetDevice() == b.GetDevice() &&
         a.IsReadOnly() == b.IsReadOnly() && a.GetValue() == b.GetValue();
}

// Four lines: three line feeds with a fourth line after them, which may end
// with the text.
bool HoldsFourLines(const std::string& text) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at = text.find('\n', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return at < text.size();
}

void CheckRestore(const std::string& text, bool fromStream) {
  auto restore = [&](MetadataSingleTag& tag) {
    if (!fromStream) return tag.Restore(text.c_str());
    std::istringstream in(text);
    return tag.Restore(in);
  };
  MetadataSingleTag fresh;
  const bool answer = restore(fresh);
  MetadataSingleTag used("old name", "old device", true);
  used.SetValue("old value");
  if (restore(used) != answer || !SameFields(fresh, used)) Fail("Restore depends on the tag", text);
  if (answer != HoldsFourLines(text)) Fail("Restore's answer disagrees with the line count", text);

  const std::string serialized = fresh.Serialize();
  MetadataSingleTag again;
  std::istringstream in(serialized);  // a field may hold a NUL read from a stream
  if (!again.Restore(in)) Fail("a serialised tag does not restore", text);
  if (!SameFields(fresh, again)) Fail("a serialised tag restores different fields", text);
  if (again.Serialize() != serialized) Fail("serialising twice gives two texts", text);
  std::unique_ptr<MetadataTag> copy(fresh.Clone());
  if (copy->Serialize() != serialized) Fail("a clone serialises differently", text);
}

void CheckStore(const MetadataSingleTag& tag, const std::string& text) {
  ImageMetadata store;
  store.PutTag(tag.GetName().c_str(), tag.GetDevice().c_str(), tag.GetValue().c_str());
  store.PutTag(tag.GetValue().c_str(), "_", tag.GetName().c_str());
  const std::string serialized = store.Serialize();
  const std::string count = std::to_string(store.TagCount()) + "\n";
  if (serialized.compare(0, count.size(), count) != 0)
    Fail("the store's text lacks its count", text);
  for (const std::string& key : store.GetKeys()) {
    if (store.GetSingleTag(key.c_str()).GetQualifiedName() != key) Fail("a key moved", text);
  }
  store.RemoveTag(tag.GetQualifiedName().c_str());
  store.RemoveTag(tag.GetName().c_str());
  if (store.TagCount() > 1) Fail("RemoveTag left a tag", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRestore(bytes.c_str(), false);  // up to the first NUL, as a C caller hands it over
  CheckRestore(bytes, true);
  MetadataSingleTag tag;
  tag.Restore(bytes.c_str());
  CheckStore(tag, bytes);
  return 0;
}

}  // namespace qv
