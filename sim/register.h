// The simulated fiscal register: its memory and the protocol it answers, with
// the firmware behind its routines, its paper, its ledger and the faults it is
// told to commit. One request packet in, at most one reply out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "faults.h"
#include "firmware.h"
#include "ledger.h"
#include "link/packet_assembler.h"
#include "memory.h"
#include "paper.h"
#include "protocol.h"
#include "reply.h"
#include "shift.h"
#include "status.h"

namespace varnolo::sim {

struct RegisterOptions {
  uint8_t firmware = 3;  // 3 to 7
  uint32_t number = 1;   // the register's number on the line
  int goodsBase = 1800;  // 500 or 1800 entries
};

// Seconds since 1970 on the host's clock.
int64_t HostClockSeconds();

class Register {
 public:
  explicit Register(RegisterOptions options, std::function<int64_t()> hostClock = HostClockSeconds);
  // Its parts hold on to its memory: a register stays where it was made.
  Register(const Register&) = delete;
  Register& operator=(const Register&) = delete;

  // The memory as it leaves the factory: sensible configuration, rates 0,
  // name slots never written, empty goods base and tape, no shift, no cash.
  void FactoryReset();

  // The reply to one request, if anything is to be sent.
  std::optional<Reply> Handle(const Packet& packet);
  // Requests received so far, and faults committed on their replies.
  uint64_t Requests() const { return requests_; }
  uint64_t FaultsCommitted() const { return faultsCommitted_; }
  // The fault committed on the reply to the last request, if any.
  const std::optional<Fault>& LastFault() const { return lastFault_; }

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  FaultPlan& faults() { return faults_; }
  const FaultPlan& faults() const { return faults_; }
  uint8_t firmware() const { return options_.firmware; }
  uint32_t number() const { return options_.number; }
  int goodsBase() const { return options_.goodsBase; }

  // Receipts and reports printed so far, in the register's code page (866).
  const std::string& paper() const { return paper_.text(); }
  void ClearPaper() { paper_.Clear(); }
  // Called with each printed line (code page 866), e.g. to stream to a file.
  std::function<void(const std::string&)> onPrint;
  const std::string& display() const { return display_; }

  // True once when memory changed since the last call (for persistence).
  bool TakeChanged();
  void MarkChanged() { changed_ = true; }

  // Reading the firmware's state, for tests and tools.
  uint16_t Address(int capabilityIndex) const { return ledger_.Address(capabilityIndex); }
  bool ShiftOpen() const { return shift_.Open(); }
  uint16_t TapeCount() const { return ledger_.TapeCount(); }
  uint64_t DrawerCash() const { return ledger_.DrawerCash(); }  // hundredths
  uint64_t Amount(int scopeIndex, int column, int k) const {    // see totals.h
    return ledger_.Amount(scopeIndex, column, k);
  }
  uint16_t Counter(int scopeIndex, int column, int k) const {
    return ledger_.Counter(scopeIndex, column, k);
  }
  int64_t Now() const { return clock_.Now(); }  // the register's own clock, seconds
  uint32_t DocumentNumber() const { return ledger_.DocumentNumber(); }
  int64_t ShiftStart() const { return shift_.Start(); }  // seconds; meaningful while open
  uint16_t ShiftNumber() const { return shift_.Number(); }
  uint16_t TapeCapacity() const { return ledger_.TapeCapacity(); }  // of the current form

  // Putting the register into a state directly, for test scenarios.
  // Opens a shift that began at `seconds` on the register's clock (a shift
  // already open gets that start).
  void OpenShiftAt(int64_t seconds);
  // Makes the control tape hold `entries` entries: the ones there are kept,
  // missing ones are written as checks of 1.00 (a line and its total), extra
  // ones are erased. False when the tape cannot hold that many.
  bool SetTapeFill(uint16_t entries);
  void SetDrawerCash(uint64_t hundredths);

 private:
  std::optional<Reply> Answer(const Packet& packet);
  Outcome Execute(const Packet& p);
  Outcome WriteMemory(std::span<uint8_t> space, const Packet& p);
  Outcome ReadClock();
  Outcome WriteClock(const std::vector<uint8_t>& data);
  Outcome CallRoutine(const Packet& p);

  RegisterOptions options_;
  Memory memory_;
  RegisterClock clock_;
  Shift shift_{memory_, clock_};
  Ledger ledger_{memory_, options_.firmware, clock_};
  Paper paper_{[this](const std::string& line) {
    if (onPrint) onPrint(line);
  }};
  Firmware firmware_{options_.firmware, options_.number, memory_, clock_, shift_, ledger_, paper_};
  FaultPlan faults_;
  std::string display_;
  bool changed_ = false;
  uint64_t requests_ = 0;
  uint64_t faultsCommitted_ = 0;
  std::optional<Fault> lastFault_;
  std::vector<uint8_t> heldBack_;
};

}  // namespace varnolo::sim
