// The shift as the firmware keeps it in data memory: whether one is open, its
// number, when it began. A shift lasts at most 24 hours.
#pragma once

#include <cstdint>

#include "clock.h"
#include "memory.h"

namespace varnolo::sim {

class Shift {
 public:
  Shift(Memory& memory, const RegisterClock& clock) : memory_(memory), clock_(clock) {}

  bool Open() const;
  // Open for more than 24 hours: the firmware refuses documents until it is closed.
  bool Expired() const;
  int64_t Start() const;  // seconds; meaningful while a shift is open
  uint16_t Number() const;

  // Opens a shift now unless one is open.
  void OpenIfClosed();
  // Makes the shift start at `seconds`: a closed shift is opened first (with
  // the next number, and the control tape may not be closed while it lasts).
  // The tape's date and time are those of the start.
  void StampStart(int64_t seconds);
  // Closes the shift; the tape may be closed again.
  void Close();

 private:
  Memory& memory_;
  const RegisterClock& clock_;
};

}  // namespace varnolo::sim
