// The column lists of media that read a whole Medium, as string literals to join into
// statement texts: every column, in the order of Medium's fields ("key" quoted, since it
// is a keyword).
#pragma once

#define BX_MEDIUM_COLUMNS                                                                   \
  "id, sha1, ts, remote_id, local_reference, local_size, \"key\", meta_data, type, state, " \
  "updated_at, file_name, sort_order, error_count, version, format, error_message, "        \
  "local_bucket, liked, hidden, dirty, xxh3, from_share, owner_id, local_mtime_ns"

#define BX_MEDIUM_SELECT "SELECT " BX_MEDIUM_COLUMNS

// The same columns of media aliased as m, for statements that join other tables.
#define BX_MEDIUM_M_COLUMNS                                                                    \
  "m.id, m.sha1, m.ts, m.remote_id, m.local_reference, m.local_size, m.\"key\", m.meta_data, " \
  "m.type, m.state, m.updated_at, m.file_name, m.sort_order, m.error_count, m.version, "       \
  "m.format, m.error_message, m.local_bucket, m.liked, m.hidden, m.dirty, m.xxh3, "            \
  "m.from_share, m.owner_id, m.local_mtime_ns"
