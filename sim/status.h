// The simulated SDK answers the SDK's own status words and uses its numbers
// (interface/sdk_vocabulary.h); inside qvsim they are sdk::... and Status::...
#pragma once

#include "interface/sdk_vocabulary.h"

namespace qvsim {
namespace sdk = ::qv::sdk;
namespace Status = ::qv::sdk::Status;
}  // namespace qvsim
