/*
 * Turns a decoded request path into the real path of a regular file under one folder. make puts
 * the root into canonical form once; resolve then canonicalises each candidate and compares the
 * two as text, which works only because both sides went through realpath.
 */
#include "PathResolver.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace media_server {

namespace {

std::optional<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

bool has_dot_dot_segment(std::string_view path) {
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

std::optional<PathResolver> PathResolver::make(const std::string& root) {
  auto real = real_path(root);
  struct stat st {};
  if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (real->size() > 1 && real->back() == '/') real->pop_back();
  return PathResolver(std::move(*real));
}

ResolvedPath PathResolver::resolve(std::string_view path) const {
  // A NUL would end the string early at c_str(), so the file looked up would differ from the path
  // that was asked for.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return {Resolution::BadPath, {}};
  if (has_dot_dot_segment(path.substr(1))) return {Resolution::Forbidden, {}};
  auto real = real_path(root_ + std::string(path));
  if (!real) return {Resolution::NotFound, {}};
  // The added slash keeps siblings out: with root /srv/med, the file /srv/media/a.mp4 starts with
  // the root but not with /srv/med/.
  std::string inside = root_ == "/" ? root_ : root_ + "/";
  if (!real->starts_with(inside)) return {Resolution::Forbidden, {}};
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {Resolution::NotFound, {}};
  return {Resolution::Found, std::move(*real)};
}

}  // namespace media_server
