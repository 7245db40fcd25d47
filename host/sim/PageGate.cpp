/*
 * Decides whether a request to the device page is answered, and makes the secret that decision
 * rests on. refuse checks the Host first, then the Origin of a request that may change something,
 * then lets the public files through, and last asks for the secret, from the address or the
 * cookie. The first failed check supplies the reason. The printed address and the cookie are both
 * built from the gate's port and secret, so they agree with what refuse accepts.
 */
#include "sim/PageGate.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace host::sim {
namespace {

// Served to anyone who reaches the page's own Host: they hold nothing of the device.
bool publicFile(std::string_view path) {
  return path == "/page.js" || path == "/page.css" || path == "/events-worker.js" || path == "/favicon.ico";
}

// Counts every method but GET and HEAD as a change, so an unfamiliar one meets the stricter rule.
bool changesState(std::string_view method) { return method != "GET" && method != "HEAD"; }

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of cookie `name` in a Cookie header, if it is there.
std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    // The last pair has no semicolon, so find gives npos and min cuts it to the header's length.
    // "a=1; b=2" yields "a=1", then " b=2", which is trimmed.
    const size_t end = std::min(header.find(';'), header.size());
    std::string_view pair = trimmed(header.substr(0, end));
    header.remove_prefix(std::min(end + 1, header.size()));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace

fdn::Result<std::string> makePageSecret() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from got until all 32 are filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fdn::makeError(std::string("--serve: no random bytes for the page's secret: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
  // The length of a secret is no secret; its bytes are compared without an early end.
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  // XOR leaves a bit set where two bytes differ and OR keeps it, so one mismatch anywhere makes
  // the result nonzero.
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

PageGate::PageGate(int port, std::string secret) : port_(port), secret_(std::move(secret)) {}

bool PageGate::ownHost(std::string_view host) const {
  // The port is part of the match: with port 8080, "LocalHost:8080" passes and "localhost" does
  // not.
  const std::string h = lower(host), port = ":" + std::to_string(port_);
  return h == "127.0.0.1" + port || h == "localhost" + port || h == "[::1]" + port;
}

bool PageGate::carriesSecret(const GateRequest& r) const {
  auto value = cookieValue(r.cookie, cookieName());
  return value && sameSecret(*value, secret_);
}

bool PageGate::opensWithToken(const GateRequest& r) const {
  return r.method == "GET" && r.path == "/" && !r.token.empty() && sameSecret(r.token, secret_);
}

std::optional<Refusal> PageGate::refuse(const GateRequest& r) const {
  if (!ownHost(r.host))
    return Refusal{403, "this page answers only at 127.0.0.1:" + std::to_string(port_) + ", localhost:" +
                            std::to_string(port_) + " or [::1]:" + std::to_string(port_) +
                            ", not at the host this request names"};
  if (changesState(r.method)) {
    if (r.origin.empty())
      return Refusal{403, "a change to the device must come from the device page (the request has no Origin)"};
    // The origin must use the same name as the Host: a page opened at localhost cannot change the
    // device through 127.0.0.1.
    if (lower(r.origin) != "http://" + lower(r.host))
      return Refusal{403, "a change to the device must come from the device page, not from another site"};
  }
  if (r.method == "GET" && publicFile(r.path)) return std::nullopt;
  if (opensWithToken(r) || carriesSecret(r)) return std::nullopt;
  if (!r.token.empty()) return Refusal{403, "the address's token is not this session's: open the address host-sim printed last"};
  return Refusal{403, "the device page needs this session's secret: open the address host-sim printed (it carries a token)"};
}

std::string PageGate::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + secret_;
}

std::string PageGate::cookieName() const { return "device-page-" + std::to_string(port_); }

std::string PageGate::setCookie() const {
  // HttpOnly hides the cookie from scripts, and SameSite=Strict stops the browser sending it with
  // requests that other sites start.
  return cookieName() + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace host::sim
