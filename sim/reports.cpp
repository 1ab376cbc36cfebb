// The routines that print reports: the X reports, the Z report that ends the
// shift, the control tape's closing, the device test.
#include "firmware.h"
#include "status.h"
#include "totals.h"
#include "varnolo_labels.h"

namespace varnolo::sim {
namespace {

// Report lines name totals and counters as the varnolo tool does.
std::string TotalLabel(int k) { return std::string("  ") + VarnoloTotalLabel(k); }
std::string CounterLabel(int k) { return std::string("  ") + VarnoloCounterLabel(k); }

}  // namespace

// Kind 1: by cashier, 2: by section, 3 to 5: the register's totals.
uint8_t Firmware::PrintReport(int kind, uint8_t mode) {
  static const char* const kTitles[] = {
      "", "CASHIERS REPORT", "SECTIONS REPORT", "HOURLY REPORT", "GOODS REPORT", "X REPORT"};
  using namespace totals;
  paper_.Rule();
  paper_.Print(Padded(kTitles[kind], mode == 0 ? "in shift" : "no shift"));
  PrintDateTime();
  auto amountLines = [&](int scope, int col) {
    paper_.Print(Padded(TotalLabel(kSales), Money(ledger_.Amount(scope, col, kSales))));
    paper_.Print(Padded(TotalLabel(kTax), Money(ledger_.Amount(scope, col, kTax))));
    if (scope != kSection) {
      paper_.Print(Padded(TotalLabel(kCashIn), Money(ledger_.Amount(scope, col, kCashIn))));
      paper_.Print(Padded(TotalLabel(kCashOut), Money(ledger_.Amount(scope, col, kCashOut))));
    }
    paper_.Print(Padded(TotalLabel(kAnnulled), Money(ledger_.Amount(scope, col, kAnnulled))));
  };
  if (kind == 1) {
    for (int c = 0; c < 8; ++c) {
      if (ledger_.Counter(kCashier, c, kChecks) == 0 && ledger_.Amount(kCashier, c, kCashIn) == 0)
        continue;
      paper_.Print("Cashier " + std::to_string(c + 1));
      amountLines(kCashier, c);
    }
  } else if (kind == 2) {
    for (int s = 0; s < 16; ++s) {
      if (ledger_.Counter(kSection, s, kLines) == 0) continue;
      paper_.Print("Section " + std::to_string(s + 1));
      amountLines(kSection, s);
    }
  } else {
    amountLines(kRegister, 0);
    paper_.Print(
        Padded(CounterLabel(kChecks), std::to_string(ledger_.Counter(kRegister, 0, kChecks))));
    paper_.Print(Padded("DRAWER CASH", Money(ledger_.DrawerCash())));
  }
  paper_.End();
  ledger_.AddCounter(kRegister, 0, kReports, 1);
  return 0;
}

// The Z report: the shift's totals are printed, then cleared, and the shift closed.
uint8_t Firmware::CloseShift() {
  if (!shift_.Open()) return status::kNoShift;
  using namespace totals;
  paper_.Rule();
  paper_.Print(Padded("Z REPORT", "shift " + std::to_string(shift_.Number())));
  PrintDateTime();
  paper_.Print(Padded(TotalLabel(kSales), Money(ledger_.Amount(kRegister, 0, kSales))));
  paper_.Print(Padded(TotalLabel(kTax), Money(ledger_.Amount(kRegister, 0, kTax))));
  paper_.Print(
      Padded(CounterLabel(kChecks), std::to_string(ledger_.Counter(kRegister, 0, kChecks))));
  paper_.Print(Padded("DRAWER CASH", Money(ledger_.DrawerCash())));
  paper_.Print("SHIFT CLOSED");
  paper_.End();
  ledger_.ClearTotals();
  shift_.Close();
  ledger_.ForgetLastSaleCheck();
  return 0;
}

// Erases the control tape; only between shifts.
uint8_t Firmware::CloseTape() {
  if (shift_.Open()) return status::kShiftOpen;
  const uint16_t count = ledger_.TapeCount();
  ledger_.TruncateTape(0);
  paper_.Rule();
  paper_.Print(Padded("CONTROL TAPE CLOSED", std::to_string(count) + " entries"));
  PrintDateTime();
  paper_.End();
  return 0;
}

uint8_t Firmware::DeviceTest() {
  paper_.Rule();
  paper_.Print("DEVICE TEST");
  paper_.Print(Padded("firmware", std::to_string(version_)));
  paper_.Print(Padded("register", std::to_string(registerNumber_)));
  PrintDateTime();
  paper_.Print("printer OK   memory OK   clock OK");
  paper_.End();
  return 0;
}

}  // namespace varnolo::sim
