/*
 * Makes, checks and hands out the live view's access token. NewAccessToken turns 16 random bytes
 * into 32 hex digits, CarriesToken looks for the token in the query, then the header, then the
 * Cookie header, and TokenCookie builds the cookie that carries it.
 */
#include "host/live/access_token.h"

#include <httplib.h>

#include <cstdio>
#include <sstream>

namespace qv::host::live {
namespace {

constexpr size_t kTokenBytes = 16;

// Compares in time independent of where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
  // Texts of different lengths differ at once; for equal lengths every byte is scanned and the
  // differences are OR-ed together.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool CookieCarries(const std::string& cookies, const std::string& token) {
  std::stringstream in(cookies);
  std::string item;
  const std::string prefix = std::string(kTokenCookie) + "=";
  // Cookies are split at ';' and lose their leading spaces, so "a=1; live_token=ab" yields
  // "live_token=ab", and the value after the prefix is compared.
  while (std::getline(in, item, ';')) {
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    item.erase(0, start);
    if (item.compare(0, prefix.size(), prefix) == 0 &&
        SameText(item.substr(prefix.size()), token)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string NewAccessToken() {
  unsigned char bytes[kTokenBytes];
  FILE* random = std::fopen("/dev/urandom", "rb");
  if (random == nullptr) return "";
  const size_t got = std::fread(bytes, 1, sizeof bytes, random);
  std::fclose(random);
  if (got != sizeof bytes) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

bool CarriesToken(const httplib::Request& req, const std::string& token) {
  if (req.has_param(kTokenParam) && SameText(req.get_param_value(kTokenParam), token)) return true;
  if (req.has_header(kTokenHeader) && SameText(req.get_header_value(kTokenHeader), token)) {
    return true;
  }
  return req.has_header("Cookie") && CookieCarries(req.get_header_value("Cookie"), token);
}

std::string TokenCookie(const std::string& token) {
  // HttpOnly hides the cookie from page scripts, and SameSite=Strict stops browsers from sending
  // it on requests from other sites.
  return std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace qv::host::live
