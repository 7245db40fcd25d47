#include "OutputPath.h"

#include <sys/stat.h>

namespace fetchling_download {
namespace {

std::string absolute(const std::string& path, const std::string& base) {
  if (path.empty() || path.front() == '/') return path;
  return base + "/" + path;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What stands in the way of writing a file at path, "" when nothing does.
std::string obstacle(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "cannot save to " + path + ": it is a folder (name a file with -o)";
  return "cannot save to " + path + ": it is not a regular file, and it is left as it is";
}

}  // namespace

OutputPath resolveOutput(const Arguments& args, const std::string& currentFolder) {
  const std::string base = args.outputDir.empty() ? currentFolder : absolute(args.outputDir, currentFolder);
  OutputPath out;
  std::string target;
  if (args.output.empty()) {
    out.folder = base;
    out.name = fileNameOf(args.url);
  } else if (target = absolute(args.output, base); target.back() == '/' || isFolder(target)) {
    out.folder = withoutTrailingSlashes(target);
    out.name = fileNameOf(args.url);
  } else {
    auto slash = target.rfind('/');
    out.folder = slash == 0 ? "/" : target.substr(0, slash);
    out.name = target.substr(slash + 1);
  }
  out.folder = withoutTrailingSlashes(out.folder);
  if (!isFolder(out.folder)) {
    out.error = "cannot save to " + out.path() + ": the folder " + out.folder + " does not exist";
    return out;
  }
  out.error = obstacle(out.path());
  return out;
}

}  // namespace fetchling_download
