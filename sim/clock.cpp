/*
 * Converts the register clock, which is host time plus a big-endian offset in data memory, to and
 * from the protocol's seven BCD bytes.
 */
#include "clock.h"

#include <ctime>

#include "layout.h"

namespace varnolo::sim {

// Keeps only the last two decimal digits: 47 gives 0x47, and 123 gives 0x23.
uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) % 10 * 16 + value % 10); }

int64_t RegisterClock::Now() const {
  return hostClock_() +
         static_cast<int64_t>(GetBe(std::span(memory_.data).subspan(at::kClockOffset, 8)));
}

std::vector<uint8_t> RegisterClock::ReadBcd() const {
  const time_t t = static_cast<time_t>(Now());
  std::tm tm{};
  // Read as UTC, the same reckoning timegm uses when the clock is set.
  gmtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  return {Bcd(tm.tm_mday), Bcd(tm.tm_mon + 1), Bcd(year / 100), Bcd(year % 100),
          Bcd(tm.tm_hour), Bcd(tm.tm_min),     Bcd(tm.tm_sec)};
}

bool RegisterClock::WriteBcd(const std::vector<uint8_t>& data) {
  if (data.size() != 7) return false;
  auto num = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
  std::tm tm{};
  tm.tm_mday = num(data[0]);
  tm.tm_mon = num(data[1]) - 1;
  tm.tm_year = num(data[2]) * 100 + num(data[3]) - 1900;
  tm.tm_hour = num(data[4]);
  tm.tm_min = num(data[5]);
  tm.tm_sec = num(data[6]);
  // Checked after decoding but before anything is stored, so a bad byte leaves memory untouched.
  for (uint8_t b : data) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
  }
  if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59) {
    return false;
  }
  const int64_t wanted = static_cast<int64_t>(timegm(&tm));
  // Stored as the difference from the host clock, wrapping to two's complement when negative; Now
  // casts it back to signed.
  PutBe(std::span(memory_.data).subspan(at::kClockOffset, 8),
        static_cast<uint64_t>(wanted - hostClock_()));
  return true;
}

}  // namespace varnolo::sim
