// A bearer token kept in a file, as the service and the programs that call it
// read one: the file's first line without surrounding blanks.
#pragma once

#include <string>

namespace varnolo::client {

// False with a reason when the file cannot be read, may be read by others or
// written by its group (group read is allowed: systemd hands a credential to
// a service's user through an access list, which shows as the group's bits),
// holds no token, or a token shorter than 16 characters.
bool ReadTokenFile(const std::string& path, std::string& token, std::string& error);

}  // namespace varnolo::client
