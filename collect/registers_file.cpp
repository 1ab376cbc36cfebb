/*
 * Parses the head office's list of registers: each line that is neither blank nor starts with '#'
 * is split on whitespace into three or four words and checked in turn for its word count, its
 * name's characters, the name's uniqueness, the URL's form and a CA file only for https. The first
 * bad line ends parsing with an error that names its line number. ReadRegisters reads the whole
 * file into memory, hands it to ParseRegisters and puts the path in front of any error.
 */
#include "registers_file.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace varnolo::collect {
namespace {

bool NameIsPlain(const std::string& name) {
  // A name is 1 to 64 characters, each an ASCII letter, digit, '.', '_' or '-'.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// http://HOST[:PORT][/PATH] or https://…, with a host.
bool UrlIsServiceUrl(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (url.compare(0, s.size(), s) != 0) continue;
    const std::string rest = url.substr(s.size());
    return !rest.empty() && rest[0] != '/' && rest[0] != ':';
  }
  return false;
}

}  // namespace

bool ParseRegisters(const std::string& text, std::vector<RegisterSource>& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  std::set<std::string> names;
  out.clear();
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string at = "line " + std::to_string(number) + ": ";
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Only a '#' at the start of the first word makes a comment; a '#' later in the line is read
    // as a word of its own.
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() < 3 || w.size() > 4) {
      return error = at + "expected a name, the service's URL, its token file and optionally " +
                     "a CA file; found " + std::to_string(w.size()) + " words",
             false;
    }
    RegisterSource r{w[0], w[1], w[2], w.size() == 4 ? w[3] : ""};
    if (!NameIsPlain(r.name)) {
      return error =
                 at + "the name \"" + r.name + "\" is not 1 to 64 letters, digits, '.', '_' or '-'",
             false;
    }
    // Duplicates are caught before the URL is checked, so a repeated name is reported even when
    // its URL is also bad.
    if (!names.insert(r.name).second)
      return error = at + "the name \"" + r.name + "\" is given twice", false;
    if (!UrlIsServiceUrl(r.url)) {
      return error = at + "\"" + r.url + "\" is not a service URL (http://HOST:PORT or https://…)",
             false;
    }
    while (!r.url.empty() && r.url.back() == '/') r.url.pop_back();
    if (!r.caFile.empty() && r.url.compare(0, 8, "https://") != 0)
      return error = at + "a CA file is given for " + r.url + ", which is not https://", false;
    out.push_back(std::move(r));
  }
  if (out.empty()) return error = "no register is listed", false;
  return true;
}

bool ReadRegisters(const std::string& path, std::vector<RegisterSource>& out, std::string& error) {
  std::error_code ec;
  // The error_code keeps a missing path from throwing; it then fails to open below and is reported
  // as unreadable.
  if (std::filesystem::is_directory(path, ec))
    return error = "the registers file " + path + " is a folder", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read the registers file " + path, false;
  std::ostringstream text;
  text << in.rdbuf();
  // bad() catches a read failure partway through the file, after the open succeeded.
  if (in.bad()) return error = "cannot read the registers file " + path, false;
  if (!ParseRegisters(text.str(), out, error)) return error = path + ": " + error, false;
  return true;
}

}  // namespace varnolo::collect
