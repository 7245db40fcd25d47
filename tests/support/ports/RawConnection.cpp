/*
 * Speaks plain bytes over one blocking IPv4 loopback socket that the constructor opens and the
 * destructor closes. A failed connect shows in connected(), to be checked before send() and the
 * receive calls; receive() ends alike on a timeout, an error and a closed peer, returning what
 * came so far.
 */
#include "RawConnection.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace test_ports {

RawConnection::RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Set before connect() and applied to each call alone, so a reply that trickles in can take
  // longer in total.
  timeval limit{30, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE and end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::receive(const std::function<bool(const std::string&)>& enough) {
  std::string got;
  char piece[4096];
  while (!enough(got)) {
    const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
    if (n <= 0) break;
    got.append(piece, static_cast<std::size_t>(n));
  }
  return got;
}

std::string RawConnection::receiveAll() {
  return receive([](const std::string&) { return false; });
}

}  // namespace test_ports
