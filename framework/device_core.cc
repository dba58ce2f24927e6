/*
 * Implements the host-facing device operations that the device template forwards: property
 * lookups, reads and writes with their Apply actions, property sequences, error texts, and plain
 * state such as label and delay. A host call that fails on a property records its name, and
 * ErrorText appends that name to the text of a property-related code, so the host's error query
 * right after the failure names the property. Plain state fields are read and written under
 * stateMutex. Sequence calls go through a gate. Capacity, begin and end ask the device's own
 * virtual PropertyCanSequence, so a device override decides, while reset, append and commit ask
 * the property directly.
 */
#include "framework/device_core.h"

#include <boost/format.hpp>

#include "framework/device_error.h"
#include "framework/value_text.h"

namespace qv {

namespace {

// A code listed twice in kStandardTexts keeps the text of its last entry.
std::map<int, std::string> StandardErrorTexts() {
  std::map<int, std::string> texts;
  for (const auto& entry : DeviceError::kStandardTexts) texts[entry.code] = entry.text;
  return texts;
}

// Lets setters store an empty string for a null host pointer, so no std::string is ever built from
// null.
const char* OrEmpty(const char* text) { return text == nullptr ? "" : text; }

// Codes whose text names the property concerned.
bool NamesProperty(int code) {
  // Relies on the property-related codes forming one contiguous range from InvalidPropertyName to
  // InvalidPropertyKind.
  return code >= DeviceError::InvalidPropertyName && code <= DeviceError::InvalidPropertyKind;
}

}  // namespace

DeviceCore::DeviceCore() : errorTexts(StandardErrorTexts()) {}

// --- lookups ---

MM::Property* DeviceCore::FindForHost(const char* name) const {
  // A null name finds nothing, so every host query treats it like an unknown name.
  return name == nullptr ? nullptr : properties.Find(name);
}

// Sets result to Ok or InvalidPropertyName. An unknown non-null name is also recorded, so
// ErrorText can name it.
MM::Property* DeviceCore::FindOrRecord(const char* name, int& result) {
  MM::Property* property = FindForHost(name);
  if (property == nullptr) {
    if (name != nullptr) RecordPropertyName(name);
    result = DeviceError::InvalidPropertyName;
  } else {
    result = DeviceError::Ok;
  }
  return property;
}

// Copies by data and size, so a name view that is not NUL-terminated is stored exactly.
void DeviceCore::RecordPropertyName(std::string_view name) {
  MutexLock lock(stateMutex);
  lastPropertyName.assign(name.data(), name.size());
}

std::string DeviceCore::LastPropertyName() const {
  MutexLock lock(stateMutex);
  return lastPropertyName;
}

// --- property values ---

unsigned DeviceCore::PropertyCount() const { return properties.Count(); }

int DeviceCore::ReadProperty(const char* name, char* value) {
  if (name == nullptr) return DeviceError::InvalidPropertyName;
  if (value == nullptr) {
    // Nowhere to put the value: refused before the handler runs.
    int result;
    // An unknown name reports InvalidPropertyName and is recorded; a known name with no buffer
    // reports InvalidInputParameter.
    return FindOrRecord(name, result) == nullptr ? result : DeviceError::InvalidInputParameter;
  }
  // The name is recorded before the read whether or not it succeeds, so any code the table returns
  // can be named by ErrorText.
  RecordPropertyName(name);
  std::string text;
  int result = properties.GetPropertyText(name, text);
  // The host buffer is written only on success; on failure it is left as the caller gave it.
  if (result == DeviceError::Ok) CopyToHostBuffer(value, text);
  return result;
}

int DeviceCore::WriteProperty(const char* name, const char* value) {
  int result;
  MM::Property* property = FindOrRecord(name, result);
  if (property == nullptr) return result;
  if (value == nullptr) {
    // Checked after the lookup, so an unknown name still reports InvalidPropertyName first.
    RecordPropertyName(name);
    return DeviceError::InvalidPropertyValue;
  }
  // A write to a read-only property reports success without storing the value or running its
  // action.
  if (property->IsReadOnly()) return DeviceError::Ok;
  // Set runs only for an allowed value. A refusal by either check reports InvalidPropertyValue and
  // records the name.
  if (!property->IsAllowedValue(value) || !property->Set(value)) {
    RecordPropertyName(name);
    return DeviceError::InvalidPropertyValue;
  }
  // The Apply action runs only after the value was stored; its code is returned as is, with the
  // name recorded when it is not Ok.
  result = property->RunAction(MM::ActionKind::Apply);
  if (result != DeviceError::Ok) RecordPropertyName(name);
  return result;
}

bool DeviceCore::PropertyExists(const char* name) const { return FindForHost(name) != nullptr; }

// False for a null buffer or an index the table has no name for; the buffer is then untouched.
bool DeviceCore::PropertyNameAt(unsigned index, char* name) const {
  std::string text;
  if (name == nullptr || !properties.NameAt(index, text)) return false;
  CopyToHostBuffer(name, text);
  return true;
}

// These getters write their out-parameter only when the property exists; otherwise it keeps the
// caller's value.
int DeviceCore::IsPropertyReadOnly(const char* name, bool& readOnly) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result)) readOnly = property->IsReadOnly();
  return result;
}

int DeviceCore::IsPropertyPreInit(const char* name, bool& preInit) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result)) preInit = property->IsPreInit();
  return result;
}

int DeviceCore::PropertyHasLimits(const char* name, bool& hasLimits) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result)) hasLimits = property->HasLimits();
  return result;
}

int DeviceCore::PropertyLowerLimit(const char* name, double& lower) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result)) lower = property->GetLowerLimit();
  return result;
}

int DeviceCore::PropertyUpperLimit(const char* name, double& upper) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result)) upper = property->GetUpperLimit();
  return result;
}

// Unlike the getters above, an unknown name is not recorded here.
int DeviceCore::PropertyKindOf(const char* name, int& kind) {
  MM::Property* property = FindForHost(name);
  if (property == nullptr) return DeviceError::InvalidPropertyName;
  kind = static_cast<int>(property->GetType());
  return DeviceError::Ok;
}

// Zero for an unknown or null name, the same answer as for a property without allowed values.
unsigned DeviceCore::AllowedValueCount(const char* name) const {
  MM::Property* property = FindForHost(name);
  return property == nullptr ? 0 : static_cast<unsigned>(property->AllowedValueCount());
}

bool DeviceCore::AllowedValueAt(const char* name, unsigned index, char* value) const {
  MM::Property* property = FindForHost(name);
  std::string text;
  if (value == nullptr || property == nullptr || !property->AllowedValueAt(index, text))
    return false;
  CopyToHostBuffer(value, text);
  return true;
}

// --- sequences ---

int DeviceCore::PropertyCanSequence(const char* name, bool& sequenceable) {
  int result;
  if (MM::Property* property = FindOrRecord(name, result))
    sequenceable = property->IsSequenceable();
  return result;
}

// Goes through the device's virtual PropertyCanSequence, so an override decides. A failure there
// is returned unchanged, and a non-sequenceable property reports PropertyNotSequenceable with its
// name recorded.
int DeviceCore::SequenceGate(MM::Device& self, const char* name, MM::Property*& property) {
  int result;
  property = FindOrRecord(name, result);
  if (property == nullptr) return result;
  bool sequenceable = false;
  result = self.PropertyCanSequence(name, sequenceable);
  if (result != DeviceError::Ok) return result;
  if (!sequenceable) {
    RecordPropertyName(name);
    return DeviceError::PropertyNotSequenceable;
  }
  return DeviceError::Ok;
}

// Reads the property's own sequenceable flag, with no device override involved.
int DeviceCore::DirectSequenceGate(const char* name, MM::Property*& property) {
  int result;
  property = FindOrRecord(name, result);
  if (property == nullptr) return result;
  if (!property->IsSequenceable()) {
    RecordPropertyName(name);
    return DeviceError::PropertyNotSequenceable;
  }
  return DeviceError::Ok;
}

int DeviceCore::PropertySequenceCapacity(MM::Device& self, const char* name, long& capacity) {
  MM::Property* property;
  int result = SequenceGate(self, name, property);
  if (result == DeviceError::Ok) capacity = property->SequenceCapacity();
  return result;
}

// The SequenceStart or SequenceStop action runs only after the gate passes.
int DeviceCore::BeginPropertySequence(MM::Device& self, const char* name) {
  MM::Property* property;
  int result = SequenceGate(self, name, property);
  return result != DeviceError::Ok ? result : property->RunAction(MM::ActionKind::SequenceStart);
}

int DeviceCore::EndPropertySequence(MM::Device& self, const char* name) {
  MM::Property* property;
  int result = SequenceGate(self, name, property);
  return result != DeviceError::Ok ? result : property->RunAction(MM::ActionKind::SequenceStop);
}

int DeviceCore::ResetPropertySequence(const char* name) {
  MM::Property* property;
  int result = DirectSequenceGate(name, property);
  return result != DeviceError::Ok ? result : property->ResetSequence();
}

int DeviceCore::AppendPropertySequence(const char* name, const char* value) {
  MM::Property* property;
  int result = DirectSequenceGate(name, property);
  return result != DeviceError::Ok ? result : property->AppendToSequence(value);
}

int DeviceCore::CommitPropertySequence(const char* name) {
  MM::Property* property;
  int result = DirectSequenceGate(name, property);
  return result != DeviceError::Ok ? result : property->CommitSequence();
}

// --- error texts ---

bool DeviceCore::ErrorText(int code, char* text) {
  if (text == nullptr) return false;
  auto known = errorTexts.find(code);
  // An unknown code gets a generic text and returns false, leaving the recorded name in place. For
  // example, code -1 gives "Error code -1 (ffffffff hex)".
  if (known == errorTexts.end()) {
    CopyToHostBuffer(
        text, (boost::format("Error code %d (%x hex)") % code % static_cast<unsigned>(code)).str());
    return false;
  }
  std::string message = known->second;
  {
    MutexLock lock(stateMutex);
    // Every known-code query clears the recorded name, so a later error text cannot name a stale
    // property.
    if (NamesProperty(code)) message += ": " + lastPropertyName;
    lastPropertyName.clear();
  }
  CopyToHostBuffer(text, message);
  return true;
}

// --- plain state ---

double DeviceCore::DelayMs() const {
  // Each plain-state getter and setter takes stateMutex around its single field access.
  MutexLock lock(stateMutex);
  return delayMs;
}

void DeviceCore::SetDelayMs(double ms) {
  MutexLock lock(stateMutex);
  delayMs = ms;
}

void* DeviceCore::LibraryHandle() const {
  MutexLock lock(stateMutex);
  return libraryHandle;
}

void DeviceCore::SetLibraryHandle(void* handle) {
  MutexLock lock(stateMutex);
  libraryHandle = handle;
}

void DeviceCore::SetLabel(const char* text) {
  MutexLock lock(stateMutex);
  label = OrEmpty(text);
}

void DeviceCore::GetLabel(char* buffer) const {
  MutexLock lock(stateMutex);
  CopyToHostBuffer(buffer, label);  // no copy: the delivery path reads it per frame
}

std::string DeviceCore::Label() const {
  MutexLock lock(stateMutex);
  return label;
}

void DeviceCore::SetModuleName(const char* text) {
  MutexLock lock(stateMutex);
  moduleName = OrEmpty(text);
}

void DeviceCore::GetModuleName(char* buffer) const {
  MutexLock lock(stateMutex);
  CopyToHostBuffer(buffer, moduleName);
}

void DeviceCore::SetDescription(const char* text) {
  MutexLock lock(stateMutex);
  description = OrEmpty(text);
}

void DeviceCore::GetDescription(char* buffer) const {
  MutexLock lock(stateMutex);
  CopyToHostBuffer(buffer, description);
}

void DeviceCore::SetParentId(MM::Device& self, const char* id) {
  std::string text = OrEmpty(id);
  // Keeps at most HostStringLimit - 1 characters, so the id fits a host buffer with its NUL.
  if (text.size() > HostStringLimit - 1) text.resize(HostStringLimit - 1);
  {
    MutexLock lock(stateMutex);
    parentId = text;
  }
  // Called after stateMutex is released, because the device's WriteProperty can record the name
  // under that same mutex. The HubID write's result is ignored.
  if (self.PropertyExists("HubID")) self.WriteProperty("HubID", text.c_str());
}

void DeviceCore::GetParentId(char* buffer) const {
  MutexLock lock(stateMutex);
  CopyToHostBuffer(buffer, parentId);
}

// --- device code ---

int DeviceCore::CreateProperty(std::string_view name, std::string_view value, MM::PropertyKind kind,
                               bool readOnly, MM::ActionFunctor* action, bool preInit) {
  int result = properties.CreateProperty(name, value, kind, readOnly, action, preInit);
  // Only a refused creation deletes the functor here; after a successful one the caller must not
  // delete it.
  if (result != DeviceError::Ok) delete action;
  return result;
}

int DeviceCore::SetPropertyLimits(const MM::Device* caller, std::string_view name, double lower,
                                  double upper) {
  MM::Property* property = properties.Find(name);
  if (property == nullptr) {
    RecordPropertyName(name);
    return DeviceError::InvalidPropertyName;
  }
  if (property->SetLimits(lower, upper)) return DeviceError::Ok;
  namespace vt = value_text;
  // The request is logged with both limits. For example, lower 0.5 and upper 2 log "( 0.5, 2) for
  // property: " followed by the name.
  Log(caller, "Device adapter requests invalid values ( " + vt::FormatDefaultStream(lower) + ", " +
                  vt::FormatDefaultStream(upper) + ") for property: " + std::string(name));
  return DeviceError::InvalidPropertyLimits;
}

int DeviceCore::Log(const MM::Device* caller, const std::string& text) const {
  // Loads the callback once and uses that one pointer for both the null check and the call; with
  // no host it returns 0.
  HostCore* host = callback.load();
  return host == nullptr ? 0 : host->LogMessage(caller, text.c_str(), false);
}

}  // namespace qv
