#include "peers.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace support {

#ifdef _WIN32
// The peers (msgfmt, ctags, lintian) are Linux programs, run by the Linux
// build's suites: none is looked for on Windows.
std::string find_program(const std::string&) { return ""; }
#else
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (!std::filesystem::is_directory(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}
#endif

// Each missing peer is one file in VORN_PEER_NOTES (made anew by ctest before
// every run), named after it, so tests running side by side never share a
// file and a peer that many tests lack is named once.
std::string note_missing_peer(const std::string& what, const std::string& source) {
  const std::string line = what + " (" + source + ")";
  std::string name = what;
  for (char& c : name) {
    if (c == '/' || c == '.') c = '_';
  }
  std::error_code ignored;
  std::filesystem::create_directories(VORN_PEER_NOTES, ignored);
  std::ofstream(std::string(VORN_PEER_NOTES) + "/" + name) << line << "\n";
  return "missing peer: " + line;
}

bool peers_required() {
  const char* value = std::getenv("VORN_REQUIRE_PEERS");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

}  // namespace support
