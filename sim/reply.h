// What the register sends back for one request, and how.
#pragma once

#include <cstdint>
#include <vector>

namespace varnolo::sim {

struct Reply {
  std::vector<uint8_t> bytes;
  uint32_t delayMs = 0;
  uint32_t byteIntervalMs = 0;  // 0: all at once; otherwise one byte every this many ms
  bool hangUp = false;          // close the line after sending `bytes`
  // An earlier reply held back by a "late" fault: it goes out first, at once.
  std::vector<uint8_t> heldBack;
};

}  // namespace varnolo::sim
