// status: the service, the client's build, where the library and the face models are
// expected, the account with its storage and counts, the watched folders, and whether
// ffmpeg and ffprobe run. Every line goes through Info, so quiet silences the report.
#include <future>

#include "cli/app.h"
#include "cli/commands.h"
#include "core/ml/model_files.h"
#include "core/platform/tools/desktop_tools.h"
#include "core/utils/process/build_info.h"
#include "core/utils/run/async_task.h"

namespace brendolax::cli {

namespace {

constexpr std::string_view kDatabaseFile = "data.sqlite";

void PrintAccount(App& app, const base::Context& ctx) {
  facade::BrendolaxCore& core = app.Core();
  if (!core.IsLoggedIn()) {
    app.Info("brendolax-account\t\t❌\t not logged in");
    return;
  }
  // The records are missing only when the stored values cannot be read: empty ones stand in.
  const facade::AccountInfo account = core.AccountInfo().value_or(facade::AccountInfo{});
  const facade::StorageInfo storage = core.StorageInfo().value_or(facade::StorageInfo{});
  const facade::MediaInfo media = core.MediaInfo().value_or(facade::MediaInfo{});
  app.InfoF("brendolax-account\t\t✅\t%s", account.email);
  app.InfoF("\t %s \tused storage", storage.storage_used_human);
  app.InfoF("\t %s \tavailable storage", storage.storage_available_human);
  app.InfoF("\t %d photos, %d videos, %d live-photos", media.photos, media.videos,
            media.live_photos);

  auto folders = core.GetSyncDirectories(ctx);
  if (!folders) {
    app.Error(folders.error().Message());
    return;
  }
  if (folders->empty()) return;
  app.Info("Scanned directories:");
  for (const db::SyncFolder& folder : *folders) app.InfoF("\t%s", folder.directory);
}

// The line for "-version" of the tool: the first line of its standard output, or the
// failure.
std::string ToolLine(const platform::DesktopTools& tools, const std::string& name) {
  auto task = tools.NewToolTask(name, "-version", nullptr);
  if (auto ran = utils::NewAsyncTaskWrapper(base::Context::Background(), *task).Run(); !ran) {
    return base::Errorf("%s\t\t\t\t❌: %w", name, ran.error()).Message();
  }
  const std::string output = task->StandardOutput();
  return base::Sprintf("%s\t\t\t\t✅ %s", name, output.substr(0, output.find('\n')));
}

}  // namespace

void RunStatus(const Invocation& run) {
  // Both tools are asked at once, and before the library opens and the service is asked: each
  // start costs about as much as the rest of the report. They need nothing of the library.
  const platform::DesktopTools tools(base::DefaultLogger(), "");
  std::future<std::string> ffmpeg =
      std::async(std::launch::async, [&tools] { return ToolLine(tools, "ffmpeg"); });
  std::future<std::string> ffprobe =
      std::async(std::launch::async, [&tools] { return ToolLine(tools, "ffprobe"); });
  // A report: the service is asked, and nothing starts in the background.
  auto app = App::New(run, ServiceUse::kReported);
  base::CancellableContext ctx = base::WithCancel(app->Context());

  const facade::ServerInfo& server = app->Server();
  if (server.online) {
    app->InfoF("brendolax-server\t\t✅\t %s - %s", server.version, server.url);
  } else {
    app->InfoF("brendolax-server\t\t❌\t%s - %s", server.version, server.url);
  }
  app->Info("brendolax-client\t\t✅\t " + utils::CurrentBuildInfo().String());
  app->InfoF("sqlite-db: %s/%s", app->DataDir(), kDatabaseFile);

  const ml::ModelLocator models = ml::ModelLocator::ForDataDirectory(app->DataDir());
  app->Info("ONNX-Runtime: " + ml::GetOnnxLibPath());
  app->Info("MobileFaceNet: " + models.GetONNXModelPath(ml::kFaceNetModel).value_or(""));
  app->Info("YoloV5: " + models.GetONNXModelPath(ml::kYoloV5Model).value_or(""));

  PrintAccount(*app, ctx.ctx);
  app->Info(ffmpeg.get());
  app->Info(ffprobe.get());
  ctx.cancel();
}

}  // namespace brendolax::cli
