/*
 * Turns a model name into a file name through a fixed table, then into a path by trying folders in
 * order; the runtime library is searched for in the same way. The last folder of each search is
 * returned without a look at the disk, so a returned path may not exist, and that shows only when
 * the file is used. A ModelLocator gets its folders at construction and reads no environment
 * afterwards.
 */
#include "core/ml/model_files.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "core/base/format.h"
#include "core/ml/file_bytes.h"
#include "core/platform/paths.h"

namespace brendolax::ml {

namespace {

struct ModelEntry {
  std::string_view name;
  std::string_view file;
};
constexpr std::array<ModelEntry, 2> kModels{{
    {kFaceNetModel, "mobilefacenet_pre.onnx"},
    {kYoloV5Model, "yolov5sprepost.onnx"},
}};

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no slash, so the name stays relative instead of pointing into the root
  // folder.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// The folder of the running program as the kernel knows it; argv[0] is whatever the
// caller of exec chose.
std::string ProgramFolder() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error, so a result that fills all 4096 bytes counts as a
  // failure too.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "";
  return platform::DirectoryOf(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

}  // namespace

base::Result<std::string_view> ModelFileName(std::string_view model_name) {
  for (const ModelEntry& m : kModels) {
    if (m.name == model_name) return m.file;
  }
  return base::Error("unknown model");
}

std::string OnnxLibPathIn(std::string_view program_folder, std::string_view fetched_folder) {
  // ProgramFolder gives "" when it fails; joined to that, the library's name would be looked up in
  // the working folder.
  if (!program_folder.empty()) {
    std::string beside = Join(program_folder, kOnnxLibraryFile);
    if (platform::IsRegularFile(beside)) return beside;
  }
  return Join(fetched_folder, kOnnxLibraryFile);
}

std::string GetOnnxLibPath() { return OnnxLibPathIn(ProgramFolder(), BX_ONNX_RUNTIME_DIR); }

ModelLocator ModelLocator::ForDataDirectory(std::string_view data_directory) {
  // Only absolute folders: a relative one would be looked up in the working folder.
  std::vector<std::string> preferred;
  const char* variable = std::getenv(kModelDirVariable);
  for (std::string_view folder :
       {std::string_view(variable ? variable : ""), std::string_view(BX_ONNX_MODEL_DIR)}) {
    // An unset variable has become "" above and is dropped here as well.
    if (folder.starts_with('/')) preferred.emplace_back(folder);
  }
  return ModelLocator(std::move(preferred), Join(data_directory, kModelFolder));
}

ModelLocator::ModelLocator(std::vector<std::string> preferred_folders, std::string fallback_folder)
    : preferred_(std::move(preferred_folders)), fallback_(std::move(fallback_folder)) {}

base::Result<std::string> ModelLocator::GetONNXModelPath(std::string_view model_name) const {
  const std::string_view file = BX_TRY(ModelFileName(model_name));
  for (const std::string& folder : preferred_) {
    std::string path = Join(folder, file);
    if (platform::IsRegularFile(path)) return path;
  }
  return Join(fallback_, file);
}

base::Result<std::vector<uint8_t>> ModelLocator::GetONNXModelData(
    std::string_view model_name) const {
  const std::string path = BX_TRY(GetONNXModelPath(model_name));
  auto data = ReadFileBytes(path);
  if (!data) {
    return base::Errorf("failed to read ONNX %s model from %s: %w", model_name, path, data.error());
  }
  // Moved out of the Result, as returning *data would copy the whole model.
  return std::move(*data);
}

}  // namespace brendolax::ml
