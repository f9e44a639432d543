// The frame of the end-to-end tests: brendolax-cli run as a process in a fresh data folder
// against the fake of the service at the LOCAL address.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/testing/cli_process.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::cli::testing {

class EndToEndTest : public ::testing::Test {
 protected:
  // A name that would go wrong if a path were ever read as a format.
  std::string Dir() const { return folder_.Join("data 100%s%n"); }

  // Runs the program on this test's data folder and the LOCAL environment.
  CliResult Cli(std::vector<std::string> args) const;
  // The same, started in the working folder `working`.
  CliResult CliIn(const std::string& working, std::vector<std::string> args) const;

  // The login form typed through a pseudo-terminal; the program's output after it.
  CliResult Login(const std::string& code = "", const std::string& email = "") const;

  base::testing::TempFolder folder_;
  LocalFakeService fake_;
};

// Two photos made with vips and a video made with ffmpeg in `folder`.
void MakeMedia(const std::string& folder);

// A one-second video at `path` whose frames show `text`, black on white.
void MakeTextVideo(const std::string& path, const std::string& text);

// The first column of every row the statement gives, run on the library of `data_dir` as the
// last run left it (no run may be going).
std::vector<std::string> LibraryRows(const std::string& data_dir, const std::string& sql);

}  // namespace brendolax::cli::testing
