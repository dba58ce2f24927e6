// `mmgr-host live`: the camera (or each camera named) in a continuous
// sequence, served to browsers until Ctrl-C (SIGINT) or SIGTERM, then
// stopped cleanly: server, sequences, cameras, in that order.
//
// Prints "live: NAME[, NAME...] on http://ADDRESS:PORT/" on stdout once the
// server listens
// (the tests read the port from it), a warning on stderr when the address
// is not a loopback address, and "live: stopped" when done.
#pragma once

#include "host/core/exit_codes.h"
#include "host/live/live_options.h"

namespace qv::host::live {

int RunLive(const LiveOptions& options, ToolError* error);

}  // namespace qv::host::live
