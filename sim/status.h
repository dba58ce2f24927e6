// The simulated SDK answers the SDK's own status words and uses its numbers
// (interface/sdk_vocabulary.h); inside qv::sim they are sdk::... and Status::...
#pragma once

#include "interface/sdk_vocabulary.h"

namespace qv::sim {
namespace sdk = ::qv::sdk;
namespace Status = ::qv::sdk::Status;
}  // namespace qv::sim
