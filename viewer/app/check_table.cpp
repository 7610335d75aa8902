/*
 * Formats a check result as plain text: a line with the settings, a table when channels failed,
 * and a closing verdict. The verdict line is a function of its own, so it can also be shown
 * without the table.
 */
#include <cstdio>

#include "viewer/app/check_report.h"

namespace irtouch {

const char* GroupName(ChannelGroup group) { return group == ChannelGroup::A ? "A" : "B"; }

std::string CheckTable(const CheckResult& result) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line,
                  "Check of %llu frames: rule %s, floor %u, tolerance %u%% of the frames\n",
                  static_cast<unsigned long long>(result.frames), result.rule.c_str(),
                  result.floor, result.tolerancePercent);
    text += line;
    if (!result.failed.empty()) {
        text += "group  position  index  failures  reference  lowest\n";
        for (const ChannelFinding& f : result.failed) {
            // The column widths equal the lengths of the header's words, such as 8 for "position",
            // so the numbers end under them.
            std::snprintf(line, sizeof line, "%-5s  %8u  %5u  %8llu  %9u  %6u%s\n",
                          GroupName(f.group), f.position, f.index,
                          static_cast<unsigned long long>(f.failures), f.reference, f.lowest,
                          f.underFloor ? "  at or below the floor from the first frame" : "");
            text += line;
        }
    }
    return text + CheckVerdictLine(result) + "\n";
}

std::string CheckVerdictLine(const CheckResult& result) {
    char line[96];
    if (result.Passed()) {
        std::snprintf(line, sizeof line, "PASS: all %u channels pass", result.Channels());
    } else if (result.frames == 0) {
        // Tested before the count of failing channels, since a run without frames would otherwise
        // read "0 of N channels fail".
        std::snprintf(line, sizeof line, "FAIL: no frame was judged");
    } else {
        std::snprintf(line, sizeof line, "FAIL: %zu of %u channels fail", result.failed.size(),
                      result.Channels());
    }
    return line;
}

}  // namespace irtouch
