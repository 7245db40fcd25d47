// Where fetchling-download puts its file, read off the command line and what
// is on disk now:
//
//   -o FILE                FILE (relative to --output-dir when given)
//   -o DIR  or  -o DIR/    DIR/<the address's file name>, as curl --output-dir
//                          and wget -P do; DIR/ is made when missing
//   -O, or no -o           <--output-dir or the current folder>/<the address's name>;
//                          the --output-dir folder is made when missing
//
// A folder is never an output: a name that turns out to be a folder, or a
// device, a pipe or a socket, is refused (and left as it is); so is a folder
// that does not exist and is not to be made. A symbolic link is written
// through, as curl and wget do: the output is the file it leads to (which
// need not exist yet), and the link stays.
#pragma once

#include <string>

#include "Arguments.h"

namespace fetchling_download {

struct OutputPath {
  std::string folder;  // absolute, no trailing slash ("/" for the root)
  std::string name;    // the file's name in it
  std::string error;   // set when there is no usable output path
  bool folderToMake = false;  // the folder may be missing: makeOutputFolder makes it
  std::string path() const { return (folder == "/" ? "" : folder) + "/" + name; }
};

OutputPath resolveOutput(const Arguments& args, const std::string& currentFolder);
// Makes the output's folder (with its parents) when it is to be made and
// missing; "" on success, else why not.
std::string makeOutputFolder(const OutputPath& output);

}  // namespace fetchling_download
