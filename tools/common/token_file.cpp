#include "token_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace varnolo::client {

bool ReadTokenFile(const std::string& path, std::string& token, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read the token file " + path, false;
  struct stat st {};
  // Group read is left alone: systemd hands a credential to the service's
  // user through an access list, which shows as the group's bits.
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXO | S_IWGRP)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return error = "the token file " + path + " may be read by others (mode " + mode +
                   "): make it its user's only (chmod 600)",
           false;
  }
  std::string line;
  std::getline(in, line);
  const char* blanks = " \t\r\n";
  const size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos)
    return error = "the token file " + path + " holds no token", false;
  token = line.substr(first, line.find_last_not_of(blanks) - first + 1);
  if (token.size() < 16)
    return error = "the token in " + path + " is shorter than 16 characters", false;
  return true;
}

}  // namespace varnolo::client
