// The service's log: one JSON object per line on standard error, with the
// time (UTC, milliseconds), the level and the event's name first, so that a
// shop's log collector can search it. Never a token, a body or a header
// but the document's idempotency key.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace varnolo::service {

enum class Level { kInfo, kWarning, kError };

// The line for an event at `wallMs` (ms since 1970, UTC), without the
// newline: {"ts":"2026-12-13T11:04:05.123Z","level":"info","event":...,
// then `fields` in their order}. Text that is not UTF-8 is written with
// replacement characters, never refused.
std::string EventLine(int64_t wallMs, Level level, std::string_view event,
                      const nlohmann::ordered_json& fields);

// Writes the event's line now; lines of several threads never interleave.
void LogEvent(Level level, std::string_view event,
              const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());

}  // namespace varnolo::service
