// The entries of an album folder: their order, their messages and how refs and paths
// compare. Pure functions over copies; the view model calls them without its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/viewmodels/screens/album_delegate.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// Sorts in place, without a stable order for entries equal under everything below.
// Creation date, updated and count put larger keys first; every sort, name included,
// breaks ties by the display names lowered by the Unicode case rules, compared byte by
// byte, smaller first; `invert` reverses the whole order. A sort outside the four sorts
// by name. Each entry's lowered name is computed once.
void SortAlbumItemData(std::vector<AlbumItemData>& entries, ::AlbumSort sort, bool invert);

// The entry's tile: its ref, its actions and its payload, texts made valid UTF-8. Covers
// are blurred where the entry says they are hidden, only while `blur_hidden`.
AlbumItem ToAlbumItem(const AlbumItemData& entry, bool blur_hidden);

// Folders are equal by their paths (segment by segment, byte by byte), collections by
// id; refs of other kinds are never equal, not even to themselves. Two absent refs are
// equal.
bool AlbumItemRefsEqual(const AlbumItemRef* a, const AlbumItemRef* b);

// The first item whose ref equals `ref`; null for an absent ref or none.
const AlbumItem* AlbumItemByRef(const std::vector<AlbumItem>& items, const AlbumItemRef* ref);

bool AlbumItemsContainCoverId(const std::vector<AlbumItem>& items, int64_t media_id);

// The sort itself, or name for a value outside the four sorts.
::AlbumSort KnownAlbumSort(::AlbumSort sort);

// Whether `path` is `prefix` or lies below it.
bool AlbumPathStartsWith(const AlbumFolderPath& path, const AlbumFolderPath& prefix);

AlbumFolderPath AlbumPathSegments(const AlbumPath& path);
// The folder of a collection-overview route: the parameter split at every "|||"; the
// empty parameter is the top level.
AlbumFolderPath AlbumPathFromRouteParam(std::string_view param);
void SetAlbumPath(AlbumPath& out, const AlbumFolderPath& path);

}  // namespace brendolax::screens
