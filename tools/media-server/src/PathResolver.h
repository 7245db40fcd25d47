// Maps a request path onto a regular file inside the served folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace media_server {

enum class Resolution { Found, NotFound, Forbidden, BadPath };

struct ResolvedPath {
  Resolution status = Resolution::NotFound;
  std::string file;  // the real file path, when Found
};

class PathResolver {
 public:
  // nullopt when root is not an existing folder.
  static std::optional<PathResolver> make(const std::string& root);

  // path is already percent-decoded. ".." segments are refused outright; a
  // symbolic link is followed only while it stays inside the folder.
  ResolvedPath resolve(std::string_view path) const;

 private:
  explicit PathResolver(std::string real_root) : root_(std::move(real_root)) {}
  std::string root_;  // no trailing slash
};

}  // namespace media_server
