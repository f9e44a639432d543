// What the text indexer needs of the platform: a task that recognises the text in an
// image file.
#pragma once

#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/utils/run/async_task.h"

namespace brendolax::search {

// Separates the recognised text blocks of one image in a task's result.
inline constexpr std::string_view kTextBlockSeparator = "|||";

class TextRecognition {
 public:
  virtual ~TextRecognition() = default;
  // A task whose result is the text found in the image, blocks joined by
  // kTextBlockSeparator; nothing runs before the task is started.
  virtual base::Result<std::unique_ptr<utils::AsyncTask>> RunOcr(const std::string& path) = 0;
};

}  // namespace brendolax::search
