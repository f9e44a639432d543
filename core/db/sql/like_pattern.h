// Typed text inside a LIKE pattern. The statements that take such text end their LIKE
// with ESCAPE '\', so that "%", "_" and "\" typed by a user match only themselves.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::db {

// The text with "%", "_" and "\" each preceded by "\".
std::string EscapeLike(std::string_view text);

}  // namespace brendolax::db
