// GPS coordinates in degrees, minutes and seconds: 48°12'29.52"N16°22'25.68"E.
#pragma once

#include <string>

namespace brendolax::utils {

// One coordinate with its hemisphere letter (N/S for a latitude, E/W for a longitude;
// the first for values of 0 and more).
std::string ToDMS(bool is_latitude, double value);

// The latitude's text directly followed by the longitude's.
std::string FormatLatLong(double latitude, double longitude);

}  // namespace brendolax::utils
