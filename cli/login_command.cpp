// login: the form, the login at the service, and the library folder as a watched folder.
#include <sys/stat.h>

#include <filesystem>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/login_form.h"
#include "core/facade/login_outcome.h"
#include "core/utils/process/build_info.h"

namespace brendolax::cli {

namespace {

// The library folder as a watched folder; already watched (a login after a plain logout keeps the
// registration) counts as done.
base::Result<> RegisterLibraryFolder(App& app, const std::string& library) {
  std::error_code ec;
  std::filesystem::create_directories(library, ec);
  if (ec) return base::Errorf("failed to create library directory %s: %s", library, ec.message());
  ::chmod(library.c_str(), 0700);
  const auto folders = app.Core().GetSyncDirectories(app.Context());
  if (!folders) return folders.error();
  for (const db::SyncFolder& folder : *folders) {
    if (folder.directory == library) return {};
  }
  if (auto added = app.Core().AddSyncDirectory(app.Context(), library); !added) {
    return base::Errorf("failed to add library directory: %w", added.error());
  }
  return {};
}

// The core fails a login with a message key. The keys of a failure without an answer cover a
// service that went silent after the start's probe too: asked again, it tells which it was.
[[noreturn]] void ReportLoginFailure(App& app, const base::Error& err) {
  const std::string& key = err.Message();
  if (key == facade::kLoginOffline || key == facade::kLoginServerError) {
    app.AskService();
    app.RequireService();
  }
  app.FatalError(base::Errorf("login failed: %s", app.Translated(err)));
}

}  // namespace

void RunLogin(const Invocation& run) {
  auto app = App::New(run);
  facade::BrendolaxCore& core = app->Core();
  if (core.IsLoggedIn()) {
    const auto account = core.AccountInfo().value_or(facade::AccountInfo{});
    app->InfoF("Hi %s, you already logged in with email %s\n", account.first_name, account.email);
    return;
  }

  // Said before the password is typed: a login could not reach it either.
  app->RequireService();
  auto typed =
      RunLoginForm(run.local.username, "brendolax-cli " + utils::CurrentBuildInfo().String());
  if (!typed) app->FatalError(typed.error());
  if (!*typed) return;  // Cancel

  const LoginFields& fields = **typed;
  if (auto login = core.LoginTOTP(fields.email, fields.password, fields.code); !login) {
    ReportLoginFailure(*app, login.error());
  }
  app->Out().Line("Login successful");

  const std::string library = (std::filesystem::path(app->DataDir()) / "library").string();
  if (auto registered = RegisterLibraryFolder(*app, library); !registered) {
    app->FatalError(registered.error());
  }
}

}  // namespace brendolax::cli
