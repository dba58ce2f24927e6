// The page's files (HTML, script, style sheet), built into the program from
// host/live/assets at build time, so an installed mmgr-host needs no asset
// directory.
#pragma once

#include <cstddef>
#include <string>

namespace qv::host::live {

struct PageAsset {
  const char* name;  // file name, as in the URL ("index.html")
  const unsigned char* data;
  size_t size;
};

// The asset named exactly `name`, or null: nothing outside the page's own
// files is ever served.
const PageAsset* FindPageAsset(const std::string& name);
const char* ContentTypeOf(const std::string& name);

}  // namespace qv::host::live
