// Property writes and by-position camera operations with fuzzed names, values
// and numbers. The built module is loaded once through the host's loader,
// with the simulated SDK next to it, and every camera it offers is
// initialised once; each input is then a short script of operations on them.
// Nothing may crash, hang or trip a sanitizer, every text handed back fits
// the host's buffer, and every answer is a device code.
//
// An input is text, one operation per line (at most 48 lines):
//   m N          pick camera N (modulo the number of cameras)
//   w NAME=VALUE WriteProperty      r NAME        ReadProperty and its queries
//   a NAME IDX   AllowedValueAt     n IDX         PropertyNameAt
//   s NAME OPS   property sequence: OPS letters b(egin) e(nd) r(eset) c(ommit)
//                and a(ppend "1")
//   e MS         SetExposure        b N           SetBinFactor
//   g X Y W H    SetRegion          G             GetRegion       c  ClearRegion
//   q N MS F     StartSequence(N, MS, F != 0), then StopSequence
//   Q MS         StartContinuousSequence(MS), then StopSequence
//   k N          ChannelPixels, ComponentName and ChannelName of N
//   x N          ErrorText          d MS          SetDelayMs
//   l TEXT       SetLabel, GetLabel p TEXT        SetParentId, GetParentId
//   t KEY=VALUE  AddCameraTag, GetCameraTags, RemoveCameraTag
// A NAME "#N" is the N-th property (modulo their count); a VALUE "@N" is the
// N-th allowed value of the property; a NAME or VALUE "*N C" is N (at most
// 1 MiB) copies of the character C. Numbers are read as strtod / strtol /
// strtoul read them, so "nan", "inf", "-1" and "1e400" reach the device.
//
// The simulated SDK's call log is switched off: it would only grow. At exit
// the cameras are shut down and deleted, as a host leaves them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/device_error.h"
#include "host/core/module_loader.h"
#include "interface/host_core.h"
#include "interface/mm_device.h"
#include "tests/support/recording_host.h"

namespace qv {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

struct Harness {
  std::unique_ptr<qv::host::ModuleLoader> loader;
  // Accepts everything; reads every pushed frame whole (AddressSanitizer
  // checks the array) and counts null texts, each a fault.
  test::RecordingHost host;
  std::vector<MM::Camera*> cameras;
};

Harness* harness = nullptr;

// At exit, before LeakSanitizer's own exit check: the cameras stop their
// threads and go, the way a host leaves, so the check sees a quiet module.
void ShutDownCameras() {
  for (MM::Camera* camera : harness->cameras) {
    camera->StopSequence();
    camera->Shutdown();
    harness->loader->exports().deleteDevice(camera);
  }
  harness->cameras.clear();
}

bool IsDeviceCode(int code) {
  if (code == DeviceError::Ok) return true;
  for (const DeviceError::StandardText& entry : DeviceError::kStandardTexts) {
    if (entry.code == code) return true;
  }
  return false;
}

void CheckCode(const char* operation, int code) {
  if (!IsDeviceCode(code)) Fail(operation, "answered " + std::to_string(code));
}

// A host buffer of exactly HostStringLimit bytes on the heap, so that
// AddressSanitizer sees a write past it; checked for its terminator.
class HostText {
 public:
  HostText() : bytes(HostStringLimit, '\x7f') {}
  char* data() { return bytes.data(); }
  void CheckTerminated(const char* operation) const {
    if (std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) Fail(operation, "no NUL");
  }
  std::string Text() const { return std::string(bytes.data()); }

 private:
  std::vector<char> bytes;
};

std::string Word(const std::string& line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  return line.substr(start, at - start);
}

double Real(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
long Integer(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
unsigned long Unsigned(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); }

// "*N C": N copies of C; anything else as it is.
std::string Expand(const std::string& text) {
  if (text.size() < 2 || text[0] != '*') return text;
  char* end = nullptr;
  const unsigned long count = std::strtoul(text.c_str() + 1, &end, 10);
  const char fill = (*end == ' ' && end[1] != '\0') ? end[1] : 'x';
  return std::string(count > (1ul << 20) ? (1ul << 20) : count, fill);
}

std::string PropertyName(MM::Camera& camera, const std::string& text) {
  if (text.empty() || text[0] != '#') return Expand(text);
  const unsigned count = camera.PropertyCount();
  if (count == 0) return "";
  HostText name;
  if (!camera.PropertyNameAt(static_cast<unsigned>(Unsigned(text.substr(1)) % count), name.data()))
    return "";
  name.CheckTerminated("PropertyNameAt");
  return name.Text();
}

std::string PropertyValue(MM::Camera& camera, const std::string& name, const std::string& text) {
  if (text.empty() || text[0] != '@') return Expand(text);
  const unsigned count = camera.AllowedValueCount(name.c_str());
  if (count == 0) return text.substr(1);
  HostText value;
  if (!camera.AllowedValueAt(name.c_str(), static_cast<unsigned>(Unsigned(text.substr(1)) % count),
                             value.data()))
    Fail("AllowedValueAt", "refused an index below the count");
  value.CheckTerminated("AllowedValueAt");
  return value.Text();
}

void QueryProperty(MM::Camera& camera, const std::string& name) {
  HostText value;
  const int read = camera.ReadProperty(name.c_str(), value.data());
  CheckCode("ReadProperty", read);
  if (read == DeviceError::Ok) value.CheckTerminated("ReadProperty");
  bool flag = false;
  double bound = 0;
  int kind = 0;
  long capacity = 0;
  CheckCode("IsPropertyReadOnly", camera.IsPropertyReadOnly(name.c_str(), flag));
  CheckCode("IsPropertyPreInit", camera.IsPropertyPreInit(name.c_str(), flag));
  CheckCode("PropertyHasLimits", camera.PropertyHasLimits(name.c_str(), flag));
  CheckCode("PropertyLowerLimit", camera.PropertyLowerLimit(name.c_str(), bound));
  CheckCode("PropertyUpperLimit", camera.PropertyUpperLimit(name.c_str(), bound));
  CheckCode("PropertyKindOf", camera.PropertyKindOf(name.c_str(), kind));
  CheckCode("PropertyCanSequence", camera.PropertyCanSequence(name.c_str(), flag));
  CheckCode("PropertySequenceCapacity", camera.PropertySequenceCapacity(name.c_str(), capacity));
  const unsigned allowed = camera.AllowedValueCount(name.c_str());
  if (allowed > 0) {
    HostText last;
    if (!camera.AllowedValueAt(name.c_str(), allowed - 1, last.data()))
      Fail("AllowedValueAt", "refused the last index");
    last.CheckTerminated("AllowedValueAt");
  }
  if (camera.PropertyExists(name.c_str()) && read == DeviceError::InvalidPropertyName)
    Fail("ReadProperty", "answered 2 for an existing property " + name);
}

void SequenceOperations(MM::Camera& camera, const std::string& name, const std::string& ops) {
  for (char op : ops.substr(0, 8)) {
    switch (op) {
      case 'b':
        CheckCode("BeginPropertySequence", camera.BeginPropertySequence(name.c_str()));
        break;
      case 'e':
        CheckCode("EndPropertySequence", camera.EndPropertySequence(name.c_str()));
        break;
      case 'r':
        CheckCode("ResetPropertySequence", camera.ResetPropertySequence(name.c_str()));
        break;
      case 'c':
        CheckCode("CommitPropertySequence", camera.CommitPropertySequence(name.c_str()));
        break;
      case 'a':
        CheckCode("AppendPropertySequence", camera.AppendPropertySequence(name.c_str(), "1"));
        break;
      default:
        break;
    }
  }
}

void StopAndCheck(MM::Camera& camera) {
  CheckCode("StopSequence", camera.StopSequence());
  if (camera.IsSequenceRunning()) Fail("StopSequence", "the sequence still runs");
}

void Run(MM::Camera*& camera, const std::string& line) {
  if (line.empty()) return;
  const std::string rest = line.size() > 2 ? line.substr(2) : "";
  std::size_t at = 0;
  switch (line[0]) {
    case 'm':
      camera = harness->cameras[Unsigned(rest) % harness->cameras.size()];
      break;
    case 'w': {
      const std::size_t equals = rest.find('=');
      const std::string name = PropertyName(*camera, rest.substr(0, equals));
      const std::string value =
          equals == std::string::npos ? "" : PropertyValue(*camera, name, rest.substr(equals + 1));
      CheckCode("WriteProperty", camera->WriteProperty(name.c_str(), value.c_str()));
      break;
    }
    case 'r':
      QueryProperty(*camera, PropertyName(*camera, rest));
      break;
    case 'a': {
      const std::string name = PropertyName(*camera, Word(rest, at));
      const unsigned index = static_cast<unsigned>(Unsigned(Word(rest, at)));
      HostText value;
      const bool found = camera->AllowedValueAt(name.c_str(), index, value.data());
      if (found != (index < camera->AllowedValueCount(name.c_str())))
        Fail("AllowedValueAt", "disagrees with AllowedValueCount");
      if (found) value.CheckTerminated("AllowedValueAt");
      break;
    }
    case 'n': {
      const unsigned index = static_cast<unsigned>(Unsigned(rest));
      HostText name;
      const bool found = camera->PropertyNameAt(index, name.data());
      if (found != (index < camera->PropertyCount()))
        Fail("PropertyNameAt", "disagrees with PropertyCount");
      if (found) name.CheckTerminated("PropertyNameAt");
      break;
    }
    case 's': {
      const std::string name = PropertyName(*camera, Word(rest, at));
      SequenceOperations(*camera, name, Word(rest, at));
      break;
    }
    case 'e':
      camera->SetExposure(Real(rest));
      if (std::isnan(camera->GetExposure())) Fail("GetExposure", "NaN");
      break;
    case 'b':
      CheckCode("SetBinFactor", camera->SetBinFactor(static_cast<int>(Integer(rest))));
      break;
    case 'g': {
      unsigned v[4];
      for (unsigned& each : v) each = static_cast<unsigned>(Unsigned(Word(rest, at)));
      CheckCode("SetRegion", camera->SetRegion(v[0], v[1], v[2], v[3]));
      break;
    }
    case 'G': {
      unsigned x = 0, y = 0, w = 0, h = 0;
      CheckCode("GetRegion", camera->GetRegion(x, y, w, h));
      break;
    }
    case 'c':
      CheckCode("ClearRegion", camera->ClearRegion());
      break;
    case 'q': {
      const long count = Integer(Word(rest, at));
      const double interval = Real(Word(rest, at));
      const bool stop = Integer(Word(rest, at)) != 0;
      CheckCode("StartSequence", camera->StartSequence(count, interval, stop));
      StopAndCheck(*camera);
      break;
    }
    case 'Q':
      CheckCode("StartContinuousSequence", camera->StartContinuousSequence(Real(rest)));
      StopAndCheck(*camera);
      break;
    case 'k': {
      const unsigned index = static_cast<unsigned>(Unsigned(rest));
      static_cast<void>(camera->ChannelPixels(index));
      HostText name;
      const int component = camera->ComponentName(index, name.data());
      CheckCode("ComponentName", component);
      if (component == DeviceError::Ok) name.CheckTerminated("ComponentName");
      HostText channel;
      const int named = camera->ChannelName(index, channel.data());
      CheckCode("ChannelName", named);
      if (named == DeviceError::Ok) channel.CheckTerminated("ChannelName");
      break;
    }
    case 'x': {
      HostText text;
      camera->ErrorText(static_cast<int>(Integer(rest)), text.data());
      text.CheckTerminated("ErrorText");
      break;
    }
    case 'd':
      camera->SetDelayMs(Real(rest));
      break;
    case 'l': {
      camera->SetLabel(Expand(rest).c_str());
      HostText label;
      camera->GetLabel(label.data());
      label.CheckTerminated("GetLabel");
      break;
    }
    case 'p': {
      camera->SetParentId(Expand(rest).c_str());
      HostText parent;
      camera->GetParentId(parent.data());
      parent.CheckTerminated("GetParentId");
      break;
    }
    case 't': {
      const std::size_t equals = rest.find('=');
      const std::string key = Expand(rest.substr(0, equals));
      const std::string value = equals == std::string::npos ? "" : Expand(rest.substr(equals + 1));
      camera->AddCameraTag(key.c_str(), "_", value.c_str());
      HostText tags;
      camera->GetCameraTags(tags.data());
      tags.CheckTerminated("GetCameraTags");
      camera->RemoveCameraTag(key.c_str());
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QUORVEX_SIM_CONFIG", R"({"callLog": false})", 1);
  harness = new Harness;
  harness->host.TouchPushedPixels(true);
  std::string error;
  harness->loader =
      qv::host::ModuleLoader::Open(qv::host::ModulePathIn(qv::host::BuiltAdapterDir()), &error);
  if (harness->loader == nullptr) Fail("loading the module", error);
  const qv::host::ModuleExports& exports = harness->loader->exports();
  for (const qv::host::OfferedDevice& offered : harness->loader->ListDevices()) {
    MM::Device* device = exports.createDevice(offered.name.c_str());
    if (device == nullptr || device->DeviceType() != CameraDeviceType)
      Fail("creating", offered.name);
    auto* camera = static_cast<MM::Camera*>(device);
    camera->SetCallback(&harness->host);
    if (camera->Initialize() != DeviceError::Ok) Fail("initialising", offered.name);
    harness->cameras.push_back(camera);
  }
  if (harness->cameras.empty()) Fail("loading the module", "no camera offered");
  std::atexit(ShutDownCameras);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  MM::Camera* camera = harness->cameras.front();
  std::size_t start = 0;
  for (int lines = 0; lines < 48 && start <= input.size(); ++lines) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // Texts reach the device as C strings: a NUL ends them.
    std::string line = input.substr(start, end - start);
    line.resize(std::strlen(line.c_str()));
    Run(camera, line);
    start = end + 1;
  }
  if (harness->host.NullTexts() != 0) Fail("the host core", "was handed a null text");
  harness->host.Clear();  // the records of one input are not needed for the next
  return 0;
}

}  // namespace qv
