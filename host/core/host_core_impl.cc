/*
 * Turns each device callback except PushImage into a HostEvent appended to the event log, and
 * forwards acquisition begin, end, pushes and clears to the image buffer.
 */
#include "host/core/host_core_impl.h"

namespace qv::host {

HostCoreImpl::HostCoreImpl(ImageBufferLimits limits) : imageBuffer(limits) {}

void HostCoreImpl::Record(EventKind kind, const MM::Device* caller, const char* name,
                          const char* value, double number, int status, bool flag) {
  HostEvent event;
  event.kind = kind;
  event.device = caller;
  // Null strings become empty, so an event never holds a null text.
  event.name = name != nullptr ? name : "";
  event.value = value != nullptr ? value : "";
  event.number = number;
  event.status = status;
  event.flag = flag;
  eventLog.Append(std::move(event));
}

int HostCoreImpl::LogMessage(const MM::Device* caller, const char* text, bool debugOnly) {
  // debugOnly travels in the event's flag field.
  Record(EventKind::Log, caller, nullptr, text, 0.0, 0, debugOnly);
  return 0;
}

int HostCoreImpl::OnPropertyChanged(const MM::Device* caller, const char* name, const char* value) {
  Record(EventKind::PropertyChanged, caller, name, value);
  return 0;
}

int HostCoreImpl::OnExposureChanged(const MM::Device* caller, double exposureMs) {
  Record(EventKind::ExposureChanged, caller, nullptr, nullptr, exposureMs);
  return 0;
}

int HostCoreImpl::AcquisitionFinished(const MM::Device* caller, int status) {
  Record(EventKind::AcquisitionFinished, caller, nullptr, nullptr, 0.0, status);
  // The event is logged before EndAcquisition wakes the consumer.
  imageBuffer.EndAcquisition();
  return 0;
}

int HostCoreImpl::PrepareForAcquisition(const MM::Device* caller) {
  // The atomic is read once so the logged status and the answer agree even if a test changes it
  // meanwhile.
  const int answer = prepareAnswer;
  Record(EventKind::PrepareForAcquisition, caller, nullptr, nullptr, 0.0, answer);
  if (answer == 0) imageBuffer.BeginAcquisition();
  return answer;
}

// The caller and the process flag are not used; the buffer's answer is returned as is.
int HostCoreImpl::PushImage(const MM::Device*, const unsigned char* pixels, unsigned width,
                            unsigned height, unsigned bytesPerPixel, const char* serializedMetadata,
                            bool) {
  return imageBuffer.Push(pixels, width, height, bytesPerPixel, serializedMetadata);
}

int HostCoreImpl::ClearImageQueue(const MM::Device* caller) {
  Record(EventKind::ClearImageQueue, caller, nullptr, nullptr);
  imageBuffer.Clear();
  return 0;
}

}  // namespace qv::host
