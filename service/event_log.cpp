/*
 * Formats events as single-line JSON with a UTC millisecond timestamp and writes them to standard
 * error. EventLine builds the text. LogEvent stamps the current time, formats outside the lock and
 * writes under one mutex shared by every caller.
 */
#include "event_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace varnolo::service {

namespace {

const char* LevelName(Level level) {
  switch (level) {
    case Level::kInfo:
      return "info";
    case Level::kWarning:
      return "warning";
    case Level::kError:
      return "error";
  }
  return "info";
}

// Example: wallMs 1500 gives 1 second and 500 ms, so 1970-01-01T00:00:01.500Z.
std::string UtcTime(int64_t wallMs) {
  const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(wallMs % 1000));
  return text;
}

}  // namespace

std::string EventLine(int64_t wallMs, Level level, std::string_view event,
                      const nlohmann::ordered_json& fields) {
  nlohmann::ordered_json line{
      {"ts", UtcTime(wallMs)}, {"level", LevelName(level)}, {"event", std::string(event)}};
  // A field named ts, level or event replaces that value in place rather than adding a second key.
  for (const auto& [name, value] : fields.items()) line[name] = value;
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void LogEvent(Level level, std::string_view event, const nlohmann::ordered_json& fields) {
  static std::mutex mutex;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string line = EventLine(now, level, event, fields) + "\n";
  // Only the write and the flush are serialized; the formatting above runs without the lock.
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cerr.flush();
}

}  // namespace varnolo::service
