/*
 * Reads the command line into an Arguments value, driven by a table that gives each option its
 * names, whether it takes a value and a function that stores it. parseArguments sorts the words
 * into URLs, long options and clusters of short ones, and looks options up with findOption.
 * Failure is an error text in the result, empty when all is well, and the first one stops the
 * loop. Checks that span several options wait until all words are read. fileNameOf stands apart
 * and derives a local name from a URL.
 */
#include "Arguments.h"

#include <cstdlib>
#include <optional>

namespace fetchling_download {

namespace {

// strtol stops at the first character that is not a digit, so "8x" fails on the end test. A number
// too large for long is clamped to its limit and falls to the range test. On failure out keeps its
// old value.
bool readCount(const std::string& text, long& out) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 64) return false;
  out = value;
  return true;
}

// Sets what an option names; returns an error text, empty when the value is good.
using Setter = std::string (*)(Arguments&, const std::string& value);

// The setters are lambdas without captures, which is what lets them convert to the plain function
// pointer Setter.
struct Option {
  const char* shortName;  // nullptr: none
  const char* longName;
  bool takesValue;
  Setter set;
};

const Option kOptions[] = {
    {"-o", "--output", true, [](Arguments& a, const std::string& v) -> std::string {
       if (v.empty()) return "-o needs a file or a folder";
       if (v == "-") return "-o - (standard output) is not supported; name a file or a folder";
       a.output = v;
       return "";
     }},
    {"-O", "--remote-name", false, [](Arguments& a, const std::string&) -> std::string {
       a.remoteName = true;
       return "";
     }},
    {nullptr, "--output-dir", true, [](Arguments& a, const std::string& v) -> std::string {
       if (v.empty()) return "--output-dir needs a folder";
       a.outputDir = v;
       return "";
     }},
    {"-c", "--continue", false, [](Arguments& a, const std::string&) -> std::string {
       a.resume = true;
       return "";
     }},
    {nullptr, "--connections", true, [](Arguments& a, const std::string& v) -> std::string {
       return readCount(v, a.connections) ? "" : "--connections takes a number from 1 to 64, not '" + v + "'";
     }},
    {nullptr, "--ca", true, [](Arguments& a, const std::string& v) -> std::string {
       a.caFile = v;
       return "";
     }},
    {"-q", "--quiet", false, [](Arguments& a, const std::string&) -> std::string {
       a.quiet = true;
       return "";
     }},
    {"-v", "--verbose", false, [](Arguments& a, const std::string&) -> std::string {
       a.verbose = true;
       return "";
     }},
    {"-h", "--help", false, [](Arguments& a, const std::string&) -> std::string {
       a.help = true;
       return "";
     }},
    {nullptr, "--version", false, [](Arguments& a, const std::string&) -> std::string {
       a.version = true;
       return "";
     }},
};

// The pointer leads into the static table and stays valid. The null test guards options without a
// short name, since comparing a string with a null pointer is undefined.
const Option* findOption(const std::string& name) {
  for (const Option& o : kOptions)
    if (name == o.longName || (o.shortName && name == o.shortName)) return &o;
  return nullptr;
}

// "-qo FILE", "-oFILE", "-cq": short options run together as getopt reads
// them; the first one that takes a value takes the rest of the word, or the
// next word when the rest is empty. Moves `i` past what it used.
std::string takeShortOptions(Arguments& a, const std::vector<std::string>& args, std::size_t& i) {
  // For {-cqo, f} the letters c and q are set in turn; o has nothing after it, so it takes "f" and
  // i moves on by one.
  const std::string word = args[i];
  for (std::size_t at = 1; at < word.size(); ++at) {
    const std::string name = std::string("-") + word[at];
    const Option* option = findOption(name);
    // The whole word is named when its first letter is unknown, else only the letter: "-xyz"
    // reports "-xyz", "-qx" reports "-x".
    if (!option) return "unknown option " + (at == 1 ? word : name);
    if (!option->takesValue) {
      if (std::string error = option->set(a, ""); !error.empty()) return error;
      continue;
    }
    // The rest is the value as it stands, so "-o=f" gives "=f"; only long options split at an
    // equals sign.
    if (at + 1 < word.size()) return option->set(a, word.substr(at + 1));
    if (i + 1 == args.size()) return name + " needs a value";
    // The next word is taken even if it starts with a dash: "-o -q" names a file "-q".
    return option->set(a, args[++i]);
  }
  return "";
}

std::string addUrl(Arguments& a, const std::string& arg) {
  if (!a.url.empty()) return "more than one URL: " + arg;
  a.url = arg;
  return "";
}

}  // namespace

std::string fileNameOf(const std::string& url) {
  // Query and fragment go first, because a slash inside them would otherwise be taken for the last
  // one of the path.
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    // The search starts past "://" so that its slashes do not count. A URL with only a host has no
    // path, and the host must not become the file name.
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  return name.empty() || name == "." || name == ".." ? "download" : name;
}

Arguments parseArguments(const std::vector<std::string>& args) {
  Arguments a;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size() && a.error.empty(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a URL, as does any word after "--".
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      a.error = addUrl(a, arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      a.error = takeShortOptions(a, args, i);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Splits at the first equals sign, so "--output=a=b" has the value "a=b". The optional keeps
    // "--output=", an empty value that the setter refuses, apart from "--output", which takes the
    // next word.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const Option* option = findOption(name);
    if (!option) {
      a.error = "unknown option " + name;
    } else if (!option->takesValue && inlineValue) {
      a.error = name + " takes no value";
    } else if (option->takesValue && !inlineValue && i + 1 == args.size()) {
      a.error = name + " needs a value";
    } else {
      std::string value = !option->takesValue ? "" : inlineValue ? *inlineValue : args[++i];
      a.error = option->set(a, value);
    }
  }
  // Help and version need no URL, so the checks below are skipped, but an error met in the loop
  // still stands.
  if (a.help || a.version) {
    if (a.error.empty()) a.url.clear();
    return a;
  }
  if (a.error.empty() && a.url.empty()) a.error = "no URL given";
  // Checked after the loop so that the order of the two options does not matter.
  if (a.error.empty() && a.remoteName && !a.output.empty()) a.error = "-O and -o name the file twice; give one";
  return a;
}

}  // namespace fetchling_download
