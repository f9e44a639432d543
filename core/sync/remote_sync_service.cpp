/*
 * Keeps the links of received shares by share id until they are taken, under a mutex of their own,
 * so that setting or taking one does not wait for a running synchronisation.
 */
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync {

RemoteSyncService::RemoteSyncService(SyncServices services) : services_(std::move(services)) {}

void RemoteSyncService::SetPendingShareLink(std::string share_id, std::string link) {
  std::lock_guard lock(pending_share_links_mu_);
  pending_share_links_[std::move(share_id)] = std::move(link);
}

std::optional<std::string> RemoteSyncService::TakePendingShareLink(std::string_view share_id) {
  std::lock_guard lock(pending_share_links_mu_);
  auto it = pending_share_links_.find(share_id);
  if (it == pending_share_links_.end()) return std::nullopt;
  // Moved out before erase, which destroys the stored string.
  std::string link = std::move(it->second);
  pending_share_links_.erase(it);
  return link;
}

}  // namespace brendolax::sync
