/*
 * Feeds argument lists to the updater's parser and checks the options that come out or the error
 * text, then checks the progress display and one entry of the usage text. A parse gives back both
 * options and an error, and an empty error means that the arguments were accepted. The progress
 * tests supply the elapsed time or the clock themselves, so the rates and lines they expect do not
 * depend on how fast the test runs.
 */
#include "updater/app/command_line.h"

#include <gtest/gtest.h>

#include "updater/app/progress_line.h"
#include "tests/support/memory_file.h"

namespace irtouch {
namespace {

TEST(UpdaterCommandLine, ActionsAndTheirOptions) {
    // The first argument holds two equals signs, and only the first ends the option's name: the
    // value kept is "mode=download". The value of --download and that of --wait show the two
    // forms, after a space and after an equals sign.
    const auto ok = ParseUpdaterCommandLine(
        {"--simulate=mode=download", "--download", "a.rom", "--options", "--wait=30", "--verbose"});
    ASSERT_TRUE(ok.error.empty()) << ok.error;
    EXPECT_EQ(ok.options.command.action, UpdaterAction::Download);
    EXPECT_EQ(ok.options.command.file, "a.rom");
    EXPECT_TRUE(ok.options.command.options);
    EXPECT_EQ(ok.options.command.wait, std::chrono::seconds(30));
    EXPECT_TRUE(ok.options.command.verbose);
    EXPECT_EQ(ok.options.backend.simulateOptions, "mode=download");
    // No arguments at all is no error: the action stays None, as it does below for --simulate with
    // --file, where the file goes to windowFile and not to the command.
    EXPECT_EQ(ParseUpdaterCommandLine({}).options.command.action, UpdaterAction::None);
    EXPECT_EQ(ParseUpdaterCommandLine({"--status"}).options.command.action, UpdaterAction::Status);
    const auto window = ParseUpdaterCommandLine({"--simulate", "--file", "a.rom"});
    ASSERT_TRUE(window.error.empty()) << window.error;
    EXPECT_EQ(window.options.command.action, UpdaterAction::None);
    EXPECT_EQ(window.options.windowFile, "a.rom");
    // The station log goes with every action that serves a unit, on one controller or all, and
    // names the station and the unit there.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--download", "a.rom", "--log", "s.jsonl", "--unit", "U1"},
          {"--all", "--default", "--log=s.jsonl", "--station", "bench"},
          {"--watch", "--download", "a.rom", "--log", "s.jsonl", "--device", "1-2"}}) {
        const auto logged = ParseUpdaterCommandLine(args);
        ASSERT_TRUE(logged.error.empty()) << logged.error;
        EXPECT_EQ(logged.options.command.logPath, "s.jsonl");
    }

    // Each row pairs arguments with a fragment of the error they must give, enough to tell that
    // refusal from the others. For --wait, 0 and 3601 are the values just outside the range, and
    // "1x" shows that a number with something after it is not cut down to 1.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--download", "a.rom", "--erase", "b.rom"}, "cannot be given together"},
        {{"--status", "--options"}, "--options goes with"},
        {{"--default", "--wait", "5"}, "--wait goes with"},
        {{"--connect", "--wait", "0"}, "--wait needs a whole number"},
        {{"--connect", "--wait", "3601"}, "--wait needs a whole number"},
        {{"--connect", "--wait", "1x"}, "'1x'"},
        {{"--info"}, "Missing value"},
        {{"--info", ""}, "--info needs a firmware file"},
        {{"--status", "--status"}, "more than once"},
        {{"--flash"}, "Unknown option"},
        {{"--status", "--file", "a.rom"}, "--file goes with the window"},
        {{"--file", ""}, "--file needs a firmware file"},
        {{"--verbose"}, "--verbose goes with an action, not with the window"},
        {{"--list", "--log", "s.jsonl"}, "--log goes with --connect, --download, --erase or "
                                         "--default"},
        {{"--status", "--log", "s.jsonl"}, "--log goes with"},
        {{"--log", "s.jsonl"}, "--log goes with"},
        {{"--default", "--log", "-"}, "--log needs a file name"},
        {{"--default", "--log="}, "--log needs a file name"},
        {{"--default", "--unit", "U1"}, "--station and --unit name the report of --list or "
                                        "--all, or the lines of --log"},
        {{"--watch", "--status"}, "--watch goes with --connect, --download, --erase or --default"},
        {{"--watch"}, "--watch goes with"},
        {{"--watch", "--all", "--default"}, "--watch and --all cannot be given together"},
        {{"--watch", "--default", "--json", "r.json"}, "--watch keeps a line for each unit in the "
                                                      "station log"},
        {{"--watch", "--default", "--trace", "t.txt"}, "it does not go with --watch"},
        {{"--watch", "--default", "--log", "s.jsonl", "--unit", "U1"},
         "--unit names one unit, and --watch serves one after another"},
        {{"--download", "--options", "a.rom"},
         "--download takes a value, and '--options' after it is an option: give the value right "
         "after --download, or write --download=--options for a value of that name"},
    };
    for (const auto& [args, message] : refused) {
        const auto result = ParseUpdaterCommandLine(args);
        // An accepted row fails here too, because its error is empty and holds no fragment.
        EXPECT_NE(result.error.find(message), std::string::npos) << result.error;
    }
}

TEST(FormatProgress, BarPercentPacketsRateAndTimeLeft) {
    using std::chrono::milliseconds;
    // With no time passed there is nothing to divide by, so neither a rate nor a time left is
    // shown.
    EXPECT_EQ(FormatProgress(0, 266, 0, milliseconds(0)),
              "[                        ]   0%  0/266 packets");
    // Half of the packets fill 12 of the 24 cells. 133 packets of 55 bytes are 7315 bytes, which
    // in 2 s make 3657.5 bytes a second, shown as 3.7 kB/s; the other 133 need the same 2 s again.
    EXPECT_EQ(FormatProgress(133, 266, 133 * 55, milliseconds(2000)),
              "[############            ]  50%  133/266 packets  3.7 kB/s  2 s left");
    EXPECT_EQ(FormatProgress(266, 266, 266 * 55, milliseconds(4000)),
              "[########################] 100%  266/266 packets  3.7 kB/s  0 s left");
}

TEST(ProgressLine, ALogGetsALineAtEveryTenthOnly) {
    test::MemoryFile memory;
    std::FILE* out = memory.file;
    auto now = std::chrono::steady_clock::time_point{};
    // The clock is a lambda over `now`, which the loop moves on by 10 ms a packet, so the 100
    // packets take one second of pretended time and no real waiting.
    ProgressLine line(out, false, [&] { return now; });
    line.SetProgressRange(100);
    for (uint16_t p = 1; p <= 100; ++p) {
        now += std::chrono::milliseconds(10);
        line.SetProgressPosition(p);
    }
    // Ends the display before the text is taken, because Take closes the stream that `line` prints
    // to.
    line.SetProgressVisible(false);
    const std::string text = memory.Take();
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 11) << text;  // the first packet, then each tenth up to 100 %
    EXPECT_NE(text.find("100%  100/100 packets"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Each action's line in the usage text says what the command waits for, in whole sentences: the
// entry for --connect once stopped short ("wait for it to come back so").
TEST(UpdaterCommandLine, UsageSaysWhatConnectWaitsFor) {
    const std::string usage = UpdaterUsage();
    // Matches the entry with its line break and indentation, up to the end of its last line, so a
    // sentence cut short fails.
    EXPECT_NE(usage.find("--connect             switch the controller in normal mode to download "
                         "mode and\n                        wait for it to come back in download "
                         "mode\n"),
              std::string::npos)
        << usage;
}

}  // namespace
}  // namespace irtouch
