/*
 * Keeps returned archives in a list under a mutex and lends them out again. Borrow looks at the
 * file on disk, takes a waiting archive with the same path and identity or opens a new one, and
 * wraps it in a shared pointer whose deleter hands it back instead of destroying it. A lent
 * archive is not in the list, so no two borrowers share one.
 */
#include "core/platform/readers/zip_archive_pool.h"

#include <list>
#include <mutex>

namespace brendolax::platform {

namespace {

class ZipArchivePool {
 public:
  static ZipArchivePool& Shared() {
    // Never destroyed: readers may return archives while the process exits.
    static auto* pool = new ZipArchivePool();
    return *pool;
  }

  base::Result<std::shared_ptr<ZipArchive>> Borrow(const std::string& path) {
    const FileIdentity identity = BX_TRY(IdentityOf(path));
    std::unique_ptr<ZipArchive> archive = TakeIdle(path, identity);
    if (!archive) archive = BX_TRY(ZipArchive::Open(path));
    return Lend(std::move(archive));
  }

  void CloseIdle() {
    // Declared before the lock and so destroyed after it is released: the files are closed without
    // holding up other threads.
    std::list<std::unique_ptr<ZipArchive>> closing;
    std::lock_guard lock(mu_);
    closing.swap(idle_);
  }

 private:
  std::unique_ptr<ZipArchive> TakeIdle(const std::string& path, const FileIdentity& identity) {
    std::list<std::unique_ptr<ZipArchive>> replaced;
    std::lock_guard lock(mu_);
    std::unique_ptr<ZipArchive> found;
    for (auto it = idle_.begin(); it != idle_.end();) {
      // Taken before the element may be erased or moved to the other list, either of which would
      // spoil stepping on from it.
      auto next = std::next(it);
      if ((*it)->path() == path) {
        // One of the file at the path now, or one of a file that has been replaced.
        if (!found && (*it)->identity() == identity) {
          found = std::move(*it);
          idle_.erase(it);
        } else if ((*it)->identity() != identity) {
          replaced.splice(replaced.end(), idle_, it);
        }
      }
      it = next;
    }
    return found;
  }

  std::shared_ptr<ZipArchive> Lend(std::unique_ptr<ZipArchive> archive) {
    // Open member streams hold this pointer as well, so the archive comes back only after the last
    // of them has gone.
    return std::shared_ptr<ZipArchive>(archive.release(), [this](ZipArchive* returned) {
      Return(std::unique_ptr<ZipArchive>(returned));
    });
  }

  void Return(std::unique_ptr<ZipArchive> archive) {
    std::unique_ptr<ZipArchive> dropped;
    std::lock_guard lock(mu_);
    idle_.push_front(std::move(archive));
    // A ninth waiting archive pushes out the one at the back, and it is closed once the lock is
    // released.
    if (idle_.size() > kIdleZipArchives) {
      dropped = std::move(idle_.back());
      idle_.pop_back();
    }
  }

  std::mutex mu_;
  std::list<std::unique_ptr<ZipArchive>> idle_;  // most recently returned first
};

}  // namespace

base::Result<std::shared_ptr<ZipArchive>> BorrowZipArchive(const std::string& path) {
  return ZipArchivePool::Shared().Borrow(path);
}

void CloseIdleZipArchives() { ZipArchivePool::Shared().CloseIdle(); }

}  // namespace brendolax::platform
