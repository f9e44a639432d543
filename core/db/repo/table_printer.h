// A text table for a developer's eyes: a title line, a header row and data rows between
// ruled lines. A cell may hold several lines; columns are as wide as their widest line.
#pragma once

#include <string>
#include <vector>

namespace brendolax::db {

struct TextTable {
  std::string title;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// The table as text, ending in a line break.
std::string RenderTable(const TextTable& table);

}  // namespace brendolax::db
