#include "OutputPath.h"

#include <sys/stat.h>

#include <filesystem>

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

// Where a symbolic link at `path` leads, through every link on the way (as
// open() would follow them); `path` itself when it is no link. "" when the
// links go round or too deep.
std::string throughLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return "";
    if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
    path = target.lexically_normal().string();
  }
  return "";
}

void split(const std::string& path, OutputPath& out) {
  auto slash = path.rfind('/');
  out.folder = slash == 0 ? "/" : path.substr(0, slash);
  out.name = path.substr(slash + 1);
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
    out.folderToMake = target.back() == '/';
  } else {
    split(target, out);
  }
  out.folder = withoutTrailingSlashes(out.folder);
  if (!args.outputDir.empty() && out.folder == withoutTrailingSlashes(base)) out.folderToMake = true;
  // A link is written through, to the file it names, as curl and wget do.
  if (std::string through = throughLinks(out.path()); through.empty()) {
    out.error = "cannot save to " + out.path() + ": its links go round in a circle";
    return out;
  } else if (through != out.path()) {
    if (isFolder(through)) {
      out.error = "cannot save to " + out.path() + ": it is a link to a folder (name a file with -o)";
      return out;
    }
    split(through, out);
    out.folderToMake = false;
  }
  if (!out.folderToMake && !isFolder(out.folder)) {
    out.error = "cannot save to " + out.path() + ": the folder " + out.folder + " does not exist";
    return out;
  }
  out.error = obstacle(out.path());
  return out;
}

}  // namespace fetchling_download

namespace fetchling_download {

std::string makeOutputFolder(const OutputPath& output) {
  if (!output.folderToMake || isFolder(output.folder)) return "";
  std::error_code ec;
  std::filesystem::create_directories(output.folder, ec);
  if (ec) return "cannot make the folder " + output.folder + ": " + ec.message();
  return "";
}

}  // namespace fetchling_download
