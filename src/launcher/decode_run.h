// --decode=FILE: a recording decoded in one command. The program runs as for any scripted run,
// on a script and a DIDAH.CFG of its own in a folder of its own, so nothing of the current folder
// is read or written; the received text goes to standard output.
#pragma once

#include <string>

namespace decode {

// The title, input mode 1, and the speed synchronisation; then the run lasts until a recording of
// `seconds` has been played and its last character decoded.
std::string script(double seconds);

// A folder of its own with the DIDAH.CFG of a decoding run (5 ms tick, no sidetone), made the
// current folder while the object lives; removed with what the run left in it.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool ok() const { return !path_.empty(); }

private:
    std::string path_, previous_;
};

}  // namespace decode
