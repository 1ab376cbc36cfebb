/*
 * Turns a recorded host trace into exchanges to replay: each line is a UTC timestamp, a kind ('>'
 * request, '<' reply, '#' comment), then bytes in hex and an optional note in parentheses.
 * ParseRecordedTrace splits each line with SplitLine and ParsePacketBody, checks each request with
 * WholePacketFault, and attaches each reply to the request before it, with a pause that
 * PauseBeforeSending derives from the two timestamps. The first bad line stops parsing, and its
 * line number goes into the error. ReadRecordedTrace reads a file whole and puts the path before
 * any error.
 */
#include "recorded_trace.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

#include "link/commands.h"
#include "link/packet_codec.h"

namespace varnolo::sim {
namespace {

// A reply the host did not take is followed by this much quiet on the line
// before the host stopped draining it (and wrote its trace line).
constexpr int64_t kDrainQuietMs = 30;
// No reply is waited for longer than the longest routine call.
constexpr int64_t kLongestPauseMs = 600000;

// `rest` points into the line it was split from, so it is valid only while that string lives.
struct TraceLine {
  int64_t ms = 0;  // since 1970
  char kind = 0;   // '>', '<' or '#'
  std::string_view rest;
};

// "2026-12-10T09:57:29.123Z" as milliseconds since 1970.
std::optional<int64_t> ParseTimestamp(std::string_view text) {
  // A 'd' accepts any digit and every other character must match exactly, so only millisecond
  // precision with a trailing Z is read.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  std::tm utc{};
  utc.tm_year = number(0, 4) - 1900;
  utc.tm_mon = number(5, 2) - 1;
  utc.tm_mday = number(8, 2);
  utc.tm_hour = number(11, 2);
  utc.tm_min = number(14, 2);
  utc.tm_sec = number(17, 2);
  // Day 31 passes in every month and second 60 passes too; timegm carries them over, so 2026-02-31
  // lands on 3 March.
  if (utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
      utc.tm_min > 59 || utc.tm_sec > 60)
    return std::nullopt;
  // Example: 1970-01-01T00:00:01.250Z gives 1 * 1000 + 250 = 1250.
  return static_cast<int64_t>(timegm(&utc)) * 1000 + number(20, 3);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// " HH HH ... (note)": the bytes, and the note without its parentheses.
bool IsCallEndNotice(const std::vector<uint8_t>& request) {
  // The command is the first two bytes, high byte first.
  return request.size() >= 2 && (request[0] << 8 | request[1]) == cmd::kCallEndNotice;
}

bool ParsePacketBody(std::string_view body, RecordedReply& out, std::string* why) {
  // Each byte is a space and two hex digits; a space followed by '(' starts the note instead.
  while (body.size() >= 3 && body[0] == ' ' && body[1] != '(') {
    const int high = HexDigit(body[1]), low = HexDigit(body[2]);
    // Text like ' 1F2' is rejected rather than read as the byte 1F.
    if (high < 0 || low < 0 || (body.size() > 3 && body[3] != ' ')) {
      // Built by appending: GCC 12 at -O3 misreads a prepend as an overlapping copy.
      std::string text = "'";
      // The message quotes at most eight characters of the text that failed.
      text.append(body.substr(1, std::min<size_t>(body.size() - 1, 8)));
      text.append("' is not a byte in hex");
      *why = text;
      return false;
    }
    out.bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    body.remove_prefix(3);
  }
  if (body.empty()) return true;
  // The note must close the line: ' (late)' gives the note 'late'.
  if (body.size() >= 3 && body.substr(0, 2) == " (" && body.back() == ')') {
    out.note = std::string(body.substr(2, body.size() - 3));
    return true;
  }
  std::string text = "'";
  text.append(body.substr(0, 12));
  text.append("' is neither a byte in hex nor a (note)");
  *why = text;
  return false;
}

// A request as the host sends it: a header with a valid checksum, and the
// data and their checksum when the header says they follow.
std::string WholePacketFault(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderSize)
    return "a request of " + std::to_string(bytes.size()) + " bytes is not a whole packet";
  WireHeader wire{};
  std::copy_n(bytes.begin(), kHeaderSize, wire.begin());
  if (!HeaderChecksumValid(wire)) return "the request's header checksum does not match";
  const PacketHeader header = DecodeHeader(wire);
  // Data and one checksum byte follow only when the header says so; a length of 4 makes the packet
  // kHeaderSize + 5 bytes long.
  const size_t expected = kHeaderSize + (header.CarriesData() ? header.length + 1u : 0u);
  if (bytes.size() != expected) {
    return "a request of " + std::to_string(bytes.size()) + " bytes where its header says " +
           std::to_string(expected);
  }
  return {};
}

uint32_t PauseBeforeSending(const RecordedReply& reply, int64_t requestMs, int64_t replyMs) {
  if (reply.note == "incomplete") return 0;  // what came, came at once; the rest never did
  int64_t pause = replyMs - requestMs;
  // A reply with any other note was written after the drain quiet, so that quiet is taken off: 250
  // ms between the lines gives a pause of 220.
  if (!reply.note.empty()) pause -= kDrainQuietMs;
  // A reply stamped before its request waits 0, and no pause goes beyond 600 s.
  return static_cast<uint32_t>(std::clamp<int64_t>(pause, 0, kLongestPauseMs));
}

std::optional<TraceLine> SplitLine(std::string_view line, std::string* why) {
  // Without a space, substr takes the whole line; if it is still a valid timestamp, the kind check
  // below rejects it.
  const size_t space = line.find(' ');
  const std::optional<int64_t> ms = ParseTimestamp(line.substr(0, space));
  if (!ms) {
    *why = "no timestamp (YYYY-MM-DDTHH:MM:SS.mmmZ) at its start";
    return std::nullopt;
  }
  if (space == std::string_view::npos || space + 1 >= line.size() ||
      std::string_view("<>#").find(line[space + 1]) == std::string_view::npos) {
    *why = "the timestamp is followed by neither '>', '<' nor '#'";
    return std::nullopt;
  }
  // `rest` starts right after the kind, so the first byte keeps the leading space that
  // ParsePacketBody expects.
  return TraceLine{*ms, line[space + 1], line.substr(space + 2)};
}

}  // namespace

std::optional<RecordedTrace> ParseRecordedTrace(const std::string& text, std::string* error) {
  RecordedTrace trace;
  std::istringstream in(text);
  int number = 0;
  int64_t requestMs = 0;
  bool replied = true;  // the last request has had its reply line
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::string_view line(raw);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
    if (line.empty()) continue;
    std::string why;
    const std::optional<TraceLine> parsed = SplitLine(line, &why);
    if (!parsed) return fail(why);
    // Comment lines neither open nor close an exchange.
    if (parsed->kind == '#') continue;
    RecordedReply packet;
    if (!ParsePacketBody(parsed->rest, packet, &why)) return fail(why);
    if (parsed->kind == '>') {
      if (const std::string fault = WholePacketFault(packet.bytes); !fault.empty())
        return fail(fault);
      // A request that follows one still unanswered leaves the earlier exchange with no reply.
      trace.exchanges.push_back({number, std::move(packet.bytes), std::nullopt});
      requestMs = parsed->ms;
      replied = false;
      continue;
    }
    // Also rejects a second reply to the same request.
    if (replied) return fail("a reply without a request before it");
    packet.delayMs = PauseBeforeSending(packet, requestMs, parsed->ms);
    trace.exchanges.back().reply = std::move(packet);
    replied = true;
  }
  // A last line without its '\n' counts as cut short even when it parsed.
  if (!text.empty() && text.back() != '\n') return fail("cut short: the trace ends within it");
  // A call-end notice is the one request that may end the trace unanswered, just as Register never
  // replies to it.
  if (!replied && !IsCallEndNotice(trace.exchanges.back().request))
    return fail("cut short: the trace ends before the reply to the request of line " +
                std::to_string(trace.exchanges.back().line));
  trace.lastLine = number;
  // Written directly, not through fail, so no line number is given; an empty or comment-only text
  // ends here.
  if (trace.exchanges.empty()) {
    if (error != nullptr) *error = "no request in the trace";
    return std::nullopt;
  }
  return trace;
}

std::optional<RecordedTrace> ReadRecordedTrace(const std::string& path, std::string* error) {
  // Binary mode keeps each '\r', which the parser then drops itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  std::optional<RecordedTrace> trace = ParseRecordedTrace(text.str(), &why);
  if (!trace && error != nullptr) *error = path + ": " + why;
  return trace;
}

}  // namespace varnolo::sim
