#include "core/ml/ocr/recognize_text.h"

#include <string_view>
#include <vector>

#include "core/ml/ocr/engine_pool.h"

namespace brendolax::ml {

namespace {

constexpr std::string_view kLineSeparator = "|||";

// Gives the engine back to the pool on every way out of a task.
class Lease {
 public:
  Lease(EnginePool& pool, std::unique_ptr<TextEngine> engine)
      : pool_(pool), engine_(std::move(engine)) {}
  ~Lease() { pool_.Give(std::move(engine_)); }
  TextEngine& operator*() const { return *engine_; }

 private:
  EnginePool& pool_;
  std::unique_ptr<TextEngine> engine_;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += kLineSeparator;
    out += line;
  }
  return out;
}

}  // namespace

std::shared_ptr<EnginePool> NewEnginePool(size_t max_idle) {
  return std::make_shared<EnginePool>(max_idle);
}

base::Result<std::string> RecognizeText(const base::Context& ctx, EnginePool& engines,
                                        const std::string& path, const base::Logger& logger) {
  // Cancellation is left to the engine, which looks at the context as it reads.
  const GreyImage image = BX_TRY(ReadGreyImage(path, logger));
  const Lease engine(engines, BX_TRY(engines.Take()));
  return Join(BX_TRY((*engine).RecognizeLines(ctx, image)));
}

}  // namespace brendolax::ml
