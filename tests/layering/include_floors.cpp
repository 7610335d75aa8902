/*
 * Checks the quoted includes of a source tree against a table of ranked folders, and finds include
 * cycles within a floor. Both checks share one file walk and one floor lookup. The first turns
 * each include line into a pair of floors and records a violation where the rule refuses the pair.
 * The second builds a graph of same-floor includes, then searches it for groups that reach each
 * other. Includes between floors can stay out of that graph, because the permitted ones never lead
 * back to the floor they came from.
 */
#include "tests/layering/include_floors.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <deque>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

namespace irtouch::layering {
namespace {

constexpr int kFixturesRank = -1;  // below everything, but only tests/ and fuzz/ may use it
// Must not exceed the rank the table gives bench/, fuzz/ and tests/, and must stay above the 9 of
// the two app floors, or MayInclude would shut the former out of the towers or open one tower to
// the other.
constexpr int kAboveTheTowersRank = 10;

// The size has to match the entries: a spare element would have an empty prefix, which matches
// every path, so files outside the tree's floors would no longer be refused. Each prefix ends in a
// slash so that it matches whole folder names.
constexpr std::array<Floor, 19> kFloors = {{
    {"platform/", 0, ""},
    {"platform/linux/", 1, ""},
    {"platform/windows/", 1, ""},  // beside linux/: neither backend sees the other
    {"link/", 2, ""},
    {"recording/", 3, ""},
    {"sim/", 4, ""},
    {"sim/uhid/", 5, ""},
    {"composition/", 6, ""},
    {"viewer/acquisition/", 7, "viewer"},
    {"viewer/display/", 8, "viewer"},
    {"viewer/app/", 9, "viewer"},
    {"updater/firmware/", 7, "updater"},
    {"updater/app/", 9, "updater"},
    {"bench/", 10, "bench"},
    {"fuzz/", 10, "fuzz"},
    {"tests/", 10, "tests"},
    // What tests share, which benchmarks may use too: they run the programs as the tests do.
    {"tests/support/", 10, "support"},
    {"fixtures/", kFixturesRank, "fixtures"},
    {"docs/", kFixturesRank, "docs"},  // no code; listed so that nothing there is taken for a floor
}};

// tests/ is absent because CodeFiles walks it separately. A spare empty element here would make
// that walk start at the root itself.
constexpr std::array<std::string_view, 10> kCodeFolders = {
    "platform", "link", "recording", "sim", "composition", "viewer", "updater", "bench", "fuzz",
    "fixtures"};

}  // namespace

// Table order does not matter, since a longer match replaces a shorter one: "tests/support/a.h"
// matches both "tests/" and "tests/support/" and gets the latter. "viewer/a.h" matches nothing, as
// only the viewer's subfolders are floors.
std::optional<Floor> FloorOf(std::string_view path) {
    std::optional<Floor> best;
    for (const Floor& floor : kFloors) {
        if (path.substr(0, floor.prefix.size()) != floor.prefix) continue;
        if (!best || floor.prefix.size() > best->prefix.size()) best = floor;
    }
    return best;
}

bool MayInclude(const Floor& from, const Floor& to) {
    if (from.prefix == to.prefix) return true;
    // Has to come before the rank comparison, which would refuse tests/ and bench/ because they
    // share rank 10 with tests/support/.
    if (to.tower == "support") return from.tower == "tests" || from.tower == "bench";
    if (to.rank == kFixturesRank) return to.tower == "fixtures" && (from.prefix == "tests/" || from.tower == "fuzz");
    if (from.rank == kFixturesRank) return false;
    // Equal ranks are refused too, which keeps platform/linux/ and platform/windows/ apart, and
    // bench/ from fuzz/.
    if (to.rank >= from.rank) return false;
    // Below the towers everything is shared; inside them a floor sees only its own tower; bench/,
    // fuzz/ and tests/ stand above both.
    return to.tower.empty() || to.tower == from.tower || from.rank >= kAboveTheTowersRank;
}

// Matches line by line without parsing C++, so an include inside a block comment or an inactive
// #if branch counts as well. Angle-bracket includes are ignored.
std::vector<Violation> CheckIncludes(const std::string& file, std::string_view text) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    const std::optional<Floor> from = FloorOf(file);
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string include = match[1];
        auto refuse = [&](std::string reason) {
            found.push_back({file, number, include, std::move(reason)});
        };
        // Reported once per quoted include, so a file outside the floors that has none yields no
        // violation.
        if (!from) {
            refuse("the file stands in no floor of the tree");
            continue;
        }
        const std::optional<Floor> to = FloorOf(include);
        if (!to) {
            refuse("not named from the top of the tree");
        } else if (!MayInclude(*from, *to)) {
            // Tests rank first, in the order MayInclude decides: link/ (2) to viewer/app/ (9) is
            // "up a floor or sideways", while viewer/app/ (9) to updater/firmware/ (7) passes both
            // rank tests and is "into the other tower".
            const char* why = to->rank >= from->rank ? "up a floor or sideways"
                              : to->rank < 0           ? "fixtures are for tests/ and fuzz/ alone"
                                                       : "into the other tower";
            refuse(std::string(from->prefix) + " may not include " + std::string(to->prefix) +
                   " (" + why + ")");
        }
    }
    return found;
}

namespace {

// Every .h and .cpp of the folders that hold code, and of tests/, relative to `root`, sorted.
std::vector<std::string> CodeFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (std::string_view folder : kCodeFolders) {
        const fs::path top = fs::path(root) / folder;
        // Missing folders are skipped, so a root with none of them gives an empty list and
        // CheckTree returns no violations.
        if (!fs::is_directory(top)) continue;
        for (auto it = fs::recursive_directory_iterator(top);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path().filename() == "corpus") {
                // Needs the explicit iterator of this loop: the call must reach the iterator
                // itself before its next increment, or the walk would descend into the corpus.
                it.disable_recursion_pending();
                continue;
            }
            const std::string extension = it->path().extension().string();
            if (!it->is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            // Forward slashes on every platform, as the floor prefixes are written with them.
            files.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
    // tests/ is checked too: its folders follow the floors they test, and it must not lean on
    // bench/ or fuzz/.
    const fs::path tests = fs::path(root) / "tests";
    if (fs::is_directory(tests)) {
        for (const auto& entry : fs::recursive_directory_iterator(tests)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the reports the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened reads as empty text, hence as one without includes.
std::string ReadText(const std::string& root, const std::string& file) {
    std::ifstream in(std::filesystem::path(root) / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "viewer/app/command_line.h" -> "viewer/app/command_line".
std::string WithoutExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name, so "a.b/c" is returned whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

std::vector<Violation> CheckTree(const std::string& root) {
    std::vector<Violation> all;
    for (const std::string& file : CodeFiles(root)) {
        std::vector<Violation> found = CheckIncludes(file, ReadText(root, file));
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

IncludeGraph ReadIncludeGraph(const std::string& root) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    IncludeGraph graph;
    for (const std::string& file : CodeFiles(root)) {
        const std::optional<Floor> from = FloorOf(file);
        if (!from) continue;
        const std::string unit = WithoutExtension(file);
        // Creates the node even if no edge follows. A header and its source reach the same set, so
        // their includes are merged.
        std::set<std::string>& edges = graph[unit];
        std::istringstream lines{ReadText(root, file)};
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude)) continue;
            const std::string included = WithoutExtension(match[1]);
            const std::optional<Floor> to = FloorOf(match[1].str());
            if (included == unit || !to || to->prefix != from->prefix) continue;
            edges.insert(included);
        }
    }
    return graph;
}

std::vector<std::vector<std::string>> FindIncludeCycles(const IncludeGraph& graph) {
    // Tarjan's strongly connected components; the graph of one tree is small enough to recurse.
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> groups;
    const auto edgesOf = [&](const std::string& unit) -> const std::set<std::string>& {
        static const std::set<std::string> kNone;
        const auto it = graph.find(unit);
        return it == graph.end() ? kNone : it->second;
    };
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        // The right side is evaluated first, so size() is taken before this unit is inserted and
        // units are numbered 0, 1, 2 in order of discovery.
        index[unit] = low[unit] = static_cast<int>(index.size());
        stack.push_back(unit);
        onStack.insert(unit);
        for (const std::string& next : edgesOf(unit)) {
            if (!index.contains(next)) {
                visit(next);
                low[unit] = std::min(low[unit], low[next]);
            } else if (onStack.contains(next)) {
                // Only units still on the stack count; one already taken off belongs to a finished
                // group that cannot reach this unit.
                low[unit] = std::min(low[unit], index[next]);
            }
        }
        // A lower value means an earlier unit is reachable, so this one stays on the stack for
        // that unit's group to collect.
        if (low[unit] != index[unit]) return;
        std::set<std::string> group;
        for (std::string member; member != unit;) {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            group.insert(member);
        }
        // A group of one is dropped, even if the given graph has an edge from that unit to itself.
        if (group.size() > 1) groups.push_back(std::move(group));
    };
    for (const auto& [unit, edges] : graph)
        if (!index.contains(unit)) visit(unit);

    std::vector<std::vector<std::string>> cycles;
    for (const std::set<std::string>& group : groups) {
        // The shortest way back to the group's first file, breadth first inside the group.
        const std::string& first = *group.begin();
        std::map<std::string, std::string> cameFrom;
        std::deque<std::string> queue{first};
        // The first file is not marked as visited at the start, so it enters cameFrom only when an
        // edge leads back to it. That always happens, because every member of a group reaches
        // every other.
        while (!queue.empty() && !cameFrom.contains(first)) {
            const std::string unit = queue.front();
            queue.pop_front();
            for (const std::string& next : edgesOf(unit)) {
                if (!group.contains(next) || cameFrom.contains(next)) continue;
                cameFrom[next] = unit;
                queue.push_back(next);
            }
        }
        std::vector<std::string> cycle{first};
        // Follows the predecessors backwards: for a -> b -> c -> a it collects a, c, b, and the
        // closing a and the reversal below give a, b, c, a.
        for (std::string unit = cameFrom[first]; unit != first; unit = cameFrom[unit])
            cycle.push_back(unit);
        cycle.push_back(first);
        std::reverse(cycle.begin(), cycle.end());
        cycles.push_back(std::move(cycle));
    }
    std::sort(cycles.begin(), cycles.end());
    return cycles;
}

std::string DescribeCycle(const std::vector<std::string>& cycle) {
    std::string text;
    for (const std::string& unit : cycle) text += (text.empty() ? "" : " -> ") + unit;
    return text;
}

// Gives, for example, link/a.cpp:3: #include "sim/b.h": link/ may not include sim/ (up a floor or
// sideways).
std::string Describe(const Violation& violation) {
    return violation.file + ":" + std::to_string(violation.line) + ": #include \"" +
           violation.include + "\": " + violation.reason;
}

}  // namespace irtouch::layering
