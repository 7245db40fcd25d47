// Whether a path is one of ours to remove: a regular file or a folder (never
// a link, a device, a pipe or a socket) owned by the user who runs us. A
// name of ours alone proves nothing: anyone who can write to a folder can
// put anything there under any name.
#pragma once

#include <sys/stat.h>

#include <string>

namespace work_lock {

bool isOurFile(const struct stat& st);
bool isOurFolder(const struct stat& st);
// lstat: the path itself, never what a link names.
bool isOurFileAt(const std::string& path);
bool isOurFolderAt(const std::string& path);

// `name` is `prefix` followed by exactly six letters or digits, the part
// that mkstemp and mkdtemp fill in.
bool isTemporaryName(const std::string& name, const std::string& prefix);

// Removes a folder of ours and everything in it, links as links (never what
// they name); false when it is not ours, and then nothing is removed. The
// entry named `last` (a work folder's lock file) goes after everything else,
// so a removal cut short by a kill leaves a folder that still reads as a
// gone run's, for the next run to clear.
bool removeOurFolder(const std::string& path, const std::string& last = "lock");

}  // namespace work_lock
