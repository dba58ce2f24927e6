/*
 * Keeps one device property's state behind its own mutex: optional numeric limits, an
 * allowed-value list, a value sequence and a shared action functor. Text, float and integer kinds
 * convert between strings, doubles and longs through the value_text helpers. Numeric setters
 * refuse a value outside active limits and keep the old one. Limits and an allowed-value list
 * exclude each other: limits set on a listed property store their bounds but stay off, and a
 * non-empty list switches limits off. Actions run on a shared copy taken under the lock and
 * executed without it.
 */
#include "framework/property.h"

#include <cmath>
#include <cstdint>

#include "framework/action.h"
#include "framework/device_error.h"
#include "framework/value_text.h"

namespace MM {

namespace vt = qv::value_text;

Property::Property(std::string name) : name(std::move(name)) {}

Property::~Property() = default;

bool Property::HasLimits() const {
  qv::MutexLock lock(mutex);
  return hasLimits;
}

double Property::GetLowerLimit() const {
  qv::MutexLock lock(mutex);
  return hasLimits ? lowerLimit : 0.0;
}

double Property::GetUpperLimit() const {
  qv::MutexLock lock(mutex);
  return hasLimits ? upperLimit : 0.0;
}

bool Property::SetLimits(double lower, double upper) {
  qv::MutexLock lock(mutex);
  return SetLimitsLocked(lower, upper);
}

bool Property::SetLimitsLocked(double lower, double upper) {
  // Bounds are stored even when refused. With lower 5 and upper 5, hasLimits ends false and the
  // call answers false; with 0 and 10 but a non-empty allowed list, the call also answers false.
  hasLimits = allowedValues.empty();
  lowerLimit = lower;
  upperLimit = upper;
  if (lower >= upper) {
    hasLimits = false;
    return false;
  }
  return hasLimits;
}

bool Property::WithinLimitsLocked(double value) const {
  // Bounds are inclusive: with limits 0 to 10, a value of 10 passes and 10.5 fails.
  return !hasLimits || (value >= lowerLimit && value <= upperLimit);
}

void Property::EnableSequencing(long maxLength) {
  qv::MutexLock lock(mutex);
  sequenceMaxLength = maxLength;
  // Only 0 turns sequencing off; any other length, negative included, turns it on.
  sequenceable = maxLength != 0;
}

long Property::SequenceCapacity() const {
  qv::MutexLock lock(mutex);
  return sequenceMaxLength;
}

std::vector<std::string> Property::SequenceValues() const {
  qv::MutexLock lock(mutex);
  return sequence;
}

int Property::ResetSequence() {
  qv::MutexLock lock(mutex);
  sequence.clear();
  return qv::DeviceError::Ok;
}

int Property::AppendToSequence(const char* value) {
  // A null value is refused before locking and leaves the sequence unchanged.
  if (value == nullptr) return qv::DeviceError::GenericError;
  qv::MutexLock lock(mutex);
  try {
    sequence.emplace_back(value);
  } catch (const std::bad_alloc&) {
    return qv::DeviceError::GenericError;
  }
  // The capacity counts as an unsigned 32-bit number, as the host sees it.
  const auto capacity = static_cast<std::uint32_t>(sequenceMaxLength);
  // A stored -1 becomes 4294967295, so almost any length passes. With capacity 2, a third append
  // answers 39, yet the value stays in the sequence.
  return capacity < sequence.size() ? qv::DeviceError::SequenceTooLarge : qv::DeviceError::Ok;
}

// Answers the action's result, or 0 when no action is set.
int Property::CommitSequence() { return RunAction(ActionKind::SequenceLoaded); }

std::string Property::GetName() const { return name; }

bool Property::SequenceableFlag() const {
  qv::MutexLock lock(mutex);
  return sequenceable;
}

bool Property::IsSequenceable() {
  // The action runs first and may change the flag before it is read; the action's result is
  // dropped.
  RunAction(ActionKind::QuerySequencing);
  return SequenceableFlag();
}

void Property::SetAction(ActionFunctor* newAction) {
  // Takes ownership of newAction before locking; a null pointer leaves the property without an
  // action.
  std::shared_ptr<ActionFunctor> replacement(newAction);
  qv::MutexLock lock(mutex);
  // The old functor dies here, or with the last thread still running it.
  action.swap(replacement);
}

int Property::RunAction(ActionKind kind) {
  std::shared_ptr<ActionFunctor> current;
  {
    qv::MutexLock lock(mutex);
    // The copy keeps the functor alive while it runs unlocked, so the action may call this
    // property's locking methods, and SetAction may swap it meanwhile.
    current = action;
  }
  return current ? current->Execute(this, kind) : qv::DeviceError::Ok;
}

std::vector<std::string> Property::GetAllowedValues() const {
  qv::MutexLock lock(mutex);
  return {allowedValues.begin(), allowedValues.end()};
}

std::size_t Property::AllowedValueCount() const {
  qv::MutexLock lock(mutex);
  return allowedValues.size();
}

bool Property::AllowedValueAt(std::size_t index, std::string& value) const {
  qv::MutexLock lock(mutex);
  if (index >= allowedValues.size()) return false;
  // std::next walks index steps one by one, so the cost grows with the index.
  value = *std::next(allowedValues.begin(), static_cast<std::ptrdiff_t>(index));
  return true;
}

bool Property::IsAllowedValue(const char* text) const {
  qv::MutexLock lock(mutex);
  // With no list, any text passes, even a null one.
  if (allowedValues.empty()) return true;
  return text != nullptr && allowedValues.count(text) != 0;
}

void Property::ReplaceAllowedValues(const std::vector<std::string>& values) {
  qv::MutexLock lock(mutex);
  allowedValues.clear();
  allowedValues.insert(values.begin(), values.end());
  // An empty list leaves existing limits as they were.
  if (!values.empty()) hasLimits = false;
}

// --- text ---

bool StringProperty::Set(double number) {
  // Formatting happens before locking; text properties accept every value, so each Set answers
  // true.
  std::string text = vt::FormatTwoDigits(number);
  qv::MutexLock lock(mutex);
  value = std::move(text);
  return true;
}

bool StringProperty::Set(long number) {
  std::string text = vt::FormatLong(number);
  qv::MutexLock lock(mutex);
  value = std::move(text);
  return true;
}

bool StringProperty::Set(const char* text) {
  // A null text is stored as an empty string.
  std::string copy = text == nullptr ? std::string() : std::string(text);
  qv::MutexLock lock(mutex);
  value = std::move(copy);
  return true;
}

bool StringProperty::Get(double& number) const {
  qv::MutexLock lock(mutex);
  number = vt::ParseDouble(value.c_str());
  return true;
}

bool StringProperty::Get(long& number) const {
  qv::MutexLock lock(mutex);
  number = vt::ParseLong(value.c_str());
  return true;
}

bool StringProperty::Get(std::string& text) const {
  qv::MutexLock lock(mutex);
  text = value;
  return true;
}

// Text properties never take limits, and their bounds are not stored.
bool StringProperty::SetLimits(double, double) { return false; }

// --- floating point ---

bool FloatProperty::StoreRounded(double number) {
  // "nan", "inf" or "1e400" are no value a host can work with.
  if (!std::isfinite(number)) return false;
  // Rounding comes before the limit check, so the value checked is exactly the one stored. A
  // refused value leaves the old one in place.
  const double rounded = vt::RoundToGrid(number, scale);
  qv::MutexLock lock(mutex);
  if (!WithinLimitsLocked(rounded)) return false;
  value = rounded;
  return true;
}

bool FloatProperty::Set(double number) { return StoreRounded(number); }

bool FloatProperty::Set(long number) { return StoreRounded(static_cast<double>(number)); }

bool FloatProperty::Set(const char* text) { return StoreRounded(vt::ParseDouble(text)); }

bool FloatProperty::Get(double& number) const {
  qv::MutexLock lock(mutex);
  number = value;
  return true;
}

bool FloatProperty::Get(long& number) const {
  qv::MutexLock lock(mutex);
  number = vt::TruncateToLong(value);
  return true;
}

bool FloatProperty::Get(std::string& text) const {
  double current;
  {
    qv::MutexLock lock(mutex);
    current = value;
  }
  // The value is copied under the lock and formatted outside it.
  text = vt::FormatFixed(current, decimalPlaces);
  return true;
}

bool FloatProperty::SetLimits(double lower, double upper) {
  // Both bounds pass through the scale-based snap helpers, then face the same checks as in the
  // base class.
  const double snappedLower = vt::SnapLowerBound(lower, scale);
  const double snappedUpper = vt::SnapUpperBound(upper, scale);
  qv::MutexLock lock(mutex);
  return SetLimitsLocked(snappedLower, snappedUpper);
}

// --- integer ---

bool IntegerProperty::Set(long number) {
  qv::MutexLock lock(mutex);
  // With limits 0 to 100, Set(101) answers false and keeps the old value.
  if (!WithinLimitsLocked(static_cast<double>(number))) return false;
  value = number;
  return true;
}

// The double is truncated first, then faces the same limit check as a long.
bool IntegerProperty::Set(double number) { return Set(vt::TruncateToLong(number)); }

bool IntegerProperty::Set(const char* text) { return Set(vt::ParseLong(text)); }

bool IntegerProperty::Get(double& number) const {
  qv::MutexLock lock(mutex);
  number = static_cast<double>(value);
  return true;
}

bool IntegerProperty::Get(long& number) const {
  qv::MutexLock lock(mutex);
  number = value;
  return true;
}

bool IntegerProperty::Get(std::string& text) const {
  long current;
  {
    qv::MutexLock lock(mutex);
    current = value;
  }
  // The value is copied under the lock and formatted outside it.
  text = vt::FormatLong(current);
  return true;
}

}  // namespace MM
