// Whether a process is ending: killed (SIGKILL pending) or already in its
// exit, yet still holding what it had open. A process killed in the middle
// of a flush to a slow disk stays so until the disk has taken the flush,
// which can be seconds; a run that comes meanwhile waits for it rather than
// taking its files for a live run's.
//
//   if (work_lock::isEnding(pid)) { ...wait a little, look again... }
//
// Read off /proc (Linux); a process that cannot be read there is not ending.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace work_lock {

bool isEnding(pid_t pid, const std::string& procRoot = "/proc");

// From the texts of /proc/PID/stat and /proc/PID/status.
bool endingFrom(std::string_view stat, std::string_view status);

}  // namespace work_lock
