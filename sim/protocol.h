// The register's side of the protocol: whom a request reaches, how a reply is
// framed, and the requests that read and write its memory spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/packet_assembler.h"

namespace varnolo::sim {

// What carrying out a request came to: a status byte, or a read's answer.
struct Outcome {
  uint8_t status = 0;
  std::optional<std::vector<uint8_t>> data;
};

// The request is for the register numbered `number`: its header names it, or
// it has the special form that reaches every register on the line.
bool ReachesRegister(const Packet& request, uint32_t number);
// The reply to `request`: the answer's data under the command's reply header
// when a read answers with data, else the status in the header's address.
std::vector<uint8_t> FrameReply(const Packet& request, const Outcome& outcome, uint32_t number);

// A read or write of `space` at the request's address; status::kOutOfBounds,
// and nothing read or written, when it would run past the end.
Outcome ReadSpace(std::span<const uint8_t> space, const PacketHeader& h);
Outcome WriteSpace(std::span<uint8_t> space, const Packet& p);

}  // namespace varnolo::sim
