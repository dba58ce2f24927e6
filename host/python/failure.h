// The one exception of the Python layer's C++ side. The bindings translate it
// into quorvex.Error (message, code, the device's own text); it never leaves
// the extension as a C++ exception.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace qv::host::python {

struct Failure : std::runtime_error {
  // A failure of the host side (no module, closed camera, ...): no code.
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
  // A device operation answered `code`; `deviceText` is its ErrorText.
  Failure(const std::string& message, int code, std::string deviceText)
      : std::runtime_error(message), code(code), deviceText(std::move(deviceText)) {}

  std::optional<int> code;
  std::string deviceText;
};

// A property the camera does not have: KeyError in Python.
struct UnknownProperty : std::runtime_error {
  explicit UnknownProperty(const std::string& name) : std::runtime_error(name) {}
};

}  // namespace qv::host::python
