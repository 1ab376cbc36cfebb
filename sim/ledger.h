// The ledger the firmware keeps: trade totals (amounts and counters by
// register, cashier and section), drawer cash, the document number, the last
// check kept for annulment, and the control tape's entries. It writes where the
// host reads them: working memory for totals, cash and the tape's fill counter,
// data memory for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "clock.h"
#include "memory.h"

namespace varnolo::sim {

// The entry kinds this firmware writes to the control tape.
namespace tape {
inline constexpr uint8_t kSaleLine = 0;
inline constexpr uint8_t kMoneyBack = 1;
inline constexpr uint8_t kAnnulment = 2;
inline constexpr uint8_t kCashIn = 3;
inline constexpr uint8_t kCashOut = 4;
inline constexpr uint8_t kPack = 5;
inline constexpr uint8_t kCheckTotal = 6;
inline constexpr uint8_t kDecorated = 7;
}  // namespace tape

struct TapeEntry {
  uint8_t kind = tape::kSaleLine;
  int section = 1;      // 1 to 16; others are clamped
  uint64_t amount = 0;  // hundredths
  uint16_t extra1 = 0;  // the long form's goods number
  uint16_t extra2 = 0;  // the long form's quantity or line count
  bool flag0 = false;   // non-cash
  bool flag1 = false;   // paid amount given
};

// The last sale check of the shift, kept for annulment.
struct LastCheck {
  bool cash = false;
  uint64_t total = 0;
  uint8_t cashier = 1;
  uint8_t section = 1;
  uint32_t number = 0;
};

class Ledger {
 public:
  Ledger(Memory& memory, uint8_t firmware, const RegisterClock& clock)
      : memory_(memory), firmware_(firmware), clock_(clock) {}

  // Trade totals: scope, column and total as in totals.h.
  uint64_t Amount(int scope, int column, int k) const;  // hundredths
  uint16_t Counter(int scope, int column, int k) const;
  // Totals do not go below zero.
  void AddAmount(int scope, int column, int k, int64_t delta);
  void AddCounter(int scope, int column, int k, int delta);
  // All totals back to zero, as at the end of a shift.
  void ClearTotals();

  // The cashier working now, 1 to 8 (1 when the byte holds anything else).
  int CurrentCashier() const;
  uint64_t DrawerCash() const;  // hundredths
  // Cash into (or out of) the drawer, counted also for the current cashier;
  // neither goes below zero.
  void AddDrawerCash(int64_t delta);
  // The cash cashier `index` (0 to 7) has taken in.
  uint64_t CashierCash(int index) const;

  uint32_t DocumentNumber() const;
  // The next document's number, counted.
  uint32_t TakeDocumentNumber();

  std::optional<LastCheck> LastSaleCheck() const;
  void KeepLastSaleCheck(const LastCheck& check);
  void ForgetLastSaleCheck();

  // The control tape: the long form (11 bytes an entry) when the goods base or
  // extended checks are on, the short one (7 bytes) otherwise.
  size_t TapeEntryLength() const;
  uint16_t TapeCount() const;
  uint16_t TapeCapacity() const;  // entries of the current form
  bool TapeHasRoomFor(size_t entries) const;
  // Writes the entry, stamped with the current cashier and the time; false,
  // and nothing written, when the tape is full.
  bool AppendTapeEntry(const TapeEntry& entry);
  // Erases the entries after the first `entries`.
  void TruncateTape(uint16_t entries);

  // Where a table of the host's capability table lies in working memory.
  uint16_t Address(int capabilityIndex) const;

 private:
  size_t AmountAt(int scope, int column, int k) const;
  size_t CounterAt(int scope, int column, int k) const;

  Memory& memory_;
  uint8_t firmware_;
  const RegisterClock& clock_;
};

}  // namespace varnolo::sim
