// How the service tells one control tape from the next: the register numbers
// entries from 1 again after a close, so a tape is known by its first entry.
// The fingerprint holds only what the register stored (kind, cashier, time,
// amount, flags), not how this version words or configures it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "register_json.h"

namespace varnolo::service {

std::string TapeFingerprint(const client::TapeRow& row);

// Entry 1 of the register's tape, read through the library; none with the
// library's result in `code` when it cannot be read.
std::optional<std::string> ReadFirstEntryFingerprint(int32_t& code);

}  // namespace varnolo::service
