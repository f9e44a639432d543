// Where the ONNX Runtime library and the two face models are found.
//
// The library: beside the running program (from /proc/self/exe) when it ships one, else
// in the folder that scripts/setup fetched it into. The models are user-supplied data:
// in a folder set by the environment variable BX_ONNX_MODEL_DIR or by the build setting
// of the same name, when it holds the file, else in the data directory's folder
// "models". No lookup ever consults the working folder, so a library or model planted
// there is never loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::ml {

inline constexpr std::string_view kFaceNetModel = "facenet";
inline constexpr std::string_view kYoloV5Model = "yolov5s";

inline constexpr std::string_view kOnnxLibraryFile = "libonnxruntime.so.1";
inline constexpr std::string_view kModelFolder = "models";
inline constexpr const char* kModelDirVariable = "BX_ONNX_MODEL_DIR";

// The file of a model: "mobilefacenet_pre.onnx" for "facenet", "yolov5sprepost.onnx" for
// "yolov5s"; "unknown model" for any other name.
base::Result<std::string_view> ModelFileName(std::string_view model_name);

// The library beside the running program when it is a regular file there, else the one
// in the fetched folder, not checked.
std::string GetOnnxLibPath();
// The same with both folders given.
std::string OnnxLibPathIn(std::string_view program_folder, std::string_view fetched_folder);

class ModelLocator {
 public:
  // The preferred folders of this process (the environment variable, then the build
  // setting; unset or relative ones skipped), then the data directory's model folder.
  static ModelLocator ForDataDirectory(std::string_view data_directory);

  // Looks in each preferred folder in turn, then falls back to `fallback_folder`.
  ModelLocator(std::vector<std::string> preferred_folders, std::string fallback_folder);

  // The first preferred folder that holds the model's file as a regular file, else the
  // fallback folder's path, not checked. "unknown model" before any file is looked at.
  base::Result<std::string> GetONNXModelPath(std::string_view model_name) const;
  // The whole model file; "failed to read ONNX %s model from %s: %w".
  base::Result<std::vector<uint8_t>> GetONNXModelData(std::string_view model_name) const;

 private:
  std::vector<std::string> preferred_;
  std::string fallback_;
};

}  // namespace brendolax::ml
