// A service that has hung: it takes every connection on 127.0.0.1 and never answers.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brendolax::cli::testing {

class SilentService {
 public:
  SilentService();
  ~SilentService();
  SilentService(const SilentService&) = delete;
  SilentService& operator=(const SilentService&) = delete;

  const std::string& base_url() const { return base_url_; }
  // The connections taken so far.
  size_t Connections();

 private:
  int listener_;
  std::string base_url_;
  std::mutex mu_;
  std::vector<int> taken_;
  std::thread taker_;
};

}  // namespace brendolax::cli::testing
