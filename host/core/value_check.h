// Checks of --set values against what the camera says it accepts, before
// anything is written, so a refusal can say what would have been accepted.
// (A region goes to the camera as it is: host/core/region_report.h.)
//
// Contract: each returns "" when the value may be written, else the reason,
// naming the allowed values or the limits. A value that
// passes may still be refused by the device (its own answer is reported
// then). Numbers must be whole numbers for integer properties and numbers
// for float properties, written in decimal: the device itself would take
// "12abc" as 12, "abc" as 0 and "0x10" as 16.
// Thread-safety: the host thread that drives the device.
#pragma once

#include <string>
#include <vector>

#include "interface/mm_device.h"

namespace qv::host {

struct PropertyRules {
  int kind = 0;  // 1 string, 2 float, 3 integer
  std::vector<std::string> allowed;
  bool hasLimits = false;
  double lower = 0.0;
  double upper = 0.0;
};

PropertyRules ReadRules(MM::Device& device, const char* name);

// C's strtod and strtol read more than the decimal numbers a user means:
// hexadecimal ("0x10" is 16), "inf", "nan", leading blanks. True for plain
// decimal text only: a sign, digits and, when `fraction`, a decimal point
// and an exponent ("-1.5", ".5", "2e3").
bool DecimalText(const std::string& text, bool fraction);

// "" or why `value` does not fit `rules`.
std::string ValueProblem(const PropertyRules& rules, const std::string& value);

// "allowed values: 1, 2, 3" / "limits: 0.01 to 2000" / "" (anything goes)
std::string RulesText(const PropertyRules& rules);

}  // namespace qv::host
