// JSON on stdout. Device texts need not be valid UTF-8, so bad bytes are
// replaced instead of throwing. With --json a run prints one document,
// whatever fails (watch: JSON Lines, one object per line).
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/core/exit_codes.h"

namespace qv::host::cli {

// A failure's fields, alone or added to a command's own document.
inline void AddErrorJson(const ToolError& error, nlohmann::json* document) {
  (*document)["error"] = error.message;
  (*document)["exitCode"] = error.code;
}

inline nlohmann::json ErrorJson(const ToolError& error) {
  nlohmann::json document = nlohmann::json::object();
  AddErrorJson(error, &document);
  return document;
}

inline void PrintJson(const nlohmann::json& document, int indent = 2) {
  const std::string text =
      document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// A failure as the user sees it: one line on stderr, and with `json` one
// document on stdout (unless the command's own document carried it).
inline void PrintFailure(const ToolError& error, bool json) {
  std::fprintf(stderr, "mmgr-host: %s\n", error.message.c_str());
  if (json && !error.inJsonDocument) PrintJson(ErrorJson(error));
}

}  // namespace qv::host::cli
