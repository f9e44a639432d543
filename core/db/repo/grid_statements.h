// The texts of the timeline grid's statements, around a grid source (GridSource): each
// binds the source's values first, then its own, as its comment lists them.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::db {

// The columns each statement needs of its source.
inline constexpr std::string_view kGridStructureColumns = "m.id, m.ts, m.sort_order";
inline constexpr std::string_view kGridAllColumns = "m.*";
inline constexpr std::string_view kGridMediaPageColumns =
    "m.id, m.ts, m.type, m.state, m.liked, m.hidden, m.meta_data, m.owner_id, m.sort_order, "
    "m.local_size";
inline constexpr std::string_view kGridCandidateColumns = "m.id, m.local_reference, m.ts, m.type";
inline constexpr std::string_view kGridIdColumns = "m.id, m.sort_order";

// The sections of the source's media in one blob (bx_grid_sections), NULL without media;
// `grouping` is the SQL of the aggregate's grouping argument. Binds nothing.
std::string GridStructureStatement(std::string_view source, std::string_view grouping);

// Over the head numbered with the leading columns id, ts, type, state, liked, hidden,
// meta_data: headers and media with first <= visual index < end; binds first, end.
std::string GridEntriesPageStatement(std::string_view head);
// Over the head numbered with the leading column id: ids of the media with first <=
// visual index < end; binds first, end.
std::string GridVisualRangeIdsStatement(std::string_view head);
// The same head: the visual index of one medium; binds its id.
std::string GridVisualIndexStatement(std::string_view head);

// Media-page columns of the media that meet `condition` ("" for all), in `order`; binds
// limit, offset.
std::string GridMediaPageStatement(std::string_view source, std::string_view condition,
                                   std::string_view order);
// The number of dated media (kGridDated); binds nothing.
std::string GridDatedCountStatement(std::string_view source);
// Media-page columns with from <= sort key < to, newest first; binds from, to, limit,
// offset.
std::string GridSortRangePageStatement(std::string_view source);
// Ids with from <= sort key < to, newest first; binds from, to.
std::string GridSortRangeIdsStatement(std::string_view source);
// The plain collection's sort-key pages, walking the sort key index: bind from, to, the
// collection id, then (the page) limit and offset.
std::string_view PlainCollectionSortRangePage();
std::string_view PlainCollectionSortRangeIds();
// The timeline's hours (timeline_hours), newest first: hour, media, newest; binds
// nothing.
std::string_view TimelineHoursStatement();
// The ts and sort key of the timeline's media counted under one hour: binds the hour,
// then the lowest sort key of it and the lowest of the next.
const std::string& TimelineHourMediaStatement();
// Photos and live photos in random order: id, local_reference, ts; binds n.
std::string GridRandomCandidatesStatement(std::string_view source);

}  // namespace brendolax::db
