// The files of the device page (page/ in the sources), built into the program
// so that it serves them wherever it is installed.
#pragma once

#include <string_view>

namespace host::sim {

struct PageAsset {
  std::string_view path;         // "/", "/page.js", ...
  std::string_view contentType;  // "text/html; charset=utf-8", ...
  std::string_view body;
};

// The asset served at `path`, or nil.
const PageAsset* findPageAsset(std::string_view path);

}  // namespace host::sim
