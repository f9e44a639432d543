// How the core's progress reaches the terminal: the media lines of the application object and of a
// command that follows uploads, the index lines, and the progress display of a long task. None
// holds a lock or state that changes after it is made, except the progress display, which one
// thread feeds at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/console.h"
#include "core/facade/brendolax_core.h"

namespace brendolax::cli {

// A grid observer that cares only about upload states; the hub keeps it under the empty name, so a
// later one replaces an earlier one.
class MediaStateObserver : public facade::GridObserver {
 public:
  std::string Identifier() const override { return ""; }
  void MediaAdded(const facade::SharedMediaItem&) override {}
  void MediaHideChanged(int64_t, bool) override {}
  void MediaLikeChanged(int64_t, bool) override {}
  void MediaRemoved(int64_t) override {}
  void MediaThumbUpdated(int64_t, const std::string&) override {}
  void ReloadGrid() override {}
};

// The application object's lines: the medium's name as its details give it, silenced by the
// flag quiet.
class AppMediaObserver final : public MediaStateObserver {
 public:
  AppMediaObserver(facade::BrendolaxCore& core, Console console, bool quiet)
      : core_(core), console_(console), quiet_(quiet) {}
  void MediaStateUpdated(int64_t id, int64_t state) override;

 private:
  facade::BrendolaxCore& core_;
  Console console_;
  bool quiet_;
};

// The lines of a command that follows its uploads: the medium's address for "large" (its local
// file, else its cached picture, else its address at the local web service), always shown.
class CliGridObserver final : public MediaStateObserver {
 public:
  CliGridObserver(facade::BrendolaxCore& core, Console console) : core_(core), console_(console) {}
  void MediaStateUpdated(int64_t id, int64_t state) override;

 private:
  facade::BrendolaxCore& core_;
  Console console_;
};

class CliIndexObserver final : public facade::IndexObserver {
 public:
  explicit CliIndexObserver(Console console) : console_(console) {}
  std::string Identifier() const override { return "cli-index-observer"; }
  void IndexStateChanged(const facade::IndexState& state) override;

 private:
  Console console_;
};

// "[finished/total] action: message" after every change, unless made quiet.
class TerminalProgressBar final : public facade::AsyncTaskObserver {
 public:
  TerminalProgressBar(Console console, std::string action, bool quiet)
      : console_(console), action_(std::move(action)), quiet_(quiet) {}
  void SetFinished(int64_t finished) override;
  void SetMessage(const std::string& message) override;
  void SetTotal(int64_t total) override;
  void Close() {}

 private:
  void Print() const;

  Console console_;
  std::string action_;
  bool quiet_;
  int64_t total_ = 0;
  int64_t finished_ = 0;
  std::string message_;
};

}  // namespace brendolax::cli
