/*
 * Implements the tag text format and the locked tag store. PutTag builds a read-only single tag,
 * files it under its qualified key and replaces any earlier tag with that key. GetSingleTag hands
 * back a copy, throwing MetadataKeyError when the key is absent or does not hold a single tag.
 * Serialize writes the tag count, then, per tag in key order, a kind line and the tag's own text.
 * Every store method takes the map's mutex, and null text arguments read as empty.
 */
#include "framework/metadata.h"

#include <cstdlib>
#include <sstream>

namespace qv {

namespace {

const char* OrEmpty(const char* text) { return text == nullptr ? "" : text; }

}  // namespace

MetadataTag::MetadataTag(std::string name, std::string deviceLabel, bool readOnly)
    : name(std::move(name)), deviceLabel(std::move(deviceLabel)), readOnly(readOnly) {}

std::string MetadataTag::GetQualifiedName() const {
  // Label "Cam" and name "Exposure" give "Cam-Exposure"; label "_" gives "Exposure". An empty
  // label still gets the dash: "-Exposure".
  return deviceLabel == "_" ? name : deviceLabel + "-" + name;
}

MetadataTag* MetadataSingleTag::Clone() const { return new MetadataSingleTag(*this); }

std::string MetadataSingleTag::Serialize() const {
  std::string out;
  // The 6 extra bytes are the four line feeds plus the two-character read-only line.
  out.reserve(name.size() + deviceLabel.size() + value.size() + 6);
  out += name;
  out += '\n';
  out += deviceLabel;
  out += '\n';
  out += readOnly ? "1\n" : "0\n";
  out += value;
  out += '\n';
  return out;
}

bool MetadataSingleTag::Restore(const char* text) {
  std::istringstream in(OrEmpty(text));
  return Restore(in);
}

bool MetadataSingleTag::Restore(std::istream& in) {
  // Every field is replaced, so the result depends on the text alone: a line
  // the text lacks reads as empty.
  std::string lines[4];
  // Counts the lines actually read, since getline stops early on short text.
  int read = 0;
  while (read < 4 && std::getline(in, lines[read])) ++read;
  name = std::move(lines[0]);
  deviceLabel = std::move(lines[1]);
  // An empty or non-numeric line parses as 0, so it restores as writable; "1" or "7" restore as
  // read-only.
  readOnly = std::strtol(lines[2].c_str(), nullptr, 10) != 0;
  value = std::move(lines[3]);
  // A final value line without a line feed still counts as read; any lines after the fourth are
  // left unread.
  return read == 4;
}

void ImageMetadata::PutTag(const char* name, const char* deviceLabel, const char* value) {
  auto tag = std::make_unique<MetadataSingleTag>(OrEmpty(name), OrEmpty(deviceLabel), true);
  tag->SetValue(OrEmpty(value));
  // The key is built before locking, so the lock covers only the map write.
  std::string key = tag->GetQualifiedName();
  MutexLock lock(mutex);
  // Assigning over an existing key destroys the tag it held.
  tags[std::move(key)] = std::move(tag);
}

void ImageMetadata::RemoveTag(const char* key) {
  MutexLock lock(mutex);
  tags.erase(OrEmpty(key));
}

MetadataSingleTag ImageMetadata::GetSingleTag(const char* key) const {
  MutexLock lock(mutex);
  auto it = tags.find(OrEmpty(key));
  if (it == tags.end()) throw MetadataKeyError();
  const MetadataSingleTag* single = it->second->AsSingleTag();
  if (single == nullptr) throw MetadataKeyError();
  // Returns a copy, so no pointer into the map outlives the lock.
  return *single;
}

void ImageMetadata::Clear() {
  MutexLock lock(mutex);
  tags.clear();
}

std::string ImageMetadata::Serialize() const {
  MutexLock lock(mutex);
  // An empty store serializes as "0\n"; two tags give "2\n" followed by two "s\n"-prefixed blocks.
  std::string out = std::to_string(tags.size());
  out += '\n';
  for (const auto& entry : tags) {
    out += entry.second->AsArrayTag() == nullptr ? "s\n" : "a\n";
    out += entry.second->Serialize();
  }
  return out;
}

std::vector<std::string> ImageMetadata::GetKeys() const {
  MutexLock lock(mutex);
  std::vector<std::string> keys;
  keys.reserve(tags.size());
  for (const auto& entry : tags) keys.push_back(entry.first);
  return keys;
}

std::size_t ImageMetadata::TagCount() const {
  MutexLock lock(mutex);
  return tags.size();
}

}  // namespace qv
