/*
 * Keeps the register's books inside the simulated memory images, at addresses the capability table
 * gives for this firmware version and at the fixed places in layout.h. Amounts are 5-byte and
 * counters 2-byte cells, read and written with GetBe and PutBe, in rows of one cell per column for
 * each scope. Drawer cash and the tape's fill counter sit in working memory; per-cashier cash, the
 * document number, the last check and the tape entries sit in data memory. Every Add method clamps
 * at zero, and AppendTapeEntry and TruncateTape keep the fill counter in step with the entries
 * written.
 */
#include "ledger.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "layout.h"
#include "session/capability_indices.h"
#include "session/capability_table.h"

namespace varnolo::sim {
namespace {

// Where each scope's totals lie, and how many columns (cashiers, sections) it has.
struct Block {
  // Row k holds all columns side by side: cashier scope (8 columns), column 2, total 3 lies 5 * (3
  // * 8 + 2) = 130 bytes past the amounts base.
  int amountsIndex, countersIndex, columns;
};
constexpr Block kBlocks[3] = {{cap::kRegisterAmounts, cap::kRegisterCounters, 1},
                              {cap::kCashierAmounts, cap::kCashierCounters, 8},
                              {cap::kSectionAmounts, cap::kSectionCounters, 16}};

constexpr size_t kLastCheckSize = 12;

}  // namespace

uint16_t Ledger::Address(int capabilityIndex) const {
  return EntryLocation(CapabilityFor(capabilityIndex, firmware_));
}

size_t Ledger::AmountAt(int scope, int column, int k) const {
  const Block& b = kBlocks[scope];
  return Address(b.amountsIndex) + static_cast<size_t>(5 * (k * b.columns + column));
}

size_t Ledger::CounterAt(int scope, int column, int k) const {
  const Block& b = kBlocks[scope];
  return Address(b.countersIndex) + static_cast<size_t>(2 * (k * b.columns + column));
}

uint64_t Ledger::Amount(int scope, int column, int k) const {
  return GetBe(std::span(memory_.working).subspan(AmountAt(scope, column, k), 5));
}

uint16_t Ledger::Counter(int scope, int column, int k) const {
  return static_cast<uint16_t>(
      GetBe(std::span(memory_.working).subspan(CounterAt(scope, column, k), 2)));
}

void Ledger::AddAmount(int scope, int column, int k, int64_t delta) {
  // Clamped at zero: 500 plus -800 stores 0.
  const int64_t v = static_cast<int64_t>(Amount(scope, column, k)) + delta;
  PutBe(std::span(memory_.working).subspan(AmountAt(scope, column, k), 5),
        static_cast<uint64_t>(std::max<int64_t>(v, 0)));
}

void Ledger::AddCounter(int scope, int column, int k, int delta) {
  // The counter is promoted to int, so a negative sum clamps to 0 before the cast.
  PutBe(std::span(memory_.working).subspan(CounterAt(scope, column, k), 2),
        static_cast<uint16_t>(std::max(0, Counter(scope, column, k) + delta)));
}

void Ledger::ClearTotals() {
  for (const Block& b : kBlocks) {
    const size_t amounts = Address(b.amountsIndex);
    const size_t counters = Address(b.countersIndex);
    // Sections clear 14 amount and 7 counter rows, the other scopes 18 and 11; cashiers thus clear
    // 18 * 8 * 5 = 720 and 11 * 8 * 2 = 176 bytes.
    const size_t rows = b.columns == 16 ? 14 : 18;
    const size_t counterRows = b.columns == 16 ? 7 : 11;
    std::fill_n(memory_.working.begin() + static_cast<std::ptrdiff_t>(amounts),
                rows * b.columns * 5, 0);
    std::fill_n(memory_.working.begin() + static_cast<std::ptrdiff_t>(counters),
                counterRows * b.columns * 2, 0);
  }
}

int Ledger::CurrentCashier() const {
  const int c = memory_.working[Address(cap::kCurrentCashier)];
  // Any byte outside 1 to 8 reads as cashier 1.
  return c >= 1 && c <= 8 ? c : 1;
}

uint64_t Ledger::DrawerCash() const {
  return GetBe(std::span(memory_.working).subspan(Address(cap::kDrawerCash), 5));
}

void Ledger::AddDrawerCash(int64_t delta) {
  const int64_t v = static_cast<int64_t>(DrawerCash()) + delta;
  PutBe(std::span(memory_.working).subspan(Address(cap::kDrawerCash), 5),
        static_cast<uint64_t>(std::max<int64_t>(v, 0)));
  // The current cashier's cell lies at kCashierCash + 5 * (c - 1): cashier 3 at 0x374A. It is
  // clamped on its own, so it and the drawer total can differ.
  auto cell = std::span(memory_.data).subspan(at::kCashierCash + 5 * (CurrentCashier() - 1), 5);
  PutBe(cell,
        static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(GetBe(cell)) + delta, 0)));
}

uint64_t Ledger::CashierCash(int index) const {
  // Unlike CurrentCashier, index here counts from 0.
  return GetBe(std::span(memory_.data).subspan(at::kCashierCash + 5 * index, 5));
}

uint32_t Ledger::DocumentNumber() const {
  return static_cast<uint32_t>(GetBe(std::span(memory_.data).subspan(at::kDocumentNumber, 4)));
}

uint32_t Ledger::TakeDocumentNumber() {
  // A zeroed counter makes the first number 1.
  const uint32_t number = DocumentNumber() + 1;
  PutBe(std::span(memory_.data).subspan(at::kDocumentNumber, 4), number);
  return number;
}

// The cell: valid mark, cash mark, total (5 bytes), cashier, section, number (3 bytes).
std::optional<LastCheck> Ledger::LastSaleCheck() const {
  const auto cell = std::span(memory_.data).subspan(at::kLastCheck, kLastCheckSize);
  // Only cell[0] marks validity; ForgetLastSaleCheck clears just that byte and leaves the rest.
  if (cell[0] != 1) return std::nullopt;
  return LastCheck{cell[1] == 1, GetBe(cell.subspan(2, 5)), cell[7], cell[8],
                   static_cast<uint32_t>(GetBe(cell.subspan(9, 3)))};
}

void Ledger::KeepLastSaleCheck(const LastCheck& check) {
  auto cell = std::span(memory_.data).subspan(at::kLastCheck, kLastCheckSize);
  cell[0] = 1;
  cell[1] = check.cash ? 1 : 0;
  PutBe(cell.subspan(2, 5), check.total);
  cell[7] = check.cashier;
  cell[8] = check.section;
  PutBe(cell.subspan(9, 3), check.number);
}

void Ledger::ForgetLastSaleCheck() { memory_.data[at::kLastCheck] = 0; }

size_t Ledger::TapeEntryLength() const {
  const bool longForm =
      memory_.data[at::kUseGoodsBase] == 1 || memory_.data[at::kExtendedChecks] == 1;
  // Either byte being exactly 1 selects the long form.
  return longForm ? 11 : 7;
}

uint16_t Ledger::TapeCount() const {
  return static_cast<uint16_t>(
      GetBe(std::span(memory_.working).subspan(Address(cap::kTapeFillCounter), 2)));
}

uint16_t Ledger::TapeCapacity() const {
  // (0x8000 - 0x3A3D) = 17859 bytes hold 1623 long or 2551 short entries.
  return static_cast<uint16_t>((at::kDataEnd - at::kTapeEntries) / TapeEntryLength());
}

bool Ledger::TapeHasRoomFor(size_t entries) const {
  // The same bound AppendTapeEntry checks, for several entries at once.
  return at::kTapeEntries + (TapeCount() + entries) * TapeEntryLength() <= at::kDataEnd;
}

bool Ledger::AppendTapeEntry(const TapeEntry& entry) {
  const size_t length = TapeEntryLength();
  const uint16_t count = TapeCount();
  const size_t address = at::kTapeEntries + count * length;
  // A full tape returns false before anything is written or counted.
  if (address + length > at::kDataEnd) return false;
  const time_t t = static_cast<time_t>(clock_.Now());
  std::tm tm{};
  // The clock's seconds are read as UTC; only the hour and minute are stamped.
  gmtime_r(&t, &tm);
  const int cashier = CurrentCashier();
  const uint8_t kind = entry.kind;
  const uint64_t amount = entry.amount;
  const int s = std::clamp(entry.section, 1, 16) - 1;
  std::array<uint8_t, 11> e{};
  // Byte 0 packs cashier - 1 into bits 5 to 7, kind into bits 2 to 4, flag1 into bit 1 and flag0
  // into bit 0: cashier 2, check total (6), non-cash gives 0x39.
  e[0] = static_cast<uint8_t>((cashier - 1) << 5 | (kind & 7) << 2 | (entry.flag1 ? 2 : 0) |
                              (entry.flag0 ? 1 : 0));
  // The low three bits of the zero-based section go to bits 5 to 7, the hour (0 to 23) to bits 0
  // to 4.
  e[1] = static_cast<uint8_t>((s & 7) << 5 | tm.tm_hour);
  e[2] = static_cast<uint8_t>(tm.tm_min);  // group 0
  const size_t last = length - 1;
  const bool fiveByteAmount = (length == 7 && kind == tape::kCheckTotal) ||
                              (length == 11 && (kind == tape::kCashIn || kind == tape::kCashOut));
  // A short-form check total overwrites bytes 1 to 5, losing the section, hour and minute;
  // short-form cash in and out store no amount; other kinds keep 3 bytes, capped at 0xFFFFFF
  // hundredths.
  if (length == 7 && kind == tape::kCheckTotal) {
    PutBe(std::span(e).subspan(1, 5), amount);  // the total takes the section and time bits
  } else if (fiveByteAmount) {
    PutBe(std::span(e).subspan(3, 5), amount);
  } else if (!(length == 7 && (kind == tape::kCashIn || kind == tape::kCashOut))) {
    PutBe(std::span(e).subspan(3, 3), std::min<uint64_t>(amount, 0xFFFFFF));
  }
  if (length == 11) {
    // Bytes 6 and 7 hold extra1 unless a 5-byte amount already took bytes 3 to 7.
    if (!fiveByteAmount) PutBe(std::span(e).subspan(6, 2), entry.extra1);
    PutBe(std::span(e).subspan(8, 2), entry.extra2);
  }
  // The section's fourth bit (sections 9 to 16) goes into bit 6 of the last byte, ORed so amount
  // bits there survive: section 12 gives s = 11, bit set.
  e[last] = static_cast<uint8_t>(e[last] | ((s >> 3) & 1) << 6);
  std::copy_n(e.begin(), length, memory_.data.begin() + static_cast<std::ptrdiff_t>(address));
  // The counter is raised only after the entry's bytes are in place.
  PutBe(std::span(memory_.working).subspan(Address(cap::kTapeFillCounter), 2), count + 1u);
  return true;
}

void Ledger::TruncateTape(uint16_t entries) {
  // Everything from the first dropped entry to the end of data memory is zeroed, measured in the
  // current form's entry length, before the counter is set.
  std::fill(memory_.data.begin() +
                static_cast<std::ptrdiff_t>(at::kTapeEntries + entries * TapeEntryLength()),
            memory_.data.end(), 0);
  PutBe(std::span(memory_.working).subspan(Address(cap::kTapeFillCounter), 2), entries);
}

}  // namespace varnolo::sim
