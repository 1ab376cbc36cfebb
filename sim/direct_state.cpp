// Putting the simulated register into a state without going through the
// protocol: an open shift of a given age, a filled control tape, drawer cash.
// Test scenarios and the control channel start from such states.
#include "register.h"

namespace varnolo::sim {
namespace {

constexpr uint64_t kFillerAmount = 100;  // each filler check is 1.00

}  // namespace

void Register::OpenShiftAt(int64_t seconds) {
  shift_.StampStart(seconds);
  changed_ = true;
}

bool Register::SetTapeFill(uint16_t entries) {
  if (entries > ledger_.TapeCapacity()) return false;
  if (entries < ledger_.TapeCount()) ledger_.TruncateTape(entries);
  while (ledger_.TapeCount() < entries) {
    const bool lineFits = ledger_.TapeCount() + 1u < entries;
    if (lineFits) {
      ledger_.AppendTapeEntry(
          {.kind = tape::kSaleLine, .section = 1, .amount = kFillerAmount, .extra2 = 1});
    }
    ledger_.AppendTapeEntry(
        {.kind = tape::kCheckTotal, .section = 1, .amount = kFillerAmount, .extra2 = 1});
  }
  changed_ = true;
  return true;
}

void Register::SetDrawerCash(uint64_t hundredths) {
  ledger_.AddDrawerCash(static_cast<int64_t>(hundredths) - static_cast<int64_t>(DrawerCash()));
  changed_ = true;
}

}  // namespace varnolo::sim
