// Who may use the device page: the person who opened the address host-sim
// printed, from the page it served. A website in another tab of the same
// browser must not drive the device, nor read its screen through a name that
// resolves to this machine (DNS rebinding), nor may another program on the
// machine that does not know the session's secret.
//
//   GET  /?token=SECRET   opens the page; the answer keeps the secret in a cookie
//                         (HttpOnly, SameSite=Strict) and sends the browser to "/"
//   every request         names the page's own Host (127.0.0.1:PORT,
//                         localhost:PORT or [::1]:PORT)
//   what reads the device (the screen, its events, the album) and what changes
//   it (a touch, a pick, back) carries the secret (the cookie); what changes it
//   carries the page's own Origin too
//
//   host::sim::PageGate gate(port, host::sim::makePageSecret());
//   if (auto refusal = gate.refuse(request)) reply(403, refusal->reason);
//
// Thread-safety: a gate does not change after it is made; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/core/Result.h"

namespace host::sim {

// A fresh secret for one session: 32 random bytes from the kernel, as 64 hex
// digits; an error when the kernel gives none.
fdn::Result<std::string> makePageSecret();

// Whether two secrets are the same, in a time that does not depend on where
// they differ.
bool sameSecret(std::string_view a, std::string_view b);

// What the gate looks at in a request; the header values as received ("" when absent).
struct GateRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::string host;    // the Host header
  std::string origin;  // the Origin header
  std::string cookie;  // the Cookie header
  std::string token;   // the "token" query parameter
};

struct Refusal {
  int status = 403;
  std::string reason;  // one sentence for the person at the page
};

class PageGate {
 public:
  PageGate(int port, std::string secret);

  // Why the request is not answered, or nothing when it may be.
  std::optional<Refusal> refuse(const GateRequest& r) const;
  // Whether the request opens the page with the secret in its address: the
  // answer then sets the cookie (setCookie()) and sends the browser to "/".
  bool opensWithToken(const GateRequest& r) const;

  // The page's address, secret included: what host-sim prints.
  std::string address() const;
  // The Set-Cookie value that keeps the secret in the browser.
  std::string setCookie() const;
  // The cookie's name; one per port, so that two pages on one machine keep theirs.
  std::string cookieName() const;
  // "NAME=SECRET", what a Cookie header carries.
  std::string cookie() const { return cookieName() + "=" + secret_; }

 private:
  bool ownHost(std::string_view host) const;
  bool carriesSecret(const GateRequest& r) const;

  int port_;
  std::string secret_;
};

}  // namespace host::sim
