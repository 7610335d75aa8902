#pragma once
// Which folder may include which. The tree is built in floors, each using only those below it:
//
//   platform/ -> platform/linux/ -> link/ -> recording/ -> sim/ -> sim/uhid/ -> composition/
//     -> viewer/acquisition/ -> viewer/display/ -> viewer/app/      (the viewer's tower)
//     -> updater/firmware/ -> updater/app/                          (the updater's tower)
//     -> bench/, fuzz/ -> tests/
//
// The two towers stand side by side and never include each other, nor do bench/ and fuzz/.
// fixtures/ holds test data for tests/ and fuzz/ and includes nothing. Every include of the tree
// is named from its top ("link/hid_channel.h"), so that a reader sees at once which floor it
// reaches into.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace irtouch::layering {

struct Floor {
    std::string_view prefix;  // "viewer/app/"
    int rank;                 // higher stands above
    std::string_view tower;   // "viewer", "updater", or empty for a floor every tower stands on
};

// The floor a path of the tree (relative to its top) belongs to: the one of the longest prefix.
std::optional<Floor> FloorOf(std::string_view path);

// Whether a file on floor `from` may include a file on floor `to`.
bool MayInclude(const Floor& from, const Floor& to);

struct Violation {
    std::string file;  // relative to the top of the tree
    int line = 0;
    std::string include;
    std::string reason;
};

// The `#include "..."` lines of one file's text that break the rules. `file` is its path relative
// to the top of the tree.
std::vector<Violation> CheckIncludes(const std::string& file, std::string_view text);

// Every .h and .cpp under the folders of `root` that hold code (fuzz corpora left out).
std::vector<Violation> CheckTree(const std::string& root);

std::string Describe(const Violation& violation);

// A file of the cycle check is a header and its source together ("viewer/app/command_line"), so
// that two sources that include each other's headers are caught as well as two headers.
// `includes` maps each file to the files of its own floor that it includes.
using IncludeGraph = std::map<std::string, std::set<std::string>>;

// The includes between files of one floor, read from every .h and .cpp of the tree's code and
// tests (as CheckTree reads them); a source including its own header is no edge.
IncludeGraph ReadIncludeGraph(const std::string& root);

// One cycle for every group of files that reach each other through includes: the shortest one
// through the group's first file (by name), which it starts and ends with. In order of that file.
std::vector<std::vector<std::string>> FindIncludeCycles(const IncludeGraph& graph);

// "a -> b -> a".
std::string DescribeCycle(const std::vector<std::string>& cycle);

}  // namespace irtouch::layering
