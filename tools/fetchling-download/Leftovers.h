// What runs of fetchling-download that are gone (killed, the machine off)
// left behind, found and cleared at the start of the next run:
//
//   $TMPDIR/fetchling-download-XXXXXX/        a private device; "lock" in it
//                                             is held while its run lives
//   <folder>/.<name>.part-XXXXXX              a part file, with beside it
//   <folder>/.<name>.part-XXXXXX.lock         held while its run lives
//   <folder>/.<name>.part-XXXXXX.resume       its download state, when any
//   <folder>/.<name>.part-XXXXXX.landed       how far its ranges had landed
//   <folder>/.<name>.part-XXXXXX.<other>      what was being written beside it
//
// A device whose lock no one holds goes; a part whose lock no one holds goes
// with everything beside it unless it has a download state, which keeps it
// (and what is beside it) for -c. Only what bears our names, is a regular
// file or folder (never a link) and belongs to the user is touched; a
// device or part without its lock file (a run making it this instant) is
// left alone.
#pragma once

#include <string>
#include <vector>

namespace fetchling_download {

struct KeptPart {
  std::string name;     // ".<name>.part-XXXXXX" in the output folder
  std::string address;  // the address its state names (qd::stateAddress)
  long long modified = 0;  // the part's last change, in nanoseconds since 1970
};

// Clears the leftovers of gone runs in the temporary folder and in the output folder.
void clearLeftovers(const std::string& temporaryFolder, const std::string& outputFolder);

// The part files of the output `name` in `folder` that a stopped or failed
// run left for -c and no live run holds, newest first. A part with a state
// beside it where either is not a regular file of this user's (a link planted
// in a shared folder) is never taken: it is named in `leftAlone`, one line
// each, when that is given.
std::vector<KeptPart> keptParts(const std::string& folder, const std::string& name,
                                std::vector<std::string>* leftAlone = nullptr);

// ".<name>.part-" : what every part file of the output `name` begins with.
std::string partPrefix(const std::string& name);

}  // namespace fetchling_download
