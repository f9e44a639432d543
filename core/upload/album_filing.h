// Which device media are filed into the local album named by their folder:
// media of a folder that says nothing of what they show, and bursts, are not.
#pragma once

#include <string_view>

namespace brendolax::upload {

// False for an empty folder, for an item whose name contains "burst" and for
// the folders of kExcludedAlbumNames, each in any case.
bool IsFiledIntoAlbum(std::string_view item_name, std::string_view folder);

}  // namespace brendolax::upload
