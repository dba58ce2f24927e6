// mmgr-host live: hands the command line to the live view (host/live).
#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/distinct_devices.h"
#include "host/live/run_live.h"

namespace qv::host::cli {

// The options are copied into the live view's own; bind and port are set only when given, so
// LiveOptions keeps its defaults otherwise. Repeated devices stop the command before the live view
// starts.
int RunLiveCommand(const Options& options, ToolError* error) {
  live::LiveOptions live;
  live.adapterDir = ResolveAdapterDir(options);
  if (!DevicesAreDistinct(options.devices, error)) return error->code;
  live.device = options.device;
  live.devices = options.devices;
  live.config = options.config;
  live.sets = options.sets;
  live.verbose = options.verbose;
  if (options.bind) live.bind = *options.bind;
  if (options.port) live.port = *options.port;
  return live::RunLive(live, error);
}

}  // namespace qv::host::cli
