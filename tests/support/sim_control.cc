/*
 * SimControl holds one function pointer per name in QV_SIM_CONTROL_FUNCTIONS. Bind fills each
 * pointer by looking up "QvSim" plus that name with dlsym in a library handle, and collects every
 * name it fails to find. BindLoaded takes the handle of an instance the process has already
 * loaded. The helper methods wrap control functions that write into caller buffers, sizing the
 * buffer first and splitting or trimming the text afterwards.
 */
#include "tests/support/sim_control.h"

#include <dlfcn.h>

namespace qv::test {

bool SimControl::Bind(void* handle, std::string* missing) {
  bool complete = handle != nullptr;
  // With a null handle the lambda returns at once, so every member stays null and only this text
  // is reported.
  if (handle == nullptr) *missing = "the library itself";
  auto bind = [&](auto& function, const char* name) {
    if (handle == nullptr) return;
    // The void pointer from dlsym is cast to the type of the member being bound.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr) {
      complete = false;
      *missing += std::string(missing->empty() ? "" : ", ") + name;
    }
  };
// For example, Reset is looked up as "QvSimReset".
#define QV_SIM_CONTROL_BIND(name) bind(name, "QvSim" #name);
  QV_SIM_CONTROL_FUNCTIONS(QV_SIM_CONTROL_BIND)
#undef QV_SIM_CONTROL_BIND
  return complete;
}

bool SimControl::BindLoaded(const std::string& path, std::string* missing) {
  // RTLD_NOLOAD hands back the loaded instance (and takes a reference the
  // process keeps, as the module keeps its own).
  return Bind(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), missing);
}

std::vector<std::string> SimControl::CallLines(const char* camera) const {
  // The buffer starts at 1 MiB. Whenever the returned length does not fit below the buffer size,
  // the buffer grows to that length plus one for the terminator and the call is retried.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const int length = CallLog(camera, buffer.data(), static_cast<int>(buffer.size()));
    if (length < static_cast<int>(buffer.size())) break;
    buffer.resize(static_cast<size_t>(length) + 1);
  }
  std::vector<std::string> lines;
  const std::string all(buffer.data());
  // Only text ended by '\n' becomes a line, so a final line without a newline is dropped.
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

int SimControl::State(const char* camera, const char* name) const {
  int value = -1;
  // A failing lookup also answers -1, which cannot be told apart from a stored -1.
  if (GetState(camera, name, &value) != 0) return -1;
  return value;
}

std::string SimControl::OpenTextOf(const char* camera) const {
  // The first call, given a null buffer, reports the length. The extra byte holds the terminator
  // and is removed afterwards.
  std::string text(static_cast<size_t>(OpenText(camera, nullptr, 0)) + 1, '\0');
  OpenText(camera, text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

}  // namespace qv::test
