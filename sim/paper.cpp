/*
 * Lays text out on the 36-column paper and keeps what is printed: Print adds each line and a '\n'
 * to the kept text, then passes the line to the callback given at construction, and Rule and End
 * print through it.
 */
#include "paper.h"

#include <cstdio>
#include <ctime>

namespace varnolo::sim {

std::string Padded(const std::string& left, const std::string& right) {
  const size_t used = left.size() + right.size();
  // When both sides together reach 36 columns or more, one space still separates them and the line
  // runs past the width; e.g. 20 and 20 characters give 41.
  return left + std::string(used < kPaperWidth ? kPaperWidth - used : 1, ' ') + right;
}

std::string DateTimeText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  // Converted as UTC, so the text does not depend on the host's time zone.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return buf;
}

void Paper::Print(const std::string& line) {
  text_ += line;
  text_ += '\n';
  if (onLine_) onLine_(line);
}

void Paper::Rule() { Print(std::string(kPaperWidth, '-')); }

void Paper::End() { Print(std::string(kPaperWidth, '=')); }

}  // namespace varnolo::sim
