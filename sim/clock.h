// The register's own clock: the host's clock plus an offset the register keeps
// in data memory, so that setting the clock survives in the memory image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "memory.h"

namespace varnolo::sim {

class RegisterClock {
 public:
  RegisterClock(Memory& memory, std::function<int64_t()> hostClock)
      : memory_(memory), hostClock_(std::move(hostClock)) {}

  // Seconds since 1970 on the register's clock.
  int64_t Now() const;
  // The time as the protocol carries it: 7 BCD bytes, day, month, century,
  // year, hour, minute, second.
  std::vector<uint8_t> ReadBcd() const;
  // Sets the clock from that form; false, and nothing changed, when the bytes
  // are not a valid time.
  bool WriteBcd(const std::vector<uint8_t>& bcd);

 private:
  Memory& memory_;
  std::function<int64_t()> hostClock_;
};

// Two BCD digits of 0 to 99.
uint8_t Bcd(int value);

}  // namespace varnolo::sim
