/*
 * Turns the argument list into Options by looking each argument up in one table, whose rows say
 * whether a value follows and carry the function that stores it. parseOptions walks the list once,
 * splits off inline values, and stops at the first error. The checks for required options come
 * after the walk, so the order of options on the line is free. The help text and the table are
 * separate, so a new option needs an entry in both.
 */
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace merge_tool {

const char* const kUsage =
    "usage: fetchling-merge --video FILE --audio FILE [--duration SECONDS] [-y] [-v] -o OUT";

const char* const kHelp =
    "Merges the video track of one file and the audio track of another into the\n"
    "MPEG-4 file OUT (stream copy, the index ahead of the media).\n"
    "\n"
    "  --video FILE          the file whose video track is taken\n"
    "  --audio FILE          the file whose audio track is taken\n"
    "  --duration SECONDS    the media's length (default: the video's own); the merge\n"
    "                        takes it truncated to whole seconds, plus one\n"
    "  -o, --output OUT      the merged file\n"
    "  -y, --overwrite       replace OUT if it exists (a file; a folder never)\n"
    "  -v, --verbose         the merger's log lines on standard error\n"
    "  -h, --help            this help\n"
    "      --version         the version\n"
    "\n"
    "The merge runs in a work folder beside OUT, which goes on every end; OUT appears\n"
    "only once it is complete, and is a file (-o -, a pipe, cannot take the index that\n"
    "goes ahead of the media). Work folders that killed merges left are cleared.\n"
    "Exit status: 0 merged, 1 the merge failed, 2 a usage error, 128+N ended by signal N.\n";

namespace {

// The whole text has to be a finite number of at least 0. "12s" stops at the s and fails; "1e999"
// overflows to infinity and fails, as do "nan" and "-1". Empty text needs its own test, because
// strtod then leaves `end` on the terminating zero, just as after a complete number.
fdn::Result<double> parseSeconds(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0)
    return fdn::makeError("--duration takes a number of seconds, not \"" + text + "\"");
  return value;
}

using Setter = fdn::Status (*)(Options&, const std::string& value);

// One row of the table. For a row with takesValue false, parseOptions passes `set` an empty string
// and refuses "--name=value".
struct Option {
  const char* shortName;  // nullptr: none
  const char* longName;
  bool takesValue;
  Setter set;
};

fdn::Status ok() { return {}; }

// The lambdas capture nothing, which lets them convert to the plain function pointer Setter. A
// repeated option runs its setter again, so the last value given stands.
const Option kOptions[] = {
    {nullptr, "--video", true, [](Options& o, const std::string& v) { o.video = v; return ok(); }},
    {nullptr, "--audio", true, [](Options& o, const std::string& v) { o.audio = v; return ok(); }},
    {nullptr, "--duration", true,
     [](Options& o, const std::string& v) -> fdn::Status {
       auto seconds = parseSeconds(v);
       if (!seconds) return seconds.error();
       o.durationSeconds = *seconds;
       return ok();
     }},
    {"-o", "--output", true,
     [](Options& o, const std::string& v) -> fdn::Status {
       // The index goes ahead of the media once the media is written, which a pipe cannot take.
       if (v == "-") return fdn::makeError("-o - (standard output) is not supported: an MPEG-4 file is finished by "
                                           "seeking back into it; name a file");
       o.output = v;
       return ok();
     }},
    {"-y", "--overwrite", false, [](Options& o, const std::string&) { o.replace = true; return ok(); }},
    {"-v", "--verbose", false, [](Options& o, const std::string&) { o.verbose = true; return ok(); }},
    {"-h", "--help", false, [](Options& o, const std::string&) { o.help = true; return ok(); }},
    {nullptr, "--version", false, [](Options& o, const std::string&) { o.version = true; return ok(); }},
};

// The result points into the static table and stays valid; nullptr means no row matches. The short
// name is tested for null first, since a std::string must not be compared with a null pointer.
const Option* findOption(const std::string& name) {
  for (const Option& o : kOptions)
    if (name == o.longName || (o.shortName && name == o.shortName)) return &o;
  return nullptr;
}

}  // namespace

bool hasMpeg4Extension(const std::string& path) {
  auto dot = path.rfind('.');
  // A dot followed by a slash belongs to a folder: "clips.mp4/out" has no extension of its own.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot);
  // Case is ignored, so ".MP4" matches. The unsigned char parameter matters because tolower is
  // undefined for negative char values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp4" || ext == ".m4v" || ext == ".m4a" || ext == ".mov";
}

fdn::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Splits long names at the first equals sign: "--output=a=b" gives the name "--output" and the
    // value "a=b". Short names are not split, so "-o=x" is an unknown argument.
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* option = findOption(name);
    if (!option) return fdn::makeError("unknown argument \"" + name + "\"");
    if (!option->takesValue && inlineValue) return fdn::makeError(name + " takes no value");
    if (option->takesValue && !inlineValue && i + 1 == args.size()) return fdn::makeError(name + " needs a value");
    // The check above guarantees a next argument here, and ++i consumes it so that the loop does
    // not read it as an option. It is taken as it stands, even if it begins with a dash.
    const std::string value = !option->takesValue ? "" : inlineValue ? *inlineValue : args[++i];
    if (auto set = option->set(o, value); !set) return set.error();
  }
  // Help and version need no files, so they return ahead of the required options; an error earlier
  // or later on the line still wins over them. An empty value such as "--video=" is reported below
  // as missing.
  if (o.help || o.version) return o;
  if (o.video.empty()) return fdn::makeError("missing --video FILE");
  if (o.audio.empty()) return fdn::makeError("missing --audio FILE");
  if (o.output.empty()) return fdn::makeError("missing -o OUT");
  return o;
}

}  // namespace merge_tool
