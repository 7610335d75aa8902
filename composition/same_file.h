#pragma once
// The files one run of a program reads and writes, which must each be a file of its own: two
// options naming one file would overwrite each other (a recording that ends up a PNG, a firmware
// file replaced by the simulator's dump of the flash) or destroy a file being read, so such a
// command line is refused before anything runs.

#include <string>
#include <vector>

#include "composition/backend.h"

namespace irtouch {

struct NamedFile {
    std::string option;  // as the message names it: "--json", "--simulate=dump"
    std::string path;    // empty: not given
};

// Empty when every file named is a file of its own; otherwise a printable message naming the two
// options and the file. Files are compared by what they are, not by how they are spelled: an
// existing file by its device and inode (a link, a hard link or another path to it counts as the
// same), one that does not exist yet by its absolute path with links in its folders resolved.
std::string SameFileRefusal(const std::vector<NamedFile>& files);

// The files of the backend options: the transcript, and the simulator's own (each controller's
// replayed recording and flash dump). Simulation options that do not parse name none here; they
// are refused with their own message when the backend is made.
std::vector<NamedFile> BackendFiles(const BackendOptions& options);

}  // namespace irtouch
