// The station folder the menu entry starts in (--folder): made on the first start, with the
// example DIDAH.CFG and DIDAH.BCN copied in, so that the station's files always live in one place.
#pragma once

#include <string>

namespace launcher {

// `folder` with a leading "~" taken as the home folder ($HOME), as a shell would.
std::string expandHome(const std::string& folder);

// Makes the folder when it is not there (its parents too) and writes the example files into the
// new folder, then makes it the current directory. Returns false with *why set when it cannot;
// *made tells whether the folder was made now.
bool enterStationFolder(const std::string& folder, bool* made, std::string* why);

}  // namespace launcher
