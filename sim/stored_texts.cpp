/*
 * Reads the texts stored in data memory. TextFieldAt does the reading for each function here:
 * HeaderLines splits its result at the 0x01 and 0x02 breaks, FooterLine turns those breaks into
 * spaces, and each name slot sits at a fixed stride.
 */
#include "stored_texts.h"

#include <algorithm>

#include "layout.h"

namespace varnolo::sim {

std::string TextFieldAt(const Memory& memory, uint16_t address, size_t width) {
  // Only the first byte marks a field never written; later 0xFF bytes are copied as text.
  if (memory.data[address] == 0xFF) return {};
  std::string s;
  for (size_t i = 0; i < width && memory.data[address + i] != 0; ++i) {
    s += static_cast<char>(memory.data[address + i]);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> HeaderLines(const Memory& memory) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : TextFieldAt(memory, at::kHeader, 95)) {
    if (c == '\x01' || c == '\x02') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // A break at the very end adds no empty line, but two breaks in a row do.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string FooterLine(const Memory& memory) {
  std::string footer = TextFieldAt(memory, at::kFooter, 57);
  std::replace(footer.begin(), footer.end(), '\x01', ' ');
  std::replace(footer.begin(), footer.end(), '\x02', ' ');
  return footer;
}

std::string SectionName(const Memory& memory, int section) {
  // Slots lie 32 bytes apart, and the first 15 bytes of each are read.
  return TextFieldAt(memory, static_cast<uint16_t>(at::kSectionNames + 32 * section), 15);
}

std::string CashierName(const Memory& memory, int cashier) {
  return TextFieldAt(memory, static_cast<uint16_t>(at::kCashierNames + 32 * cashier), 15);
}

std::string TaxName(const Memory& memory, int tax) {
  return TextFieldAt(memory, static_cast<uint16_t>(at::kTaxNames + 22 * tax), 10);
}

}  // namespace varnolo::sim
