// The log's lines: one JSON object each, the time, level and event first,
// and text a client sent written even when it is not UTF-8.
#include "event_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varnolo::service {
namespace {

TEST(EventLog, ALineIsOneJsonObjectWithTimeLevelAndEventFirst) {
  // 2026-12-13 11:04:05.007 UTC
  const std::string line = EventLine(1797159845007, Level::kWarning, "request",
                                     {{"method", "POST"}, {"path", "/v1/receipts"}, {"ms", 12}});
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(
      line.rfind(R"({"ts":"2026-12-13T11:04:05.007Z","level":"warning","event":"request",)", 0), 0u)
      << line;
  const auto parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["path"], "/v1/receipts");
  EXPECT_EQ(parsed["ms"], 12);
}

TEST(EventLog, TextThatIsNotUtf8IsReplacedNotRefused) {
  const std::string path = std::string("/v1/\xff\xfe") + "\n" + "x";
  const std::string line = EventLine(0, Level::kInfo, "request", {{"path", path}});
  EXPECT_EQ(line.find('\n'), std::string::npos) << "a client's newline cannot start a line";
  const auto parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["ts"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(parsed["path"], "/v1/\xEF\xBF\xBD\xEF\xBF\xBD\nx");
}

}  // namespace
}  // namespace varnolo::service
