/*
 * Implements the property table as a name-ordered map of owned properties. Find and Snapshot hold
 * the table mutex only long enough to copy pointers out, and every action then runs on those
 * pointers after the lock is released. CreateProperty builds the subclass for the kind, stores the
 * initial text, flags and action, and only then inserts it. No code here erases an entry, so a
 * pointer handed out stays usable after the lock is dropped.
 */
#include "framework/property_table.h"

#include "framework/device_error.h"

namespace MM {

namespace {

// A kind value outside the three cases falls out of the switch and gives null, which
// CreateProperty reports as InvalidPropertyKind.
std::unique_ptr<Property> MakeProperty(PropertyKind kind, std::string name) {
  switch (kind) {
    case PropertyKind::String:
      return std::make_unique<StringProperty>(std::move(name));
    case PropertyKind::Float:
      return std::make_unique<FloatProperty>(std::move(name));
    case PropertyKind::Integer:
      return std::make_unique<IntegerProperty>(std::move(name));
  }
  return nullptr;
}

}  // namespace

Property* PropertyTable::Find(std::string_view name) const {
  qv::MutexLock lock(mutex);
  // The map's std::less<> comparator lets the string_view be looked up directly, with no temporary
  // std::string built.
  auto it = properties.find(name);
  return it == properties.end() ? nullptr : it->second.get();
}

int PropertyTable::CreateProperty(std::string_view name, std::string_view value, PropertyKind kind,
                                  bool readOnly, ActionFunctor* action, bool preInit) {
  // The whole creation runs under the map's lock, so two creations of one
  // name cannot both pass the duplicate test, and a reader never sees a
  // property before its flags and action are set. No action runs here.
  qv::MutexLock lock(mutex);
  if (properties.find(name) != properties.end()) return qv::DeviceError::DuplicatePropertyName;
  std::unique_ptr<Property> property = MakeProperty(kind, std::string(name));
  if (!property) return qv::DeviceError::InvalidPropertyKind;
  // The setter's answer is ignored, so an initial text the kind refuses (for a float, one beyond
  // the range of double) leaves the default value and creation still succeeds.
  property->Set(std::string(value).c_str());
  property->SetReadOnly(readOnly);
  property->SetPreInit(preInit);
  // Ownership of action passes only here, after both refusals are behind, so a refused creation
  // leaves it with the caller.
  property->SetAction(action);
  properties.emplace(std::string(name), std::move(property));
  return qv::DeviceError::Ok;
}

int PropertyTable::SetAllowedValues(std::string_view name, const std::vector<std::string>& values) {
  Property* property = Find(name);
  if (property == nullptr) return qv::DeviceError::InvalidPropertyName;
  property->ReplaceAllowedValues(values);
  return qv::DeviceError::Ok;
}

int PropertyTable::GetPropertyText(std::string_view name, std::string& out) const {
  Property* property = Find(name);
  if (property == nullptr) return qv::DeviceError::InvalidPropertyName;
  // Find has already released the table lock, so a Refresh handler may look up or refresh other
  // properties without deadlocking.
  int result = property->RunAction(ActionKind::Refresh);
  if (result != qv::DeviceError::Ok) return result;
  property->Get(out);
  return qv::DeviceError::Ok;
}

int PropertyTable::RefreshProperty(std::string_view name) const {
  Property* property = Find(name);
  if (property == nullptr) return qv::DeviceError::InvalidPropertyName;
  return property->RunAction(ActionKind::Refresh);
}

int PropertyTable::RefreshAllProperties() const {
  // Properties created during the walk are not in the snapshot and are not refreshed.
  for (Property* property : Snapshot()) {
    int result = property->RunAction(ActionKind::Refresh);
    if (result != qv::DeviceError::Ok) return result;
  }
  return qv::DeviceError::Ok;
}

unsigned PropertyTable::Count() const {
  qv::MutexLock lock(mutex);
  return static_cast<unsigned>(properties.size());
}

bool PropertyTable::NameAt(unsigned index, std::string& name) const {
  qv::MutexLock lock(mutex);
  if (index >= properties.size()) return false;
  // std::next on a map iterator steps one entry at a time, so enumerating all names by index costs
  // quadratic steps in Count().
  name = std::next(properties.begin(), index)->first;
  return true;
}

std::vector<Property*> PropertyTable::Snapshot() const {
  qv::MutexLock lock(mutex);
  std::vector<Property*> all;
  all.reserve(properties.size());
  for (const auto& entry : properties) all.push_back(entry.second.get());
  return all;
}

}  // namespace MM
