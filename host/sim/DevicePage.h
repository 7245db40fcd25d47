// The live device page: host-sim --serve serves, on 127.0.0.1 only, a page that
// shows the device's screen as it changes and lets a person touch it.
//
//   GET  /?token=SECRET the address host-sim prints: keeps the secret in a
//                       cookie and sends the browser to /
//   GET  /              the page (plain HTML, CSS and JS; page/ in the sources)
//   GET  /events        server-sent events: "screen" with the description of
//                       each new frame (DeviceWatch.h), the latest one first
//   GET  /screen.png    the latest picture (?v=N names the frame; the latest is sent)
//   POST /touch?phase=down|move|up|cancel&x=X&y=Y[&t=MS]   a finger, in window points;
//                       t: when it touched, on the page's clock (a gesture is timed by it)
//   POST /pick?kind=sheet|alert&title=T             an entry of the sheet or alert
//   GET  /album/NAME    a video of the photo album, for the page's player
//
// Who may ask what is PageGate.h's to say; how requests are bounded, PageServer.h's.
//
// Thread-safety: the server's threads touch no view and no device state. Each
// action is handed to the main run loop and the reply waits for its outcome
// there (a busy device answers 503 after a few seconds, and the action is
// withdrawn); the pictures are made on the main run loop and handed back
// through the page state.
//
//   auto page = host::sim::DevicePage::start(0);       // main thread
//   std::cout << "device page at " << (*page)->address() << "\n";
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "foundation/core/Result.h"

namespace host::sim {

class DevicePage {
 public:
  // Listens on 127.0.0.1:port (0: any free port) and starts watching the
  // device; an error when the port is in use. Main thread.
  static fdn::Result<std::unique_ptr<DevicePage>> start(int port);
  // Stops the server and its threads. Main thread.
  ~DevicePage();

  int port() const;
  // "http://127.0.0.1:PORT/?token=SECRET": opens the page in one click.
  std::string address() const;
  // "NAME=SECRET", the Cookie header of a request the page's own user sends.
  std::string cookie() const;

  struct Impl;

 private:
  explicit DevicePage(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Says on `out` that the page is served until Ctrl-C, then runs the main run
// loop until SIGINT or SIGTERM comes; both then end the session as a quit
// would (a second one ends the process). Main thread.
void runUntilInterrupted(std::ostream& out);

}  // namespace host::sim
