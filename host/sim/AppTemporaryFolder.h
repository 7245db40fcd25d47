// The app's temporary folder (<container>/tmp) belongs to one run of the app,
// as on a phone, where the system empties it while the app is not running:
// a session empties it when it starts (what a killed earlier one left there:
// a download's file, a merge's pieces) and again when it ends (what a run
// cut at the end left behind).
//
// Two host-sims may share one device folder; only the session that holds the
// device's run lock (<container>/Library/.app-running, an flock) empties the
// folder, so a second one never takes the first one's files away.
//
//   host::sim::AppTemporaryFolder tmp;   // after setUpDevice; empties it
//   ...                                  // the session
//   // at its end, the destructor empties it again
//
// Main thread only.
#pragma once

#include <string>

namespace host::sim {

class AppTemporaryFolder {
 public:
  AppTemporaryFolder();
  ~AppTemporaryFolder();
  AppTemporaryFolder(const AppTemporaryFolder&) = delete;
  AppTemporaryFolder& operator=(const AppTemporaryFolder&) = delete;

  // Whether this session holds the device's run lock (no other host-sim runs on it).
  bool owned() const { return lock_ >= 0; }
  // Removes everything in the folder, links as links (never what they point at).
  void empty() const;

 private:
  int lock_ = -1;
};

}  // namespace host::sim
