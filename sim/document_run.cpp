// The firmware's documents: sale checks (plain or decorated), cash in and out,
// packs, money back, and the annulment of the last sale check. Each runs the
// same steps: read what the host laid out, validate it, take the next document
// number, print, book.
#include <algorithm>
#include <sstream>

#include "firmware.h"
#include "layout.h"
#include "session/capability_indices.h"
#include "status.h"
#include "stored_texts.h"
#include "totals.h"

namespace varnolo::sim {
namespace {

bool Near(uint64_t a, uint64_t b, uint64_t tolerance) {
  return (a > b ? a - b : b - a) <= tolerance;
}

// How a document that moves cash without sale lines is booked.
struct CashMovement {
  int amount = totals::kCashIn;
  int counter = totals::kCashInDocuments;
  uint8_t tapeKind = tape::kCashIn;
  int drawerSign = 1;  // into the drawer, or out of it
};

CashMovement CashMovementOf(int documentKind) {
  using namespace totals;
  switch (documentKind) {
    case doc::kCashOut:
      return {kCashOut, kCashOutDocuments, tape::kCashOut, -1};
    case doc::kPack:
      return {kPacks, kPackDocuments, tape::kPack, -1};
    case doc::kMoneyBack:
      return {kMoneyBack, kMoneyBackDocuments, tape::kMoneyBack, -1};
    default:
      return {};
  }
}

const char* Title(const TotalsRecord& t) {
  return t.decorated                         ? "CHECK"
         : t.documentKind == doc::kCashIn    ? "CASH IN"
         : t.documentKind == doc::kCashOut   ? "CASH OUT"
         : t.documentKind == doc::kPack      ? "PACK"
         : t.documentKind == doc::kMoneyBack ? "MONEY BACK"
                                             : "SALE";
}

// The line's goods name, else its section's name, else "Section n".
std::string LineName(const Memory& memory, const LineRecord& l) {
  std::string name = l.name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  if (name.empty()) name = SectionName(memory, l.section);
  if (name.empty()) name = "Section " + std::to_string(l.section);
  return name;
}

// Weighed (and free-priced) quantities in thousandths "1.250", pieces "3", none "1".
std::string QuantityText(const LineRecord& l) {
  if (!l.quantityFlag) return "1";
  if (l.weighed || l.kind == 0) {
    return std::to_string(l.quantityDigits / 1000) + "." +
           std::to_string(l.quantityDigits % 1000 + 1000).substr(1);
  }
  return std::to_string(l.quantity);
}

uint64_t LineTotal(const LineRecord& l) { return uint64_t{l.roundedLineSum} + l.roundedTax; }

}  // namespace

bool Firmware::Document::Sale() const {
  return totals.documentKind == doc::kSaleCash || totals.documentKind == doc::kSaleNonCash;
}

bool Firmware::Document::HasLines() const {
  return totals.documentKind != doc::kCashIn && totals.documentKind != doc::kCashOut;
}

bool Firmware::Document::PaysOut() const {
  return totals.documentKind == doc::kCashOut || totals.documentKind == doc::kPack ||
         totals.documentKind == doc::kMoneyBack;
}

// ---- The steps ---------------------------------------------------------------

uint8_t Firmware::RunDocument(const std::vector<uint8_t>* textBlock) {
  if (const uint8_t s = MayPrint(); s != 0) return s;
  Document document;
  if (const uint8_t s = ReadDocument(textBlock, document); s != 0) return s;
  if (const uint8_t s = CheckDocument(document); s != 0) return s;
  if (const uint8_t s = CheckRoomFor(document); s != 0) return s;
  shift_.OpenIfClosed();
  const uint32_t number = ledger_.TakeDocumentNumber();
  const int cashier = ledger_.CurrentCashier();
  PrintDocument(document, number, cashier);
  BookDocument(document, number, cashier);
  return 0;
}

// No document once the shift has expired or while printing is locked.
uint8_t Firmware::MayPrint() const {
  if (shift_.Expired()) return status::kShiftExpired;
  if (Locked(cap::kPrintPermission)) return status::kPrintingLocked;
  return 0;
}

// The totals record, then its 1 to 20 line records (when the kind has lines).
uint8_t Firmware::ReadDocument(const std::vector<uint8_t>* textBlock, Document& d) const {
  const auto working = std::span<const uint8_t>(memory_.working);
  d.totals = TotalsRecord::Parse(working.subspan<at::kTotalsRecord, 63>());
  d.text = textBlock;
  const TotalsRecord& t = d.totals;
  if (t.binaryTotal != t.total || t.lines < 1 || t.lines > 20) return status::kDocumentInconsistent;
  if (d.HasLines()) {
    for (int i = 0; i < t.lines; ++i) {
      d.lines.push_back(
          LineRecord::Parse(working.subspan(static_cast<size_t>(102 * i)).first<102>()));
    }
  }
  return 0;
}

// The records agree with each other: a decorated check is one line with its
// text; lines name a section in use and a tax 0 to 3; a plain sale's sums add
// up within a hundredth a line, and cash paid covers the total and its change.
uint8_t Firmware::CheckDocument(const Document& d) const {
  const TotalsRecord& t = d.totals;
  const std::vector<LineRecord>& lines = d.lines;
  const int sections = memory_.data[at::kSectionCount] + 1;
  const bool sale = d.Sale();
  const bool decorated = t.decorated;
  // A decorated flag on a kind without lines (cash in or out) has no line to
  // compare: refused, never read past the lines there are.
  if (decorated && (d.text == nullptr || lines.size() != 1 || lines[0].roundedLineSum != t.total)) {
    return status::kDocumentInconsistent;
  }
  if (!decorated && d.text != nullptr) return status::kDocumentInconsistent;

  uint64_t sum = 0;
  uint64_t taxSum = 0;
  for (const LineRecord& l : lines) {
    if (l.section < 1 || l.section > std::min(sections, 16) || l.taxNumber > 3) {
      return status::kDocumentInconsistent;
    }
    if (sale && !decorated) {
      if (!Near(l.lineSum, l.roundedLineSum, 1) ||
          !Near(l.sumWithTax, uint64_t{l.roundedLineSum} + l.roundedTax, 1) ||
          (l.taxNumber == 0 && l.roundedTax != 0)) {
        return status::kDocumentInconsistent;
      }
    }
    sum += LineTotal(l);
    taxSum += l.roundedTax;
  }
  const uint64_t tolerance = static_cast<uint64_t>(t.lines);
  if (sale && !decorated) {
    if (!Near(sum, t.total, tolerance) || !Near(taxSum, t.taxTotal, tolerance)) {
      return status::kDocumentInconsistent;
    }
    if (t.documentKind == doc::kSaleCash && !t.noPaidAmount &&
        (t.paid < t.total || !Near(t.paid - t.total, t.change, 1))) {
      return status::kDocumentInconsistent;
    }
  }
  if ((t.documentKind == doc::kPack || t.documentKind == doc::kMoneyBack) &&
      (lines.size() != 1 || lines[0].roundedLineSum != t.total)) {
    return status::kDocumentInconsistent;
  }
  return 0;
}

// Cash paid out must be in the drawer, and in a shift; the tape must take the
// document's entries (a sale's lines and its total, or one entry).
uint8_t Firmware::CheckRoomFor(const Document& d) const {
  if (d.PaysOut() && ledger_.DrawerCash() < d.totals.total) return status::kNotEnoughCash;
  if (!shift_.Open() && d.PaysOut()) return status::kNoShift;
  const size_t entries = d.HasLines() && d.Sale() ? d.lines.size() + 1 : 1;
  if (!ledger_.TapeHasRoomFor(entries)) return status::kTapeFull;
  return 0;
}

// ---- Printing ----------------------------------------------------------------

void Firmware::PrintDocument(const Document& d, uint32_t number, int cashier) {
  PrintHeader();
  paper_.Rule();
  paper_.Print(Padded(Title(d.totals), "No " + std::to_string(number)));
  if (d.totals.decorated) {
    PrintDecoratedCheck(d);
  } else if (d.Sale()) {
    PrintSaleCheck(d);
  } else {
    PrintCashMovement(d);
  }
  PrintDocumentFoot(cashier);
}

// The host's text up to its first zero byte, then the total.
void Firmware::PrintDecoratedCheck(const Document& d) {
  std::string text(d.text->begin(), d.text->end());
  text = text.substr(0, text.find('\0'));
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) paper_.Print(line);
  paper_.Rule();
  paper_.Print(Padded("TOTAL", Money(d.totals.total)));
}

void Firmware::PrintSaleCheck(const Document& d) {
  const TotalsRecord& t = d.totals;
  for (const LineRecord& l : d.lines) {
    paper_.Print(LineName(memory_, l));
    paper_.Print(Padded("  " + QuantityText(l) + " x " + Money(l.price), Money('=', l.amount)));
    if (l.raise) {
      paper_.Print(Padded("  raise " + Money(l.raisePercent) + "%", Money('+', l.adjustment)));
    }
    if (l.discount) {
      paper_.Print(
          Padded("  discount " + Money(l.discountPercent) + "%", Money('-', l.adjustment)));
    }
    if (l.taxNumber != 0) {
      std::string taxName = TaxName(memory_, l.taxNumber);
      if (taxName.empty()) taxName = "Tax " + std::to_string(l.taxNumber);
      paper_.Print(Padded("  " + taxName, Money(uint64_t{l.roundedTax})));
    }
  }
  paper_.Rule();
  paper_.Print(Padded("TOTAL", Money(t.total)));
  if (t.taxTotal != 0) paper_.Print(Padded("  incl. tax", Money(t.taxTotal)));
  if (t.documentKind != doc::kSaleCash) {
    paper_.Print(Padded("NON-CASH", Money(t.total)));
  } else if (!t.noPaidAmount) {
    paper_.Print(Padded("CASH", Money(t.paid)));
    paper_.Print(Padded("CHANGE", Money(t.change)));
  } else {
    paper_.Print(Padded("CASH", Money(t.total)));
  }
}

// The section's name (for kinds with a line), then the amount.
void Firmware::PrintCashMovement(const Document& d) {
  if (d.HasLines()) {
    const int section = d.lines[0].section;
    const std::string name = SectionName(memory_, section);
    paper_.Print(name.empty() ? "Section " + std::to_string(section) : name);
  }
  paper_.Print(Padded("AMOUNT", Money(d.totals.total)));
}

void Firmware::PrintDocumentFoot(int cashier) {
  const std::string cashierName = CashierName(memory_, cashier);
  paper_.Print("Cashier " + std::to_string(cashier) +
               (cashierName.empty() ? "" : " " + cashierName));
  PrintDateTime();
  if (const std::string footer = FooterLine(memory_); !footer.empty()) paper_.Print(footer);
  paper_.End();
}

// ---- Booking -----------------------------------------------------------------

void Firmware::BookDocument(const Document& d, uint32_t number, int cashier) {
  if (d.totals.decorated) {
    BookDecoratedCheck(d, cashier);
  } else if (d.Sale()) {
    BookSaleCheck(d, number, cashier);
  } else {
    BookCashMovement(d, cashier);
  }
}

// Counted as decorated (not as sales) for the register, the cashier and
// section 1; its cash goes into the drawer.
void Firmware::BookDecoratedCheck(const Document& d, int cashier) {
  using namespace totals;
  const uint64_t total = d.totals.total;
  ledger_.AppendTapeEntry({.kind = tape::kDecorated, .section = 1, .amount = total});
  ledger_.AppendTapeEntry({.kind = tape::kCheckTotal, .section = 1, .amount = total});
  for (int scope : {kRegister, kCashier}) {
    const int col = scope == kCashier ? cashier - 1 : 0;
    ledger_.AddAmount(scope, col, kDecorated, static_cast<int64_t>(total));
    ledger_.AddCounter(scope, col, kDecoratedChecks, 1);
  }
  ledger_.AddAmount(kSection, 0, kDecorated, static_cast<int64_t>(total));
  ledger_.AddDrawerCash(static_cast<int64_t>(total));
}

// Each line on the tape and in the totals of the register, the cashier and its
// section; then the check's total on the tape, its cash in the drawer, and the
// check kept for annulment.
void Firmware::BookSaleCheck(const Document& d, uint32_t number, int cashier) {
  using namespace totals;
  const TotalsRecord& t = d.totals;
  const bool cash = t.documentKind == doc::kSaleCash;
  for (const LineRecord& l : d.lines) {
    const uint64_t lineTotal = LineTotal(l);
    ledger_.AppendTapeEntry({.kind = tape::kSaleLine,
                             .section = l.section,
                             .amount = lineTotal,
                             .extra1 = l.goodsNumber,
                             .extra2 = l.quantity,
                             .flag0 = !cash});
    const int64_t adjustment = static_cast<int64_t>(l.adjustment);
    const bool raised = l.raisePercent > l.discountPercent;
    for (int scope : {kRegister, kCashier, kSection}) {
      const int col = scope == kCashier ? cashier - 1 : scope == kSection ? l.section - 1 : 0;
      ledger_.AddAmount(scope, col, kSales, static_cast<int64_t>(lineTotal));
      ledger_.AddAmount(scope, col, cash ? kCashSales : kNonCashSales,
                        static_cast<int64_t>(lineTotal));
      ledger_.AddAmount(scope, col, kTax, l.roundedTax);
      ledger_.AddAmount(scope, col, kNetSales, l.roundedLineSum);
      if (adjustment != 0) ledger_.AddAmount(scope, col, raised ? kRaises : kDiscounts, adjustment);
      if (l.kind == 1) {
        ledger_.AddAmount(scope, col, kGoodsBaseSales, static_cast<int64_t>(lineTotal));
      }
      ledger_.AddCounter(scope, col, kLines, 1);
    }
  }
  if (cash) ledger_.AddDrawerCash(static_cast<int64_t>(t.total));
  const int section = d.lines[0].section;
  ledger_.AppendTapeEntry({.kind = tape::kCheckTotal,
                           .section = section,
                           .amount = t.total,
                           .extra2 = static_cast<uint16_t>(d.lines.size()),
                           .flag0 = !cash,
                           .flag1 = !t.noPaidAmount});
  for (int scope : {kRegister, kCashier}) {
    ledger_.AddCounter(scope, scope == kCashier ? cashier - 1 : 0, kChecks, 1);
  }
  ledger_.KeepLastSaleCheck({.cash = cash,
                             .total = t.total,
                             .cashier = static_cast<uint8_t>(cashier),
                             .section = static_cast<uint8_t>(section),
                             .number = number});
}

// Counted by kind for the register and the cashier, and for its section when
// it has a line; the drawer takes or gives its cash.
void Firmware::BookCashMovement(const Document& d, int cashier) {
  using namespace totals;
  const CashMovement m = CashMovementOf(d.totals.documentKind);
  const uint64_t total = d.totals.total;
  const int section = d.HasLines() ? d.lines[0].section : 1;
  ledger_.AppendTapeEntry({.kind = m.tapeKind, .section = section, .amount = total});
  for (int scope : {kRegister, kCashier}) {
    const int col = scope == kCashier ? cashier - 1 : 0;
    ledger_.AddAmount(scope, col, m.amount, static_cast<int64_t>(total));
    ledger_.AddCounter(scope, col, m.counter, 1);
  }
  if (d.HasLines()) {
    ledger_.AddAmount(kSection, section - 1, m.amount, static_cast<int64_t>(total));
    ledger_.AddCounter(kSection, section - 1, m.counter, 1);
  }
  ledger_.AddDrawerCash(m.drawerSign * static_cast<int64_t>(total));
}

// ---- Annulment ---------------------------------------------------------------

uint8_t Firmware::RunAnnulment() {
  annulmentPrepared_ = false;
  if (shift_.Expired()) return status::kShiftExpired;
  const std::optional<LastCheck> check = ledger_.LastSaleCheck();
  if (!check) return status::kDocumentInconsistent;
  if (!ledger_.TapeHasRoomFor(1)) return status::kTapeFull;
  BookAnnulment(*check);
  PrintAnnulment(*check, ledger_.TakeDocumentNumber());
  return 0;
}

// Counted as annulled for the check's cashier and section; a cash check's
// total leaves the drawer. The check can be annulled only once.
void Firmware::BookAnnulment(const LastCheck& check) {
  using namespace totals;
  ledger_.AppendTapeEntry({.kind = tape::kAnnulment,
                           .section = check.section,
                           .amount = check.total,
                           .flag0 = !check.cash});
  for (int scope : {kRegister, kCashier}) {
    const int col = scope == kCashier ? check.cashier - 1 : 0;
    ledger_.AddAmount(scope, col, kAnnulled, static_cast<int64_t>(check.total));
    ledger_.AddCounter(scope, col, kAnnulments, 1);
  }
  ledger_.AddAmount(kSection, check.section - 1, kAnnulled, static_cast<int64_t>(check.total));
  ledger_.AddCounter(kSection, check.section - 1, kAnnulments, 1);
  if (check.cash) ledger_.AddDrawerCash(-static_cast<int64_t>(check.total));
  ledger_.ForgetLastSaleCheck();
}

void Firmware::PrintAnnulment(const LastCheck& check, uint32_t number) {
  PrintHeader();
  paper_.Rule();
  paper_.Print(Padded("ANNULMENT", "No " + std::to_string(number)));
  paper_.Print(Padded("of check No " + std::to_string(check.number), Money(check.total)));
  PrintDateTime();
  paper_.End();
}

}  // namespace varnolo::sim
