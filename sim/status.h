// Status bytes the simulated firmware answers with when it refuses.
#pragma once

#include <cstdint>

namespace varnolo::sim::status {

// Answered when a request's header or data checksum fails; nothing is carried out.
inline constexpr uint8_t kBadChecksum = 0x10;
// A read or write that would run past the end of a space.
inline constexpr uint8_t kOutOfBounds = 0x11;
inline constexpr uint8_t kUnknownCommand = 0x12;
inline constexpr uint8_t kUnknownRoutine = 0x13;
// The clock rejected the bytes written to it.
inline constexpr uint8_t kBadClock = 0x14;
inline constexpr uint8_t kDocumentInconsistent = 0x20;
inline constexpr uint8_t kShiftExpired = 0x22;
inline constexpr uint8_t kDrawerLocked = 0x23;
inline constexpr uint8_t kPrintingLocked = 0x24;
inline constexpr uint8_t kNotEnoughCash = 0x26;
// CloseTape refuses while a shift is open.
inline constexpr uint8_t kShiftOpen = 0x27;
inline constexpr uint8_t kTapeFull = 0x28;
// CloseShift with no shift open.
inline constexpr uint8_t kNoShift = 0x29;

}  // namespace varnolo::sim::status
