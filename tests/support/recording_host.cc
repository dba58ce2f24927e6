/*
 * RecordingHost implements the HostCore callbacks by appending records under one mutex, and its
 * accessors return copies taken under the same lock. Each callback that supports a reaction copies
 * the installed shared_ptr while locked and calls it after unlocking. A reaction may therefore
 * call back into the host or replace itself, and the function it runs stays alive meanwhile.
 * PushImage locks twice: first to read the probe and touch flags, then, after reading the pixels
 * unlocked, to record the push, add the touch sum and take the next scripted answer. The wait
 * helpers poll the accessors through WaitUntil.
 */
#include "tests/support/recording_host.h"

#include <algorithm>
#include <utility>

#include "tests/support/wait.h"

namespace qv::test {
namespace {

// WaitUntil still stretches this limit by kSlowdown.
constexpr double kChangeWaitSeconds = 5.0;

// A null device selects every record, and the result is a copy.
template <class Record>
std::vector<Record> OfDevice(const std::vector<Record>& records, const MM::Device* device) {
  std::vector<Record> picked;
  for (const Record& record : records) {
    if (device == nullptr || record.device == device) picked.push_back(record);
  }
  return picked;
}

// This uses the same filter as OfDevice but counts without copying.
template <class Record>
size_t CountOfDevice(const std::vector<Record>& records, const MM::Device* device) {
  return static_cast<size_t>(std::count_if(records.begin(), records.end(), [&](const Record& r) {
    return device == nullptr || r.device == device;
  }));
}

template <class Reaction>
std::shared_ptr<const Reaction> Shared(Reaction reaction) {
  // An empty function becomes null, so the callbacks skip it. Holding the reaction as a shared_ptr
  // to const lets a callback keep its own reference after the lock is released, even if a new
  // reaction replaces it meanwhile.
  return reaction ? std::make_shared<const Reaction>(std::move(reaction)) : nullptr;
}

std::string OrEmpty(const char* text) { return text != nullptr ? text : ""; }

constexpr size_t kPageBytes = 4096;

// A sum over one byte per page and the last byte of the frame.
unsigned TouchFrame(const unsigned char* pixels, size_t size) {
  // A null or empty frame reads nothing and adds 0.
  if (pixels == nullptr || size == 0) return 0;
  // Starting from the last byte also covers the tail past the last page boundary. For example,
  // size 10000 reads offsets 9999, 0, 4096 and 8192.
  unsigned sum = pixels[size - 1];
  for (size_t i = 0; i < size; i += kPageBytes) sum += pixels[i];
  return sum;
}

}  // namespace

void RecordingHost::ReactToPush(PushReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex);
  // A callback already running keeps the reaction it copied, and the new one applies from the next
  // callback on.
  onPush = Shared(std::move(reaction));
}

void RecordingHost::ReactToChange(ChangeReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex);
  onChange = Shared(std::move(reaction));
}

void RecordingHost::ReactToFinish(FinishReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex);
  onFinish = Shared(std::move(reaction));
}

void RecordingHost::AnswerPushesWith(std::deque<int> answers) {
  std::lock_guard<std::mutex> hold(mutex);
  pushAnswers = std::move(answers);
}

void RecordingHost::ProbePushedFrames(bool probe) {
  std::lock_guard<std::mutex> hold(mutex);
  probeFrames = probe;
}

void RecordingHost::TouchPushedPixels(bool touch) {
  std::lock_guard<std::mutex> hold(mutex);
  touchPixels = touch;
}

// nullTexts and touched are not reset here, so they count across Clear.
void RecordingHost::Clear() {
  std::lock_guard<std::mutex> hold(mutex);
  logs.clear();
  changes.clear();
  pushes.clear();
  finishes.clear();
  exposureAnnouncements = 0;
  clears = 0;
}

std::vector<LogLine> RecordingHost::Logs() const {
  std::lock_guard<std::mutex> hold(mutex);
  return logs;
}

// The lock is taken once inside Logs, and the texts are built from that copy.
std::vector<std::string> RecordingHost::LogTexts() const {
  std::vector<std::string> texts;
  for (const LogLine& line : Logs()) texts.push_back(line.text);
  return texts;
}

std::vector<Change> RecordingHost::Changes(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex);
  return OfDevice(changes, device);
}

std::vector<std::string> RecordingHost::ChangeTexts(const std::string& prefix) const {
  std::vector<std::string> texts;
  for (const Change& change : Changes()) {
    std::string text = change.name + "=" + change.value;
    // rfind at position 0 tests for a prefix, so an empty prefix matches every change. For
    // example, "Exposure" matches "Exposure=10".
    if (text.rfind(prefix, 0) == 0) texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> RecordingHost::ChangedNames() const {
  std::vector<std::string> names;
  for (const Change& change : Changes()) names.push_back(change.name);
  return names;
}

std::vector<Push> RecordingHost::Pushes(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex);
  return OfDevice(pushes, device);
}

size_t RecordingHost::PushCount(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex);
  return CountOfDevice(pushes, device);
}

std::vector<std::string> RecordingHost::PushedMetadata() const {
  std::vector<std::string> texts;
  for (const Push& push : Pushes()) texts.push_back(push.metadata);
  return texts;
}

std::vector<Finish> RecordingHost::Finishes(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex);
  return OfDevice(finishes, device);
}

size_t RecordingHost::FinishCount(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex);
  return CountOfDevice(finishes, device);
}

std::vector<int> RecordingHost::FinishStatuses() const {
  std::vector<int> statuses;
  for (const Finish& finish : Finishes()) statuses.push_back(finish.status);
  return statuses;
}

int RecordingHost::ExposureAnnouncements() const {
  std::lock_guard<std::mutex> hold(mutex);
  return exposureAnnouncements;
}

int RecordingHost::Clears() const {
  std::lock_guard<std::mutex> hold(mutex);
  return clears;
}

int RecordingHost::NullTexts() const {
  std::lock_guard<std::mutex> hold(mutex);
  return nullTexts;
}

bool RecordingHost::WaitFor(const std::function<bool()>& done, double seconds) const {
  return WaitUntil(done, seconds);
}

std::vector<std::string> RecordingHost::WaitForChanges(const std::string& prefix,
                                                       size_t count) const {
  // The wait's result is ignored, so on timeout the texts returned may number fewer than count.
  WaitUntil([&] { return ChangeTexts(prefix).size() >= count; }, kChangeWaitSeconds);
  return ChangeTexts(prefix);
}

int RecordingHost::LogMessage(const MM::Device* caller, const char* text, bool debugOnly) {
  std::lock_guard<std::mutex> hold(mutex);
  // A null text is still recorded, as an empty line.
  if (text == nullptr) ++nullTexts;
  logs.push_back(LogLine{caller, OrEmpty(text), debugOnly});
  return 0;
}

int RecordingHost::OnPropertyChanged(const MM::Device* caller, const char* name,
                                     const char* value) {
  // The record is built before locking and carries the id of the calling thread.
  const Change change{caller, OrEmpty(name), OrEmpty(value), std::this_thread::get_id()};
  std::shared_ptr<const ChangeReaction> reaction;
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (name == nullptr || value == nullptr) ++nullTexts;
    changes.push_back(change);
    reaction = onChange;
  }
  // The reaction runs unlocked, after the change is stored, so Changes() called inside it already
  // includes this change.
  if (reaction) (*reaction)(change);
  return 0;
}

int RecordingHost::OnExposureChanged(const MM::Device*, double) {
  std::lock_guard<std::mutex> hold(mutex);
  ++exposureAnnouncements;
  return 0;
}

int RecordingHost::AcquisitionFinished(const MM::Device* caller, int status) {
  const Finish finish{caller, status, std::this_thread::get_id()};
  std::shared_ptr<const FinishReaction> reaction;
  {
    std::lock_guard<std::mutex> hold(mutex);
    finishes.push_back(finish);
    reaction = onFinish;
  }
  if (reaction) (*reaction)(finish);
  return 0;
}

// Nothing is recorded, and every call answers 0.
int RecordingHost::PrepareForAcquisition(const MM::Device*) { return 0; }

int RecordingHost::PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                             unsigned height, unsigned bytesPerPixel, const char* metadata,
                             bool process) {
  Push push;
  push.device = caller;
  push.pixels = pixels;
  push.width = width;
  push.height = height;
  push.bytes = bytesPerPixel;
  push.metadata = OrEmpty(metadata);
  push.process = process;
  push.thread = std::this_thread::get_id();
  bool probe = false, touch = false;
  {
    std::lock_guard<std::mutex> hold(mutex);
    probe = probeFrames;
    touch = touchPixels;
  }
  // Read outside the lock: other devices push meanwhile.
  if (probe) push.frame = ProbeFrame(pixels, width, height, bytesPerPixel);
  // The size is computed in size_t so that width x height x bytes does not wrap in unsigned.
  const unsigned sum = touch ? TouchFrame(pixels, size_t{width} * height * bytesPerPixel) : 0;
  std::shared_ptr<const PushReaction> reaction;
  int answer = 0;
  {
    std::lock_guard<std::mutex> hold(mutex);
    // The sum is stored in a member so the reads in TouchFrame have a use.
    touched += sum;
    if (metadata == nullptr) ++nullTexts;
    pushes.push_back(push);
    reaction = onPush;
    // Scripted answers are used one per push, in order, and once they run out the answer is 0.
    if (!pushAnswers.empty()) {
      answer = pushAnswers.front();
      pushAnswers.pop_front();
    }
  }
  // The reaction runs after the push is recorded, so PushCount() inside it already counts this
  // push.
  if (reaction) (*reaction)(push);
  return answer;
}

int RecordingHost::ClearImageQueue(const MM::Device*) {
  std::lock_guard<std::mutex> hold(mutex);
  ++clears;
  return 0;
}

}  // namespace qv::test
