/*
 * Turns fault specifications such as "status:5@0x0101+2" into Fault values and back, picks which
 * queued fault applies to each reply, and applies it to a read's data or to the framed reply.
 * ParseFault cuts off the "+N" skip first, then the "@cmd" filter, then splits the name from its
 * argument at the colon; FaultSpec writes the parts in the same order, so its output parses again.
 * FaultPlan::Take hands out a fault, which DistortAnswer then applies to a read's data and
 * DistortReply to the framed bytes. The kKinds table is what ties each kind to its name and to
 * whether it needs a value.
 */
#include "faults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace varnolo::sim {
namespace {

// Base 0 lets strtoul read decimal, "0x" hex or leading-zero octal, so "257" and "0x0101" give the
// same number; a leading '-' is refused because strtoul would accept it and negate the result.
bool ParseNumber(const std::string& s, uint32_t& out) {
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 0);
  // Trailing text such as "5x" fails the *end test; the upper bound matters where unsigned long is
  // wider than 32 bits.
  if (end == nullptr || *end != '\0' || v > 0xFFFFFFFFul) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// takesValue marks kinds that need ":value"; drop is handled on its own, since its optional
// argument is a count.
struct KindName {
  FaultKind kind;
  const char* name;
  bool takesValue;
};

constexpr KindName kKinds[] = {
    {FaultKind::kDrop, "drop", false},     {FaultKind::kStatus, "status", true},
    {FaultKind::kCut, "cut", true},        {FaultKind::kDelay, "delay", true},
    {FaultKind::kDamage, "damage", false}, {FaultKind::kStray, "stray", true},
    {FaultKind::kHangUp, "hangup", false}, {FaultKind::kLate, "late", false},
    {FaultKind::kPace, "pace", true},      {FaultKind::kShort, "short", true},
    {FaultKind::kLong, "long", true},      {FaultKind::kNoData, "nodata", false},
};

const KindName& NameOf(FaultKind kind) {
  for (const KindName& k : kKinds) {
    if (k.kind == kind) return k;
  }
  // A kind missing from the table falls back to the first entry, "drop".
  return kKinds[0];
}

}  // namespace

std::optional<Fault> ParseFault(const std::string& text) {
  std::string body = text;
  Fault f;
  // "+N" follows "@cmd" in the text, so it is cut first: "status:5@0x0101+2" gives skip 2 and
  // leaves "status:5@0x0101", then command 0x0101 and "status:5".
  if (const size_t plus = body.find('+'); plus != std::string::npos) {
    uint32_t n = 0;
    if (!ParseNumber(body.substr(plus + 1), n)) return std::nullopt;
    f.skip = static_cast<int>(n);
    body = body.substr(0, plus);
  }
  if (const size_t at = body.find('@'); at != std::string::npos) {
    uint32_t c = 0;
    // Command 0 means any command, so "@0" parses but gives an unfiltered fault.
    if (!ParseNumber(body.substr(at + 1), c) || c > 0xFFFF) return std::nullopt;
    f.command = static_cast<uint16_t>(c);
    body = body.substr(0, at);
  }
  const size_t colon = body.find(':');
  // Without a colon, substr(0, npos) takes the whole body as the name.
  const std::string name = body.substr(0, colon);
  const bool hasArg = colon != std::string::npos;
  const std::string arg = hasArg ? body.substr(colon + 1) : "";
  const KindName* kind = nullptr;
  for (const KindName& k : kKinds) {
    if (name == k.name) kind = &k;
  }
  if (kind == nullptr) return std::nullopt;
  f.kind = kind->kind;
  uint32_t v = 0;
  if (f.kind == FaultKind::kDrop) {
    // drop:N drops N replies in a row
    if (hasArg) {
      // "drop" keeps count 1, "drop:3" sets 3, "drop:0" is refused.
      if (!ParseNumber(arg, v) || v == 0) return std::nullopt;
      f.count = static_cast<int>(v);
    }
    return f;
  }
  // Kinds without a value refuse any argument, even the empty one in "damage:".
  if (!kind->takesValue) return hasArg ? std::nullopt : std::optional<Fault>(f);
  // A value kind with no colon has an empty argument, which ParseNumber refuses.
  if (!ParseNumber(arg, v)) return std::nullopt;
  if (f.kind == FaultKind::kStatus && (v == 0 || v > 255)) return std::nullopt;
  if ((f.kind == FaultKind::kShort || f.kind == FaultKind::kLong) && (v == 0 || v > 255))
    return std::nullopt;
  // pace is limited to 1 to 1000 ms a byte; cut, delay and stray accept any 32-bit value.
  if (f.kind == FaultKind::kPace && (v == 0 || v > 1000)) return std::nullopt;
  f.value = v;
  return f;
}

std::string DescribeFault(const Fault& fault) {
  std::string out = NameOf(fault.kind).name;
  if (fault.kind == FaultKind::kStatus) {
    char hex[8];
    // The value is masked to one byte and shown as two hex digits: 5 gives "status 0x05"; the
    // 8-byte buffer holds " 0x", two digits and the terminator.
    std::snprintf(hex, sizeof hex, " 0x%02X", fault.value & 0xFFu);
    out += hex;
  } else if (NameOf(fault.kind).takesValue) {
    out += ' ';
    out += std::to_string(fault.value);
  }
  return out;
}

std::string FaultSpec(const Fault& fault) {
  std::string out = NameOf(fault.kind).name;
  if (fault.kind == FaultKind::kDrop) {
    // Count 1 is what ParseFault gives plain "drop", so it is left out.
    if (fault.count != 1) (out += ':') += std::to_string(fault.count);
  } else if (NameOf(fault.kind).takesValue) {
    (out += ':') += std::to_string(fault.value);
  }
  // Command 0 is written as nothing, since ParseFault reads a missing "@" as any command;
  // atRequest has no syntax and is not written.
  if (fault.command != 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "@0x%04X", fault.command);
    out += hex;
  }
  if (fault.skip != 0) (out += '+') += std::to_string(fault.skip);
  return out;
}

std::optional<Fault> FaultPlan::Take(uint16_t command, uint64_t request) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // A fault filtered to another command, or waiting for a later request, is passed over, so a
    // later one can fire.
    if (it->command != 0 && it->command != command) continue;
    if (request < it->atRequest) continue;
    // Only the first matching fault counts down its skip, and the call returns there without
    // looking further, which makes faults for the same reply queue up.
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    Fault f = *it;
    // The returned copy keeps its count from before the decrement; returning right after erase
    // means the invalidated iterator is not used again.
    if (--it->count <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

void DistortAnswer(const Fault& fault, std::vector<uint8_t>& data) {
  if (fault.kind == FaultKind::kShort) {
    // The cut is capped at the data's size: short:5 on a 3-byte answer leaves it empty.
    data.resize(data.size() - std::min<size_t>(fault.value, data.size()));
  } else if (fault.kind == FaultKind::kLong) {
    data.insert(data.end(), fault.value, uint8_t{0});
  } else if (fault.kind == FaultKind::kNoData) {
    data.clear();
  }
}

std::optional<Reply> DistortReply(const Fault& fault, Reply reply, std::vector<uint8_t>& heldBack) {
  switch (fault.kind) {
    case FaultKind::kDrop:
      return std::nullopt;
    case FaultKind::kLate:
      // The held bytes replace whatever heldBack held before.
      heldBack = std::move(reply.bytes);
      return std::nullopt;
    case FaultKind::kCut:
      // cut only shortens: a value at or above the reply's length leaves it whole.
      if (fault.value < reply.bytes.size()) reply.bytes.resize(fault.value);
      break;
    case FaultKind::kDelay:
      reply.delayMs = fault.value;
      break;
    case FaultKind::kPace:
      reply.byteIntervalMs = fault.value;
      break;
    case FaultKind::kDamage:
      // XOR with 0x5A always changes the byte, so the checksum no longer matches.
      reply.bytes.back() ^= 0x5A;
      break;
    case FaultKind::kStray:
      reply.bytes.insert(reply.bytes.begin(), fault.value, uint8_t{0x55});
      break;
    case FaultKind::kHangUp:
      // Half is rounded down: a 7-byte reply keeps 3 bytes.
      reply.bytes.resize(reply.bytes.size() / 2);
      reply.hangUp = true;
      break;
    // These kinds leave the framed reply as it is: short, long and nodata act on the answer in
    // DistortAnswer.
    case FaultKind::kStatus:
    case FaultKind::kShort:
    case FaultKind::kLong:
    case FaultKind::kNoData:
      break;
  }
  return reply;
}

}  // namespace varnolo::sim
