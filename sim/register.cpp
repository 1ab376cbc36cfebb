// The register as the composition of its parts: counts the requests, routes
// each to its memory, clock or firmware, frames the reply and commits the
// faults it has been told to commit.
#include "register.h"

#include <chrono>

#include "link/commands.h"

namespace varnolo::sim {
int64_t HostClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Register::Register(RegisterOptions options, std::function<int64_t()> hostClock)
    : options_(options), clock_(memory_, std::move(hostClock)) {
  FactoryReset();
}

bool Register::TakeChanged() {
  const bool c = changed_;
  changed_ = false;
  return c;
}

std::optional<Reply> Register::Handle(const Packet& p) {
  ++requests_;
  lastFault_.reset();
  // A reply held back goes out as soon as the next request has come in.
  std::vector<uint8_t> heldBack = std::move(heldBack_);
  heldBack_.clear();
  std::optional<Reply> reply = Answer(p);
  if (lastFault_) ++faultsCommitted_;
  if (heldBack.empty()) return reply;
  if (!reply) reply.emplace();
  reply->heldBack = std::move(heldBack);
  return reply;
}

// Checks the request, carries it out unless a fault or a bad checksum stops
// it, frames the reply and lets the fault to commit, if any, have its way.
std::optional<Reply> Register::Answer(const Packet& p) {
  const uint16_t command = p.header.command;
  if (command == cmd::kCallEndNotice) return std::nullopt;
  if (!ReachesRegister(p, options_.number)) return std::nullopt;

  Outcome outcome;
  const std::optional<Fault> fault = faults_.Take(command, requests_);
  lastFault_ = fault;
  if (!p.HeaderIntact() || (p.header.CarriesData() && !p.DataIntact())) {
    outcome.status = status::kBadChecksum;  // never acted on
  } else if (fault && fault->kind == FaultKind::kStatus) {
    outcome.status = static_cast<uint8_t>(fault->value);
  } else {
    outcome = Execute(p);
  }
  if (fault && outcome.data && !outcome.data->empty()) DistortAnswer(*fault, *outcome.data);

  Reply reply;
  reply.bytes = FrameReply(p, outcome, options_.number);
  if (!fault) return reply;
  return DistortReply(*fault, std::move(reply), heldBack_);
}

Outcome Register::Execute(const Packet& p) {
  const PacketHeader& h = p.header;
  switch (h.command) {
    case cmd::kReadData:
      return ReadSpace(memory_.data, h);
    case cmd::kWriteData:
      return WriteMemory(memory_.data, p);
    case cmd::kReadWorking:
      return ReadSpace(memory_.working, h);
    case cmd::kWriteWorking:
      return WriteMemory(memory_.working, p);
    case cmd::kReadGoods:
      return ReadSpace(memory_.goods, h);
    case cmd::kWriteGoods:
      return WriteMemory(memory_.goods, p);
    case cmd::kReadFlags:
      return ReadSpace(memory_.flags, h);
    case cmd::kWriteFlags:
      return WriteMemory(memory_.flags, p);
    case cmd::kGoodsBaseSize:
      return {
          0, std::vector<uint8_t>{0, 0, 0, options_.goodsBase == 500 ? uint8_t{0x04} : uint8_t{0}}};
    case cmd::kSelectorBytes:
    case cmd::kBeginSession:
    case cmd::kEndSession:
      return {};
    case cmd::kDisplay:
      display_.assign(p.data.begin(), p.data.end());
      return {};
    case cmd::kReadClock:
      return ReadClock();
    case cmd::kWriteClock:
      return WriteClock(p.data);
    case cmd::kRoutineResult:
      if (h.length > firmware_.result().size()) return {status::kOutOfBounds, {}};
      return {0, std::vector<uint8_t>(firmware_.result().begin(),
                                      firmware_.result().begin() + h.length)};
    case cmd::kCallRoutine:
      return CallRoutine(p);
    default:
      return {status::kUnknownCommand, {}};
  }
}

Outcome Register::WriteMemory(std::span<uint8_t> space, const Packet& p) {
  Outcome outcome = WriteSpace(space, p);
  if (outcome.status == 0) changed_ = true;
  return outcome;
}

Outcome Register::ReadClock() { return {0, clock_.ReadBcd()}; }

Outcome Register::WriteClock(const std::vector<uint8_t>& data) {
  if (!clock_.WriteBcd(data)) return {status::kBadClock, {}};
  changed_ = true;
  return {};
}

Outcome Register::CallRoutine(const Packet& p) {
  const uint8_t s = firmware_.Call(p.header.address, p.data);
  if (s == 0) changed_ = true;
  return {s, {}};
}

}  // namespace varnolo::sim
