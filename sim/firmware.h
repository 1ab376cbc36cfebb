// The simulated firmware behind the routine entry points: documents and
// annulment, reports and the end of a shift, the control tape's closing, the
// drawer, the device test. It reads what the host laid out in memory, prints
// on the paper and books in the ledger.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "document.h"
#include "ledger.h"
#include "memory.h"
#include "paper.h"
#include "shift.h"

namespace varnolo::sim {

class Firmware {
 public:
  Firmware(uint8_t version, uint32_t registerNumber, Memory& memory, const RegisterClock& clock,
           Shift& shift, Ledger& ledger, Paper& paper)
      : version_(version),
        registerNumber_(registerNumber),
        memory_(memory),
        clock_(clock),
        shift_(shift),
        ledger_(ledger),
        paper_(paper) {}

  // Runs the routine at `entry` in the bank `data` names, with the request's
  // data (bank, parameter count, ..., parameters; or a decorated check's text
  // block). The status: 0 when done, status::kUnknownRoutine when no routine
  // lies there.
  uint8_t Call(uint16_t entry, const std::vector<uint8_t>& data);
  // The answer of the last routine that gives one (shift check, annulment).
  const std::array<uint8_t, 4>& result() const { return result_; }
  // Forgets the last answer and a prepared annulment.
  void Reset();

 private:
  // Routines (firmware.cpp)
  uint8_t VerifyShift();
  uint8_t ResetDocument();
  uint8_t PrepareAnnulment();
  uint8_t OpenDrawer();
  uint8_t CashierCash(const std::vector<uint8_t>& parameters);

  // Documents (documents.cpp): each read, validated, printed, then booked.
  struct Document {
    TotalsRecord totals;
    std::vector<LineRecord> lines;               // none for cash in and cash out
    const std::vector<uint8_t>* text = nullptr;  // a decorated check's text block
    bool Sale() const;
    bool HasLines() const;
    bool PaysOut() const;
  };
  uint8_t RunDocument(const std::vector<uint8_t>* textBlock);
  uint8_t MayPrint() const;
  uint8_t ReadDocument(const std::vector<uint8_t>* textBlock, Document& document) const;
  uint8_t CheckDocument(const Document& document) const;
  uint8_t CheckRoomFor(const Document& document) const;
  void PrintDocument(const Document& document, uint32_t number, int cashier);
  void PrintDecoratedCheck(const Document& document);
  void PrintSaleCheck(const Document& document);
  void PrintCashMovement(const Document& document);
  void PrintDocumentFoot(int cashier);
  void BookDocument(const Document& document, uint32_t number, int cashier);
  void BookDecoratedCheck(const Document& document, int cashier);
  void BookSaleCheck(const Document& document, uint32_t number, int cashier);
  void BookCashMovement(const Document& document, int cashier);

  // Annulment of the shift's last sale check (documents.cpp).
  uint8_t RunAnnulment();
  void BookAnnulment(const LastCheck& check);
  void PrintAnnulment(const LastCheck& check, uint32_t number);

  // Reports (reports.cpp)
  uint8_t PrintReport(int kind, uint8_t mode);
  uint8_t CloseShift();
  uint8_t CloseTape();
  uint8_t DeviceTest();

  void PrintHeader();
  void PrintDateTime();
  uint16_t Address(int capabilityIndex) const { return ledger_.Address(capabilityIndex); }
  // The flag at `capabilityIndex` in flag memory is set.
  bool Locked(int capabilityIndex) const;

  uint8_t version_;
  uint32_t registerNumber_;
  Memory& memory_;
  const RegisterClock& clock_;
  Shift& shift_;
  Ledger& ledger_;
  Paper& paper_;
  std::array<uint8_t, 4> result_{};
  bool annulmentPrepared_ = false;
};

}  // namespace varnolo::sim
