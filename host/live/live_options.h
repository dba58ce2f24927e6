// What `mmgr-host live` is told on its command line, in a form of its own so
// the live view does not depend on how mmgr-host parses its arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv::host::live {

// Port 8080 unless asked otherwise; 0 lets the system pick a free port (the
// chosen one is printed), which the tests use.
constexpr int kDefaultPort = 8080;
constexpr const char* kLoopbackAddress = "127.0.0.1";

struct LiveOptions {
  std::string adapterDir;  // the directory holding the module (resolved by the caller)
  std::string device;      // empty: the first camera the module offers
  // The cameras to show, in order, each once; empty: `device` alone.
  std::vector<std::string> devices;
  std::string config;  // a settings file applied before the sets; "" for none
  std::vector<std::pair<std::string, std::string>> sets;  // written before the view starts
  std::string bind = kLoopbackAddress;
  int port = kDefaultPort;
  std::string recordDir = ".";  // where "Record N frames" writes its files
  bool verbose = false;         // device log messages on stderr
  // Every request must carry it (access_token.h); "" lets anyone in. Set
  // for any bind that is not loopback.
  std::string token;
};

// True for 127.0.0.0/8, ::1 and "localhost": no one else can reach these.
bool IsLoopbackAddress(const std::string& address);

}  // namespace qv::host::live
