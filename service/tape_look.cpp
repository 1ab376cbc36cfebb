/*
 * Builds a text fingerprint of a tape row and reads the fingerprint of entry 1 through the client
 * library.
 */
#include "tape_look.h"

#include <cmath>

#include "varnolo.h"

namespace varnolo::service {

std::string TapeFingerprint(const client::TapeRow& r) {
  // Amounts compare as whole cents, so 12.5 becomes 1250 and any floating error below half a cent
  // drops out.
  const long long cents = std::llround(r.amount * 100);
  return "kind " + std::to_string(r.kind) + " cashier " + std::to_string(r.cashier) + " at " +
         std::to_string(r.hour) + ":" + std::to_string(r.minute) + " amount " +
         std::to_string(cents) + " flags " + std::to_string(r.flag0) + std::to_string(r.flag1) +
         std::to_string(r.flagLast);
}

std::optional<std::string> ReadFirstEntryFingerprint(int32_t& code) {
  std::optional<std::string> first;
  code = client::ReadTapeRange(1, 1, [&](const client::TapeRow& row) {
    first = TapeFingerprint(row);
    return true;
  });
  if (code != CR_OK) return std::nullopt;
  // Still none when the read succeeds but delivers no row.
  return first;
}

}  // namespace varnolo::service
