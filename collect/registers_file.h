// The head office's list of registers: one line per register, the register's
// name, its service's URL, the file holding the service's supervisor token and,
// for an https:// URL with a certificate of the shop's own, the CA file that
// signed it. Blank lines and lines starting with '#' are skipped.
//
//   # name     service                      token                    CA
//   store-1    http://10.1.0.5:8080         /etc/varnolo/store-1.tok
//   store-2    https://till2.shop.lan:8443  /etc/varnolo/store-2.tok /etc/varnolo/shop-ca.pem
#pragma once

#include <string>
#include <vector>

namespace varnolo::collect {

struct RegisterSource {
  std::string name;  // letters, digits, '.', '_' and '-'; unique in the file
  std::string url;   // http:// or https://, without a trailing '/'
  std::string tokenFile;
  std::string caFile;  // empty: the system's CAs
};

// Parses the list; false with the line and what is wrong with it.
bool ParseRegisters(const std::string& text, std::vector<RegisterSource>& out, std::string& error);

// Reads and parses the file; the error names the file.
bool ReadRegisters(const std::string& path, std::vector<RegisterSource>& out, std::string& error);

}  // namespace varnolo::collect
