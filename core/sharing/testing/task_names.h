// The names of the maintenance tasks in the order they are listed, as the core's tests and
// the command line's expect them.
#pragma once

#include <string>
#include <vector>

namespace brendolax::sharing::testing {

// Gives the expected task list as one constant, so that the tests which include it compare against
// the same 21 names. A vector compares by position and by exact text: a task that is added, moved
// or renamed, even by the case of one letter ("Purge cache" against "Purge Cache"), makes the
// comparison fail until this list is changed in the same way. Being inline, the variable is a
// single object however many sources include the header, and being const it can't be changed by
// one test under another.
inline const std::vector<std::string> kTaskNames = {"Reset Local Cursor",
                                                    "Run Search Indexer",
                                                    "Clear Search Index",
                                                    "Clear Tombstones",
                                                    "Reset Remote Cursor",
                                                    "Clear media cache",
                                                    "Reset face clusters",
                                                    "Cluster unclustered faces",
                                                    "Delete duplicate media",
                                                    "Boom!",
                                                    "Send Crash Report",
                                                    "Cache square thumbnails",
                                                    "Cache 1920le thumbnails",
                                                    "Purge cache",
                                                    "Clean OCR Labels",
                                                    "Reindex OCR Labels",
                                                    "Clean Classification Labels",
                                                    "Reindex Classification Labels",
                                                    "Remove all Face Data",
                                                    "Repair Time Machine",
                                                    "Count 100"};

}  // namespace brendolax::sharing::testing
