// Where fetchling-download puts its file, read off the command line and what
// is on disk now:
//
//   -o FILE                FILE (relative to --output-dir when given)
//   -o DIR  or  -o DIR/    DIR/<the address's file name>, as curl --output-dir
//                          and wget -P do
//   -O, or no -o           <--output-dir or the current folder>/<the address's name>
//
// A folder is never an output: a name that turns out to be a folder, or a
// device, a pipe or a socket, is refused (and left as it is); so is a folder
// that does not exist. A symbolic link is replaced by the file, like a file.
#pragma once

#include <string>

#include "Arguments.h"

namespace fetchling_download {

struct OutputPath {
  std::string folder;  // absolute, no trailing slash ("/" for the root)
  std::string name;    // the file's name in it
  std::string error;   // set when there is no usable output path
  std::string path() const { return (folder == "/" ? "" : folder) + "/" + name; }
};

OutputPath resolveOutput(const Arguments& args, const std::string& currentFolder);

}  // namespace fetchling_download
