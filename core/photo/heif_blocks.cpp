/*
 * Pulls the raw Exif and XMP items of a HEIF container's primary image out of a stream. libheif
 * fetches the bytes it wants through callbacks that work on a Source, so nothing here loads the
 * file as a whole. ReadHeifBlocks opens a context, takes the primary image handle from it and runs
 * FirstBlock twice with different filters; FromTiffHeader then trims the Exif item. The callbacks
 * move the stream, so a caller that reads on must seek first.
 */
#include "core/photo/heif_blocks.h"

#include <libheif/heif.h>

#include <memory>
#include <string_view>

#include "core/base/format.h"

namespace brendolax::photo {

namespace {

struct Source {
  std::istream& in;
  int64_t size;
};

int64_t Position(void* user) {
  auto* s = static_cast<Source*>(user);
  // tellg gives -1 while the fail flag is set, which a read past the end leaves behind.
  s->in.clear();
  return static_cast<int64_t>(s->in.tellg());
}

int Read(void* data, size_t size, void* user) {
  auto* s = static_cast<Source*>(user);
  s->in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  // A short read is a failure to libheif, so the count is compared with the request.
  return s->in.gcount() == static_cast<std::streamsize>(size) ? 0 : -1;
}

int Seek(int64_t position, void* user) {
  auto* s = static_cast<Source*>(user);
  s->in.clear();
  s->in.seekg(position);
  return s->in.fail() ? -1 : 0;
}

// The stream is complete from the start, so there is nothing to wait for: with a size of 100,
// target 100 is reached and 101 lies beyond the end.
heif_reader_grow_status WaitForFileSize(int64_t target, void* user) {
  return target > static_cast<Source*>(user)->size ? heif_reader_grow_status_size_beyond_eof
                                                   : heif_reader_grow_status_size_reached;
}

constexpr heif_reader kReader{1, Position, Read, Seek, WaitForFileSize};

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

base::Error HeifError(std::string_view what, const heif_error& e) {
  return base::Errorf("%s: %s", what, e.message ? e.message : "unknown error");
}

// The bytes of the first block that `matches` accepts, or nothing.
template <class Matches>
std::vector<uint8_t> FirstBlock(const heif_image_handle* handle, const char* type,
                                Matches matches) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return {};
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (heif_item_id id : ids) {
    if (!matches(id)) continue;
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // The reported size is checked before the vector is allocated, so a file cannot ask for more
    // than 4 MiB here. A refused, empty, oversized or unreadable block is passed over and the next
    // one tried.
    if (size == 0 || size > kMaxMetadataBlockBytes) continue;
    std::vector<uint8_t> data(size);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) continue;
    return data;
  }
  return {};
}

// An Exif item begins with the big-endian distance from its fifth byte to the TIFF
// header; a distance that leaves no header gives no block.
std::vector<uint8_t> FromTiffHeader(const std::vector<uint8_t>& item) {
  if (item.size() < 4) return {};
  const uint64_t offset = uint64_t{item[0]} << 24 | uint64_t{item[1]} << 16 |
                          uint64_t{item[2]} << 8 | uint64_t{item[3]};
  // A 20-byte item has 16 bytes after the distance field: distance 6 leaves 10 bytes from the
  // header on, distance 16 leaves none.
  if (offset >= item.size() - 4) return {};
  return {item.begin() + 4 + static_cast<std::ptrdiff_t>(offset), item.end()};
}

}  // namespace

base::Result<HeifBlocks> ReadHeifBlocks(std::istream& in, int64_t size) {
  // Declared before the context and so destroyed after it: libheif keeps this pointer and may read
  // through it while the context lives.
  Source source{in, size};
  in.clear();
  in.seekg(0);
  std::unique_ptr<heif_context, ContextDeleter> ctx(heif_context_alloc());
  if (const heif_error e = heif_context_read_from_reader(ctx.get(), &kReader, &source, nullptr);
      e.code != heif_error_Ok) {
    return HeifError("failed to read HEIF file", e);
  }
  heif_image_handle* raw = nullptr;
  if (const heif_error e = heif_context_get_primary_image_handle(ctx.get(), &raw);
      e.code != heif_error_Ok) {
    return HeifError("failed to find the primary HEIF image", e);
  }
  // Declared after the context, so the handle is released first.
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw);

  HeifBlocks blocks;
  blocks.exif = FromTiffHeader(FirstBlock(handle.get(), "Exif", [](heif_item_id) { return true; }));
  // "mime" items can carry other content too, so XMP is told apart by its content type.
  const std::vector<uint8_t> xmp = FirstBlock(handle.get(), "mime", [&](heif_item_id id) {
    const char* type = heif_image_handle_get_metadata_content_type(handle.get(), id);
    return type && std::string_view(type) == "application/rdf+xml";
  });
  blocks.xmp.assign(xmp.begin(), xmp.end());
  return blocks;
}

}  // namespace brendolax::photo
