/*
 * Turns the filled records into the text blocks of the report. The list records write a heading
 * and append the text of their entries in the order given, so an entry has to end its own line.
 * Where a record can hold an error, that form is chosen first, and figures, versions and status
 * codes are then not shown.
 */
#include "cli/doctor_report.h"

#include "core/base/format.h"
#include "core/utils/process/build_info.h"

namespace brendolax::cli {

namespace {

// Two blanks, then the label and its colon padded to the width of the block's labels.
std::string ReportRow(std::string_view label, std::string_view value) {
  // The colon counts towards the ten columns: "OS:" gets seven blanks, "Version:" two, and a label
  // of nine letters or more would run into its value.
  return base::Sprintf("  %-10s%s\n", std::string(label) + ":", value);
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

}  // namespace

std::string ToolchainLabel() { return std::string(utils::ToolchainName()); }

std::string OSInfo::String() const {
  std::string text = "🖥️  OS Information:\n";
  text += ReportRow("OS", os);
  text += ReportRow("Arch", arch);
  text += ReportRow(ToolchainLabel(), toolchain_version);
  text += ReportRow("Cores", std::to_string(cores));
  if (!product_name.empty()) text += ReportRow("Name", product_name);
  if (!product_version.empty()) text += ReportRow("Version", product_version);
  // Shown for a failed uname run too, since the text kept for it is not empty.
  if (!kernel_version.empty()) text += ReportRow("Kernel", kernel_version);
  return text;
}

std::string DiskSpaceInfo::String() const {
  if (error) return base::Sprintf("💾 Disk Space:\n  Error: %v\n", *error);
  return base::Sprintf("💾 Disk Space:\n  Total:     %.2f GB\n  Available: %.2f GB (%.0f%%)\n",
                       total_gb, available_gb, available_percent);
}

std::string ConnectivityResult::String() const {
  // Tested before the code, which is 0 when no answer came and would otherwise read as "Received
  // status code 0".
  if (error) return base::Sprintf("  ❌ %s:  Unable to reach %s (%v)\n", name, url, *error);
  if (status_code == 200) return base::Sprintf("  ✅ %s:  Able to reach %s\n", name, url);
  return base::Sprintf("  ⚠️ %s:  Received status code %d from %s\n", name, status_code, url);
}

std::string ConnectivityInfo::String() const {
  std::string text = "🌐 Connectivity Check:\n";
  for (const ConnectivityResult& result : results) text += result.String();
  return text;
}

std::string ToolStatus::String() const {
  if (error) return base::Sprintf("  ❌ %s: %v\n", name, *error);
  if (!supported.empty()) {
    return base::Sprintf("  ✅ %s (%s) supported: %s\n", name, version, JoinedNames(supported));
  }
  return base::Sprintf("  ✅ %s (%s)\n", name, version);
}

std::string ProcessingToolsInfo::String() const {
  std::string text = "🔧 Processing Tools:\n";
  for (const ToolStatus& tool : tools) text += tool.String();
  return text;
}

}  // namespace brendolax::cli
