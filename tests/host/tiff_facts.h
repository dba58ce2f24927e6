// What tifffile (Debian's /usr/bin/python3) reads from a TIFF file, through
// tests/host/tiff_facts.py: shape, dtype, OME-XML pixels, planes, channels,
// properties, per-page texts and the reference squares' colours.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace qv::host {

inline nlohmann::json TiffFacts(const std::string& path) {
  const std::string command =
      std::string("/usr/bin/python3 '") + TIFF_FACTS_SCRIPT + "' '" + path + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  nlohmann::json facts = nlohmann::json::parse(out, nullptr, false);
  if (facts.is_discarded()) facts = {{"error", out}};
  return facts;
}

}  // namespace qv::host
