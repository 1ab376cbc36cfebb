/*
 * Frames the register's replies and serves reads and writes of its memory spaces. FrameReply picks
 * one of two reply forms from an Outcome, and Frame turns that header, plus any data, into the
 * bytes sent.
 */
#include "protocol.h"

#include <algorithm>

#include "status.h"

namespace varnolo::sim {
namespace {

std::vector<uint8_t> Frame(const PacketHeader& h, const std::vector<uint8_t>* data) {
  const WireHeader w = EncodeHeader(h);
  std::vector<uint8_t> out(w.begin(), w.end());
  if (data != nullptr) {
    out.insert(out.end(), data->begin(), data->end());
    // The data's checksum byte follows the data; a reply without data ends after the header.
    out.push_back(DataChecksum(*data));
  }
  return out;
}

}  // namespace

bool ReachesRegister(const Packet& request, uint32_t number) {
  // The special form F0 00 00 00 reaches every register on the line.
  return request.wire[6] == 0xF0 || request.header.registerNumber == number % 100000000u;
}

std::vector<uint8_t> FrameReply(const Packet& request, const Outcome& outcome, uint32_t number) {
  const uint16_t command = request.header.command;
  if (outcome.data && !outcome.data->empty()) {
    // The reply's command is the request's with its low bit set.
    const PacketHeader h{static_cast<uint16_t>(command | 1u),
                         static_cast<uint16_t>(outcome.data->size()), request.header.address,
                         number};
    return Frame(h, &*outcome.data);
  }
  // The status goes in the high byte of the address field: status 0x11 is sent as address 0x1100.
  const PacketHeader h{command, 0, static_cast<uint16_t>(outcome.status << 8), number};
  return Frame(h, nullptr);
}

Outcome ReadSpace(std::span<const uint8_t> space, const PacketHeader& h) {
  // Widened to size_t so address plus length cannot wrap around in 16 bits.
  if (static_cast<size_t>(h.address) + h.length > space.size()) return {status::kOutOfBounds, {}};
  auto from = space.subspan(h.address, h.length);
  return {0, std::vector<uint8_t>(from.begin(), from.end())};
}

Outcome WriteSpace(std::span<uint8_t> space, const Packet& p) {
  const PacketHeader& h = p.header;
  // Bounded by the data actually carried, not by the header's length.
  if (static_cast<size_t>(h.address) + p.data.size() > space.size()) {
    return {status::kOutOfBounds, {}};
  }
  std::copy(p.data.begin(), p.data.end(), space.begin() + h.address);
  return {};
}

}  // namespace varnolo::sim
