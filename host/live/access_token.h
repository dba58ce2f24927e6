// The token that keeps a live view served on a non-loopback address to
// whoever was given its address: the server prints it at start (in the
// page's address, "?token=..."); a page opened with it gets it as a cookie
// and carries it on every later request; a script may send it in the
// "X-Live-Token" header instead. Any request without it is refused (403), so
// nobody else on the network can see or drive the camera.
// Thread-safety: pure functions (NewAccessToken reads /dev/urandom).
#pragma once

#include <string>

namespace httplib {
struct Request;
}

namespace qv::host::live {

constexpr const char* kTokenParam = "token";
constexpr const char* kTokenHeader = "X-Live-Token";
constexpr const char* kTokenCookie = "live_token";

// 32 hex digits from the system's random source; "" when it cannot be read.
std::string NewAccessToken();

// True when the request names `token` in the query, the header or the cookie.
bool CarriesToken(const httplib::Request& req, const std::string& token);

// The Set-Cookie value that lets a page carry the token from then on.
std::string TokenCookie(const std::string& token);

}  // namespace qv::host::live
