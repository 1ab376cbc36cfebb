// The texts programmed into data memory, as the firmware prints them: the
// check's header and footer and the names of sections, cashiers and taxes.
// A field never written (its first byte 0xFF) reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory.h"

namespace varnolo::sim {

// The text at `address`, up to `width` bytes or a zero byte, trailing spaces
// dropped.
std::string TextFieldAt(const Memory& memory, uint16_t address, size_t width);
// The header's lines: its line breaks (0x01, 0x02) end each; the text after
// the last one is a line when not empty.
std::vector<std::string> HeaderLines(const Memory& memory);
// The footer on one line, its line breaks read as spaces.
std::string FooterLine(const Memory& memory);
// Section 1 to 16, cashier 1 to 8, tax 1 to 3; empty when never named.
std::string SectionName(const Memory& memory, int section);
std::string CashierName(const Memory& memory, int cashier);
std::string TaxName(const Memory& memory, int tax);

}  // namespace varnolo::sim
