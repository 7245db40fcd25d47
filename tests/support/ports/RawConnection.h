// A raw TCP connection to a port of 127.0.0.1, to send what no well-behaved
// client sends (a head without a Host, a header of 40 KiB) and read the reply
// as it comes.
#pragma once

#include <functional>
#include <string>

namespace test_ports {

class RawConnection {
 public:
  // Connects at once; sends and receives give up after 30 s each.
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // Sends as much of `bytes` as the server takes; false once it stops taking.
  bool send(const std::string& bytes);
  // Reads until `enough` holds of what came, the server closes, or 30 s pass.
  std::string receive(const std::function<bool(const std::string&)>& enough);
  // Everything until the server closes (or 30 s pass).
  std::string receiveAll();

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace test_ports
