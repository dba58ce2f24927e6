// Which viewer asked for a change: each page names itself with a random id
// in the "X-Live-Viewer" header of its writes, and the server hands that id
// on with the change (PropertyFeed's "changedBy"), so a page can tell its
// own changes from another viewer's. The id names, it does not authenticate.
// Pure functions: any thread.
#pragma once

#include <string>

namespace httplib {
struct Request;
}  // namespace httplib

namespace qv::host::live {

constexpr const char* kViewerHeader = "X-Live-Viewer";
constexpr size_t kMaxViewerIdLength = 64;

// The header's id when it is 1 to kMaxViewerIdLength letters, digits and
// '-'; "" (nobody in particular) otherwise, so an id is safe to echo.
std::string ViewerIdFrom(const std::string& header);
std::string ViewerOf(const httplib::Request& req);

}  // namespace qv::host::live
