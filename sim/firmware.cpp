// The routine entry points and the routines too small for a file of their own.
#include "firmware.h"

#include "session/capability_indices.h"
#include "session/capability_table.h"
#include "status.h"
#include "stored_texts.h"

namespace varnolo::sim {

// is() looks up the capability entry for this firmware version and matches it against both the
// entry point and the bank (the first data byte, 0 for empty data); entry 0 never matches. The
// tests run in order and the first match wins.
uint8_t Firmware::Call(uint16_t entry, const std::vector<uint8_t>& d) {
  const uint8_t bank = d.empty() ? 0 : d[0];
  auto is = [&](int index) {
    const CapabilityEntry e = CapabilityFor(index, version_);
    return e != 0 && EntryLocation(e) == entry && EntryBank(e) == bank;
  };
  std::vector<uint8_t> parameters;
  // Parameters start at byte 5, and only when the count byte d[1] is nonzero; bytes 2 to 4 are
  // skipped.
  if (d.size() >= 5 && d[1] > 0) parameters.assign(d.begin() + 5, d.end());

  if (is(cap::kDocumentRun)) {
    // 257 bytes are the bank, one more byte and a 255-byte text block, so the run prints a
    // decorated check.
    if (d.size() == 257) {
      const std::vector<uint8_t> text(d.begin() + 2, d.end());
      return RunDocument(&text);
    }
    // Once PrepareAnnulment succeeds, the next run annuls instead of printing a document.
    return annulmentPrepared_ ? RunAnnulment() : RunDocument(nullptr);
  }
  if (is(cap::kDocumentReset)) return ResetDocument();
  if (is(cap::kVerifyShift)) return VerifyShift();
  if (is(cap::kAnnulPrepare)) return PrepareAnnulment();
  const int reports[] = {cap::kReport1, cap::kReport2, cap::kReport3, cap::kReport4, cap::kReport5};
  for (int kind = 1; kind <= 5; ++kind) {
    // The mode is the first parameter, 0 when there are none.
    if (is(reports[kind - 1])) return PrintReport(kind, parameters.empty() ? 0 : parameters[0]);
  }
  if (is(cap::kCloseShift)) return CloseShift();
  if (is(cap::kCloseTape)) return CloseTape();
  if (is(cap::kOpenDrawer)) return OpenDrawer();
  if (is(cap::kDeviceTest)) return DeviceTest();
  if (is(cap::kCashierCash)) return CashierCash(parameters);
  return status::kUnknownRoutine;
}

void Firmware::Reset() {
  result_ = {};
  annulmentPrepared_ = false;
}

bool Firmware::Locked(int capabilityIndex) const {
  const uint16_t flag = Address(capabilityIndex);
  // An address outside flag memory reads as unlocked.
  return flag < memory_.flags.size() && memory_.flags[flag] != 0;
}

void Firmware::PrintHeader() {
  for (const std::string& line : HeaderLines(memory_)) paper_.Print(line);
}

void Firmware::PrintDateTime() { paper_.Print(DateTimeText(clock_.Now())); }

uint8_t Firmware::VerifyShift() {
  result_ = {static_cast<uint8_t>(shift_.Expired() ? 0 : 1), 0, 0, 0};
  return 0;
}

uint8_t Firmware::ResetDocument() {
  annulmentPrepared_ = false;
  return 0;
}

uint8_t Firmware::PrepareAnnulment() {
  // Annulment needs an open shift and a kept last sale check; result_[0] reports 1 or 0, and only
  // a positive answer arms the next run.
  const bool annulable = shift_.Open() && ledger_.LastSaleCheck().has_value();
  result_ = {static_cast<uint8_t>(annulable ? 1 : 0), 0, 0, 0};
  annulmentPrepared_ = annulable;
  return 0;
}

uint8_t Firmware::OpenDrawer() {
  if (Locked(cap::kDrawerPermission)) return status::kDrawerLocked;
  paper_.Print("*** DRAWER OPENED ***");
  return 0;
}

// Copies cashier p[3] % 8's cash into working memory at p[1] p[2].
uint8_t Firmware::CashierCash(const std::vector<uint8_t>& p) {
  if (p.size() < 4) return status::kDocumentInconsistent;
  // p[1] and p[2] form the address high byte first; p[3] % 8 picks cashier 0 to 7, so 9 selects 1.
  const uint16_t cellAddress = static_cast<uint16_t>(p[1] << 8 | p[2]);
  // The whole 5-byte cell must fit inside working memory.
  if (cellAddress + 5u > memory_.working.size()) return status::kOutOfBounds;
  PutBe(std::span(memory_.working).subspan(cellAddress, 5), ledger_.CashierCash(p[3] % 8));
  return 0;
}

}  // namespace varnolo::sim
