// Who receives the SDK events of an SDK camera that several Camera objects
// share. Each StartStreaming installs the starting Camera as event context,
// so the context is always one of the camera's users; when that user leaves
// while others remain, it hands the events over to one of them, and no
// callback can reach a Camera that was shut down or destroyed.
//
// Every user of a shared SDK camera receives its events: the SDK calls back
// with the owner as context, and Broadcast hands the event to each user.
//
// Thread safety: all functions take the registry's own lock. Join, Leave and
// StreamingStarted run on the threads that initialise, shut down or restart;
// Broadcast runs on the SDK's event thread and calls, under the lock, only
// Camera::ReceiveSdkEvent; StreamRestarted runs on a restarting thread and
// calls only Camera::ReceiveStreamRestart. Both take no lock that is ever
// held while this registry's lock is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class SdkCamera;

namespace qv {

struct SharedStream;
class Camera;

namespace event_owner {

// camera now uses sdkCamera (opened it or shares it). Returns the stream state
// all users of sdkCamera share, for camera's frameLock.
std::shared_ptr<SharedStream> Join(SdkCamera* sdkCamera, Camera* camera);
// camera has installed itself as the event context of sdkCamera.
void StreamingStarted(SdkCamera* sdkCamera, Camera* camera);
// camera lets go of sdkCamera. When it held the events and another user remains,
// returns that user, now the owner: the caller restarts the stream with it.
// Otherwise null.
Camera* Leave(SdkCamera* sdkCamera, Camera* camera);
// The trigger source of a sequence that some user of sdkCamera runs (the first
// found), as Camera::ApplyTriggerMode reads it; nothing while none runs. A
// shared SDK camera has one trigger mode: a restart or a stop made through
// one user must not take a running sequence's mode from another.
std::optional<int32_t> RunningSequenceSource(SdkCamera* sdkCamera);
// Hands an event that arrived with context as its context to every camera
// that uses the same SDK camera. Nothing when context uses none any more.
void Broadcast(Camera* context, unsigned event);
// The stream of sdkCamera was stopped and started again: wakes the snaps waiting
// on every camera that uses it (Camera::ReceiveStreamRestart).
void StreamRestarted(SdkCamera* sdkCamera);

}  // namespace event_owner

}  // namespace qv
