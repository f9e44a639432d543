// How the service client reports that the service no longer accepts the session.
#pragma once

namespace brendolax::api {

class ApiClientObserver {
 public:
  virtual ~ApiClientObserver() = default;
  // Called on the thread whose request met a 401, once per such reply; it must only
  // note the fact (the facade acts on it later).
  virtual void SessionInvalidated() = 0;
};

}  // namespace brendolax::api
