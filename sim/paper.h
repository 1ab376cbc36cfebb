// The register's paper: the lines printed so far, and how a line is laid out
// on its 36 columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace varnolo::sim {

inline constexpr size_t kPaperWidth = 36;

// `left` and `right` on one line, `right` ending at the last column; at least
// one space between them when they do not fit.
std::string Padded(const std::string& left, const std::string& right);
// "dd.mm.yyyy hh:mm" of a time in seconds since 1970.
std::string DateTimeText(int64_t seconds);

class Paper {
 public:
  // `onLine` is told each line as it is printed.
  explicit Paper(std::function<void(const std::string&)> onLine) : onLine_(std::move(onLine)) {}

  // One line, in the register's code page (866), without its line end.
  void Print(const std::string& line);
  // The thin rule that opens a document or report.
  void Rule();
  // The double rule that ends one.
  void End();

  // Everything printed since the paper was last cleared, a '\n' after each line.
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::function<void(const std::string&)> onLine_;
  std::string text_;
};

}  // namespace varnolo::sim
