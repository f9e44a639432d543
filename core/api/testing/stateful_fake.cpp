#include "core/api/testing/stateful_fake.h"

#include "core/api/testing/fake_collection_endpoints.h"
#include "core/api/testing/fake_creation_endpoints.h"
#include "core/api/testing/fake_label_endpoints.h"
#include "core/api/testing/fake_login_endpoints.h"
#include "core/api/testing/fake_media_endpoints.h"
#include "core/api/testing/fake_media_file_endpoints.h"
#include "core/api/testing/fake_membership_endpoints.h"
#include "core/api/testing/fake_share_endpoints.h"
#include "core/api/testing/fake_storage_endpoints.h"

namespace brendolax::api::testing {

StatefulFake::StatefulFake(int port) : service_(port) {
  // First, so that a module owning the shared DELETE route of leaving shares takes it.
  InstallShareLinkEndpoints(*this);  // declared through fake_state.h
  InstallMediaEndpoints(*this);
  InstallLabelEndpoints(*this);
  InstallCollectionEndpoints(*this);
  InstallMembershipEndpoints(*this);
  InstallShareEndpoints(*this);
  InstallMediaFileEndpoints(*this);
  InstallLoginEndpoints(*this);
  InstallStorageEndpoints(*this);
  InstallCreationEndpoints(*this);
}

void StatefulFake::Route(std::string_view method, std::string_view path, Handler handler) {
  service_.SetHandler(method, path,
                      [this, method = std::string(method), path = std::string(path),
                       handler = std::move(handler)](const RecordedRequest& request) {
                        std::lock_guard lock(mu_);
                        const std::optional<Fault> fault = state_.faults.Next(method, path);
                        if (!fault) return handler(state_, request);
                        const bool refused = fault->status != 0 || fault->drop_connection;
                        FakeReply reply;
                        if (!refused || fault->applied) reply = handler(state_, request);
                        return FaultKnobs::Apply(*fault, std::move(reply));
                      });
}

}  // namespace brendolax::api::testing
