/*
 * Keeps the shift in data memory: a mark byte says whether one is open, and its number and start
 * are big-endian fields read again on each call. Only StampStart writes the number and the start;
 * Close clears only the mark and the tape's closing state, so they stay after closing.
 */
#include "shift.h"

#include <ctime>

#include "layout.h"

namespace varnolo::sim {
namespace {

constexpr int64_t kShiftLimitSeconds = 24 * 3600;

}  // namespace

bool Shift::Open() const { return memory_.data[at::kShiftByte] == at::kShiftOpenMark; }

// Strictly more than 24 hours: a shift exactly 86400 s old has not yet expired.
bool Shift::Expired() const { return Open() && clock_.Now() - Start() > kShiftLimitSeconds; }

int64_t Shift::Start() const {
  return static_cast<int64_t>(GetBe(std::span(memory_.data).subspan(at::kShiftStart, 8)));
}

uint16_t Shift::Number() const {
  return static_cast<uint16_t>(GetBe(std::span(memory_.data).subspan(at::kShiftNumber, 2)));
}

void Shift::OpenIfClosed() {
  if (!Open()) StampStart(clock_.Now());
}

void Shift::StampStart(int64_t seconds) {
  auto data = std::span(memory_.data);
  if (!Open()) {
    data[at::kShiftByte] = at::kShiftOpenMark;
    data[at::kTapeClosingState] = 2;  // the tape may not be closed during a shift
    // The number grows only when a closed shift opens; restamping an open one keeps it. After
    // 65535 it wraps to 0.
    PutBe(data.subspan(at::kShiftNumber, 2), static_cast<uint16_t>(Number() + 1));
  }
  PutBe(data.subspan(at::kShiftStart, 8), static_cast<uint64_t>(seconds));
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  data[at::kTapeDate] = Bcd(tm.tm_mday);
  data[at::kTapeDate + 1] = Bcd(tm.tm_mon + 1);
  data[at::kTapeDate + 2] = Bcd(year / 100);
  data[at::kTapeDate + 3] = Bcd(year % 100);
  data[at::kTapeTime] = Bcd(tm.tm_hour);
  data[at::kTapeTime + 1] = Bcd(tm.tm_min);
}

void Shift::Close() {
  memory_.data[at::kShiftByte] = 0;
  memory_.data[at::kTapeClosingState] = 0;
}

}  // namespace varnolo::sim
