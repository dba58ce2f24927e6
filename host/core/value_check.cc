/*
 * Checks a --set value against rules read from the device. ReadRules collects the property's kind,
 * its allowed values and its limits. ValueProblem first checks the value against the allowed list,
 * if there is one. Otherwise it parses the value by kind, with DecimalText deciding what strtol or
 * strtod may see, and then compares it with the limits. RulesText builds the hint that each
 * message carries.
 */
#include "host/core/value_check.h"

#include <boost/format.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv::host {
namespace {

constexpr int kFloatKind = 2;
constexpr int kIntegerKind = 3;

}  // namespace

// One cursor `i` walks the text once; digits() moves it past a run of digits and returns how many
// there were. For example, ".5" with `fraction` gives no sign, 0 digits, the point, then 1 digit,
// so the mantissa has 1 digit and the text passes.
bool DecimalText(const std::string& text, bool fraction) {
  size_t i = 0;
  const auto digits = [&text, &i] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (fraction && i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // The mantissa counts digits on both sides of the point, so "." and "-" fail while "5." passes.
  if (mantissa == 0) return false;
  if (fraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit, so "1e" and "1e+" fail.
    if (digits() == 0) return false;
  }
  return i == text.size();
}

namespace {

// Text C would read as a number although it is not decimal ("0x10", " 5").
bool NumberToC(const std::string& text) {
  // True only when strtod reads the whole, non-empty text, for example "0x10", "inf" or " 5".
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end != text.c_str() && *end == '\0';
}

bool WholeDouble(const std::string& text, double* value) {
  if (!DecimalText(text, true)) return false;
  // errno is cleared first because strtod only sets it, to ERANGE, when the value is out of range.
  // "1e999" is therefore refused, and isfinite refuses what is left.
  errno = 0;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool WholeLong(const std::string& text, long* value) {
  // Without `fraction`, "1.5" stops at the point, so `i` does not reach the end and the text
  // fails.
  if (!DecimalText(text, false)) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// Why `value` is no number of the property's kind.
std::string NotANumber(const std::string& value, bool whole) {
  // For example, "0x10" gets "not a decimal number", while "12abc" gets "not a whole number" or
  // "not a number", depending on the kind.
  if (NumberToC(value) && !DecimalText(value, true)) return "not a decimal number";
  return whole ? "not a whole number" : "not a number";
}

// %.10g writes at most ten significant digits, so 2000 prints as "2000" and 0.01 as "0.01".
std::string Limit(double value) { return (boost::format("%.10g") % value).str(); }

std::string Joined(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ", ") + value;
  return text;
}

}  // namespace

PropertyRules ReadRules(MM::Device& device, const char* name) {
  PropertyRules rules;
  device.PropertyKindOf(name, rules.kind);
  const unsigned count = device.AllowedValueCount(name);
  for (unsigned i = 0; i < count; ++i) {
    // The buffer starts zeroed, and its last byte is forced to '\0' afterwards, so push_back
    // always reads a terminated string, even when the device filled the whole buffer.
    char allowed[HostStringLimit] = {};
    if (device.AllowedValueAt(name, i, allowed)) {
      allowed[HostStringLimit - 1] = '\0';
      rules.allowed.push_back(allowed);
    }
  }
  device.PropertyHasLimits(name, rules.hasLimits);
  // The limits are read only when the device reports them; otherwise `lower` and `upper` stay 0
  // and are never compared.
  if (rules.hasLimits) {
    device.PropertyLowerLimit(name, rules.lower);
    device.PropertyUpperLimit(name, rules.upper);
  }
  return rules;
}

std::string RulesText(const PropertyRules& rules) {
  if (!rules.allowed.empty()) return "allowed values: " + Joined(rules.allowed);
  if (rules.hasLimits) return "limits: " + Limit(rules.lower) + " to " + Limit(rules.upper);
  return "";
}

std::string ValueProblem(const PropertyRules& rules, const std::string& value) {
  // An allowed list takes precedence over the kind and the limits. The match is on exact text, so
  // "1.0" does not match an allowed "1".
  if (!rules.allowed.empty()) {
    for (const std::string& allowed : rules.allowed) {
      if (allowed == value) return "";
    }
    return "not an allowed value (" + RulesText(rules) + ")";
  }
  const std::string rulesText = RulesText(rules);
  const std::string hint = rulesText.empty() ? "" : " (" + rulesText + ")";
  double number = 0.0;
  // Kind 3 is parsed as a whole number and kind 2 as a decimal number; any other kind accepts
  // every value.
  if (rules.kind == kIntegerKind) {
    long whole = 0;
    if (!WholeLong(value, &whole)) return NotANumber(value, true) + hint;
    number = static_cast<double>(whole);
  } else if (rules.kind == kFloatKind) {
    if (!WholeDouble(value, &number)) return NotANumber(value, false) + hint;
  } else {
    return "";
  }
  // Both limits are inclusive: a value equal to `lower` or `upper` passes.
  if (rules.hasLimits && (number < rules.lower || number > rules.upper)) {
    return "outside the " + RulesText(rules);
  }
  return "";
}

}  // namespace qv::host
