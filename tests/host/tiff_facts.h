// What tifffile (Debian's /usr/bin/python3) reads from a TIFF file, through
// tests/host/tiff_facts.py: shape, dtype, OME-XML pixels, planes, channels,
// properties, per-page texts and the reference squares' colours.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::host {

// What a reader script run by Debian's /usr/bin/python3 prints as JSON
// about `arguments` (files, expected bytes); {"error": its output} when that
// is no JSON (a traceback).
inline nlohmann::json PythonFacts(const std::string& script,
                                  const std::vector<std::string>& arguments) {
  std::string command = "/usr/bin/python3 '" + script + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  nlohmann::json facts = nlohmann::json::parse(out, nullptr, false);
  if (facts.is_discarded()) facts = {{"error", out}};
  return facts;
}

#ifdef TIFF_FACTS_SCRIPT
inline nlohmann::json TiffFacts(const std::string& path) {
  return PythonFacts(TIFF_FACTS_SCRIPT, {path});
}
#endif

}  // namespace qv::host
