// Whole-file reads and atomic whole-file writes on host paths.
//
// writeFileAtomically() writes into a temporary file beside the target, flushes
// it to disk and renames it over the target, so a reader sees either the old
// file or the complete new one, never a part; on any failure the temporary file
// is removed and the target is left as it was. A write that only a kill must
// not tear (a reader in this boot of the system) may leave the flush to the
// system (FileSync::Later): the rename alone keeps it whole for every reader
// until the machine stops, and a power cut may then leave the old file, the
// new one or an empty one.
//
//   if (auto st = fdn::writeFileAtomically(path, bytes); !st) log(st.error().message);
//
// Thread-safety: all functions are safe to call from any thread; two writers
// of one path race only in which complete file wins.
#pragma once

#include <string>
#include <string_view>

#include "Result.h"

namespace fdn {

/// The bytes of a regular file. Anything else (a folder, a FIFO, a device)
/// is refused without waiting on it. Errors name the path and the reason.
Result<std::string> readWholeFile(const std::string& hostPath);

enum class FileSync { Now, Later };

/// Replaces (or creates) hostPath with bytes. The parent folder must exist.
Status writeFileAtomically(const std::string& hostPath, std::string_view bytes, FileSync sync = FileSync::Now);

/// Creates hostPath and any missing parents (like mkdir -p). An existing
/// folder is fine; an existing non-folder is an error.
Status makeDirectories(const std::string& hostPath);

}  // namespace fdn
