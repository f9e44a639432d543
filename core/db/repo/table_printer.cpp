/*
 * Renders a table as text in two passes. The Renderer's constructor measures the header and every
 * row, and Render then appends the title, rules and rows to one string. The widths must be final
 * before the first rule is drawn, because both the rules and the padding are computed from them.
 */
#include "core/db/repo/table_printer.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace brendolax::db {

namespace {

using Lines = std::vector<std::string_view>;

// An empty cell gives one empty line, and "a\n" gives "a" and "". The lines are views into the
// cell, which must outlive them.
Lines SplitLines(std::string_view cell) {
  Lines lines;
  for (size_t start = 0;;) {
    size_t end = cell.find('\n', start);
    lines.push_back(cell.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Characters shown, counting each UTF-8 sequence once.
size_t Width(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as 1.
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

class Renderer {
 public:
  explicit Renderer(const TextTable& table) : table_(table) {
    Measure(table.header);
    for (const auto& row : table.rows) Measure(row);
  }

  std::string Render() {
    out_ = table_.title + "\n";
    Rule();
    Row(table_.header);
    Rule();
    for (const auto& row : table_.rows) Row(row);
    if (!table_.rows.empty()) Rule();
    return out_;
  }

 private:
  void Measure(const std::vector<std::string>& row) {
    // Rows may differ in length: the longest sets the number of columns.
    if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) {
      for (std::string_view line : SplitLines(row[i]))
        widths_[i] = std::max(widths_[i], Width(line));
    }
  }

  void Rule() {
    for (size_t width : widths_) out_ += "+" + std::string(width + 2, '-');
    out_ += "+\n";
  }

  void Row(const std::vector<std::string>& row) {
    std::vector<Lines> cells(widths_.size());
    size_t height = 1;
    for (size_t i = 0; i < row.size(); ++i) {
      cells[i] = SplitLines(row[i]);
      height = std::max(height, cells[i].size());
    }
    for (size_t line = 0; line < height; ++line) {
      for (size_t i = 0; i < widths_.size(); ++i) {
        std::string_view text = line < cells[i].size() ? cells[i][line] : std::string_view();
        out_ += "| ";
        out_ += text;
        // Measure saw every line, so the unsigned difference cannot wrap. Width 5 and a text of 3
        // give three spaces, the last one standing before the bar.
        out_ += std::string(widths_[i] - Width(text) + 1, ' ');
      }
      out_ += "|\n";
    }
  }

  const TextTable& table_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string RenderTable(const TextTable& table) { return Renderer(table).Render(); }

}  // namespace brendolax::db
