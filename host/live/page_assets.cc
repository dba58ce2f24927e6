/*
 * Looks up the page's embedded files by exact name with a linear scan of the generated table, and
 * maps a file name's suffix to the Content-Type it is served with.
 */
#include "host/live/page_assets.h"

namespace qv::host::live {

// Generated from host/live/assets by embed_assets.cmake.
extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

const PageAsset* FindPageAsset(const std::string& name) {
  for (size_t i = 0; i < kPageAssetCount; ++i) {
    if (name == kPageAssets[i].name) return &kPageAssets[i];
  }
  return nullptr;
}

const char* ContentTypeOf(const std::string& name) {
  struct Type {
    const char* suffix;
    const char* type;
  };
  static constexpr Type kTypes[] = {{".html", "text/html; charset=utf-8"},
                                    {".js", "text/javascript; charset=utf-8"},
                                    {".css", "text/css; charset=utf-8"},
                                    {".svg", "image/svg+xml"}};
  for (const Type& type : kTypes) {
    const std::string suffix = type.suffix;
    // The size check keeps the start offset from wrapping below zero: "app.js" matches ".js" at
    // offset 3, while "js" is too short for any suffix.
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return type.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace qv::host::live
