// A port of 127.0.0.1 where no server is, for as long as the object lives:
// it is bound and never listened on, so every connection to it is refused
// and no other program can start a server on it meanwhile. (A port freed by
// a server that stopped can be taken by any other test running beside.)
//
//   test_ports::RefusedPort down;
//   fetch("http://127.0.0.1:" + std::to_string(down.port()) + "/clip.bin");  // refused
#pragma once

namespace test_ports {

class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  // 0 when no port could be bound.
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace test_ports
