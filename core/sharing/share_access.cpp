// Opening, receiving and managing shares that exist on the service.
#include <utility>
#include <vector>

#include "core/api/keys.h"
#include "core/api/url.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/sharing/share_link.h"
#include "core/sharing/shares.h"
#include "core/utils/run/timing.h"
#include "core/utils/text/foreign_text.h"

namespace brendolax::sharing {

namespace {

// A share identifier as shells hand it over. One that is not decimal would name share 0
// at the service, so it goes no further.
base::Result<api::ID> ParseShareId(const std::string& text) {
  auto id = api::ID::FromString(text);
  if (!id) return base::Errorf("invalid share id %q: %w", text, id.error());
  return *id;
}

}  // namespace

// Derives the keys for a share that already exists. The service is asked by share id for the key
// derivation settings, and the password is used locally with that iteration count. Of the
// resulting pair, the access key is sent to the service to fetch the share, while the wrapping key
// opens the sealed collection key here.
base::Result<api::ShareKeys> Shares::LinkShareKeys(const base::Context& ctx, api::ID share_id,
                                                   const std::string& password) const {
  const api::KdfSettings kdf = BX_TRY(s_.client->ShareKdfParams(ctx, share_id));
  return api::GetShareKeys(password, kdf.iterations);
}

// Follows a chain in which each step needs the one before: the link gives id and password, these
// give the share keys, the access key fetches the share, the wrapping key unseals the collection
// key, and that key unseals the name. The opened share is returned to the caller and not recorded
// here.
base::Result<Share> Shares::OpenShare(const base::Context& ctx, const std::string& link) const {
  // The link carries the share's password, so it is redacted before it is logged.
  s_.logger.Debug("called OpenShare", "link", api::RedactUrl(link));
  return utils::MeasureDurationV(s_.logger, "OpenShare", [&]() -> base::Result<Share> {
    const ShareLinkParts parts = BX_TRY(ExtractURLParts(link));
    const api::ShareKeys keys = BX_TRY(LinkShareKeys(ctx, parts.share_id, parts.password));
    const api::ShareOpen reply = BX_TRY(s_.client->GetShare(ctx, parts.share_id, keys.access_key));
    // A reply without a sealed key is handed on as empty bytes, which leaves it to Decrypt to
    // accept or refuse them.
    auto key = crypto::Decrypt(reply.cry_key.value_or(crypto::Bytes()), keys.wrapping_key);
    if (!key) return base::Errorf("could not decrypt collection key: %w", key.error());
    auto name = crypto::Decrypt(reply.cry_name.value_or(crypto::Bytes()), *key);
    if (!name) return base::Errorf("could not decrypt collection name: %w", name.error());
    Share share;
    // The name was chosen by whoever made the share, so it is cleaned before it reaches the
    // caller.
    share.name = utils::CleanForeignText(std::string(name->begin(), name->end()));
    share.remote_id = reply.id.String();
    share.upload_enabled = reply.permission == api::SharePermission::kUploadsAllowed;
    share.password = parts.password;
    share.link = link;
    // Moved out only now because unsealing the name above still needed the key.
    share.key = std::move(*key);
    share.collection_id = reply.collection_id.Value();
    share.created_by = reply.created_by.Value();
    return share;
  });
}

// Adds a share from a link to the user's own account. The collection key is unsealed with the
// link's wrapping key and sealed again with the user's index key, so later use of it does not
// depend on the link's password.
base::Result<> Shares::ReceiveShare(const base::Context& ctx, const std::string& link) const {
  return utils::MeasureDurationE(s_.logger, "ReceiveShare", [&]() -> base::Result<> {
    BX_TRY(RequireOnline());
    auto parts = ExtractURLParts(link);
    // Checked by hand instead of with BX_TRY so that the error says the link was at fault.
    if (!parts) return base::Errorf("invalid share link: %w", parts.error());
    const api::ShareKeys keys = BX_TRY(LinkShareKeys(ctx, parts->share_id, parts->password));
    const api::ShareOpen reply = BX_TRY(s_.client->GetShare(ctx, parts->share_id, keys.access_key));
    auto key = crypto::Decrypt(reply.cry_key.value_or(crypto::Bytes()), keys.wrapping_key);
    if (!key) return base::Errorf("failed to decrypt collection key: %w", key.error());
    api::ReceiveShareRequest request;
    request.id = parts->share_id;
    request.access_key = keys.access_key;
    request.cry_key = BX_TRY(crypto::Encrypt(*key, s_.repo->GetIndexKey(ctx)));
    BX_TRY(s_.client->ReceiveShare(ctx, request));
    // Reached only after the service has accepted the request, so a failure in any earlier step
    // leaves no pending link behind.
    s_.set_pending_share_link(parts->share_id.String(), link);
    return base::Ok();
  });
}

// Turns a service record into a Share with the help of the local collection, whose key unseals the
// name and normally the password. A record whose collection is not known locally is an error,
// which GetCreatedShares logs and skips.
base::Result<Share> Shares::MapCreatedShare(const base::Context& ctx, const api::Share& record,
                                            crypto::ByteView index_key) const {
  const auto collection = s_.repo->FindCollectionByRemoteId(ctx, record.collection_id.String());
  if (!collection) {
    return base::Errorf("could not find collection for share (ad hoc share): %s",
                        record.collection_id.String());
  }
  const crypto::Bytes key = collection->key.value_or(crypto::Bytes());
  auto password = record.Password(key);
  // Second try, with the index key. Shares made by the creation methods of this class have the
  // password sealed with the collection key and succeed at the first try. If both fail, the error
  // reported is that of this second one.
  if (!password) password = record.Password(index_key);
  if (!password) {
    return base::Errorf("could not decrypt password with collection or index key: %w",
                        password.error());
  }
  auto name = record.Name(key);
  if (!name) return base::Errorf("could not decrypt collection name: %w", name.error());
  Share share;
  share.name = utils::CleanForeignText(*name);
  share.remote_id = record.id.String();
  share.upload_enabled = record.permission == api::SharePermission::kUploadsAllowed;
  // Rebuilds the full link by adding the password as the fragment: password "abc" gives the
  // record's link followed by "#abc". This must come before the next line, which moves the
  // password away.
  share.link = record.link + "#" + *password;
  share.password = std::move(*password);
  if (record.valid_until) share.valid_until = record.valid_until->FormatRFC3339();
  return share;
}

base::Result<std::vector<Share>> Shares::GetCreatedShares(const base::Context& ctx) const {
  s_.logger.Debug("called GetCreatedShares");
  return utils::MeasureDurationV(
      s_.logger, "GetCreatedShares", [&]() -> base::Result<std::vector<Share>> {
        BX_TRY(RequireOnline());
        const api::ShareList records = BX_TRY(s_.client->GetCreatedShares(ctx));
        // Read once here and shared by all the records in the loop.
        const crypto::Bytes index_key = s_.repo->GetIndexKey(ctx);
        std::vector<Share> shares;
        for (const api::Share& record : records) {
          auto share = MapCreatedShare(ctx, record, index_key);
          // One unreadable record does not fail the whole call, so the list may be shorter than
          // the one the service returned.
          if (!share) {
            s_.logger.Warn("failed to map share", "shareId", record.id.String(), "err",
                           share.error().Message());
            continue;
          }
          shares.push_back(std::move(*share));
        }
        return shares;
      });
}

// Sends validity and permission together, so a caller who wants to change one must also pass the
// current value of the other. Time and id are parsed before the connection check, so malformed
// input is reported even when offline.
base::Result<> Shares::UpdateShare(const base::Context& ctx, const std::string& share_id,
                                   const std::string& valid_until, bool allow_uploads) const {
  s_.logger.Debug("called SetShareValidity", "shareId", share_id, "validUntil", valid_until);
  return utils::MeasureDurationE(s_.logger, "UpdateShare", [&]() -> base::Result<> {
    auto until = base::Time::ParseRFC3339(valid_until);
    if (!until) return base::Errorf("could not parse validUntil: %w", until.error());
    const api::ID id = BX_TRY(ParseShareId(share_id));
    BX_TRY(RequireOnline());
    api::UpdateShareRequest request;
    request.id = id;
    // Requests take a CollectionPermission, whereas the shares read back above are compared with
    // SharePermission.
    request.permission = allow_uploads ? api::CollectionPermission::kMembersMayAdd
                                       : api::CollectionPermission::kViewOnly;
    request.valid_until = *until;
    return s_.client->UpdateShare(ctx, request);
  });
}

base::Result<> Shares::DeleteShare(const base::Context& ctx, const std::string& share_id) const {
  s_.logger.Debug("called DeleteShare", "shareId", share_id);
  return utils::MeasureDurationE(s_.logger, "DeleteShare", [&]() -> base::Result<> {
    // Parsed first, so a malformed id is reported as such even without a connection.
    const api::ID id = BX_TRY(ParseShareId(share_id));
    BX_TRY(RequireOnline());
    return s_.client->DeleteShare(ctx, id);
  });
}

}  // namespace brendolax::sharing
