// Files built into the program, so that the installed program needs nothing else of this source
// tree: the demonstration's script and the example station files.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

// The demonstration script (scripts/demo.script).
std::string_view demoScript();
// The example files a new station folder gets, by name (examples/DIDAH.CFG, examples/DIDAH.BCN).
const std::vector<std::pair<std::string_view, std::string_view>>& exampleFiles();

}  // namespace launcher
