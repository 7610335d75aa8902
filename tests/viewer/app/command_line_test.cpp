#include "viewer/app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "viewer/app/same_file_refusal.h"

namespace irtouch {
namespace {

using Args = std::vector<std::string>;

TEST(ViewerCommandLine, OptionsAndRefusals) {
    const auto ok = ParseViewerCommandLine(
        {"--simulate=variant=0", "--trace", "/tmp/x", "--frames", "200"});
    EXPECT_TRUE(ok.error.empty()) << ok.error;
    EXPECT_TRUE(ok.options.backend.simulate);
    EXPECT_EQ(ok.options.backend.simulateOptions, "variant=0");
    EXPECT_EQ(ok.options.backend.tracePath, "/tmp/x");
    EXPECT_EQ(ok.options.frames, 200u);
    EXPECT_EQ(ParseViewerCommandLine({"--frames=7"}).options.frames, 7u);

    // A check streams a default count of frames unless told otherwise.
    const auto check = ParseViewerCommandLine({"--check"});
    EXPECT_TRUE(check.error.empty()) << check.error;
    EXPECT_TRUE(check.options.check);
    EXPECT_EQ(check.options.frames, kDefaultCheckFrames);
    const auto named = ParseViewerCommandLine({"--check", "--frames", "20", "--rule", "abs:40",
                                               "--tolerance", "5%", "--json", "j.json",
                                               "--junit", "j.xml", "--snapshot", "s.png",
                                               "--log", "s.jsonl"});
    EXPECT_TRUE(named.error.empty()) << named.error;
    EXPECT_EQ(named.options.frames, 20u);
    EXPECT_EQ(named.options.checkSettings.rule, (CheckRule{CheckRule::Kind::Abs, 40}));
    EXPECT_EQ(named.options.checkSettings.tolerancePercent, 5u);
    EXPECT_EQ(named.options.jsonPath, "j.json");
    EXPECT_EQ(named.options.junitPath, "j.xml");
    EXPECT_EQ(named.options.logPath, "s.jsonl");

    // --json takes a file when one follows; alone, before another option or with -, it is
    // standard output. The station defaults to the host name; the unit to none.
    const struct {
        Args args;
        const char* json;
        uint64_t frames;
    } jsonSpellings[] = {
        {{"--check", "--json"}, "-", kDefaultCheckFrames},
        {{"--check", "--json", "-"}, "-", kDefaultCheckFrames},
        {{"--check", "--json=", "--frames", "5"}, "-", 5},
        {{"--check", "--json", "--frames", "5"}, "-", 5},
        {{"--json", "r.json", "--check"}, "r.json", kDefaultCheckFrames},
        {{"--check", "--json=-x.json"}, "-x.json", kDefaultCheckFrames},
    };
    for (const auto& c : jsonSpellings) {
        const auto result = ParseViewerCommandLine(c.args);
        EXPECT_EQ(result.error, "") << c.args[1];
        EXPECT_EQ(result.options.jsonPath, c.json) << c.args[1];
        EXPECT_EQ(result.options.frames, c.frames) << c.args[1];
        EXPECT_EQ(result.options.labels.station, HostName());
        EXPECT_FALSE(result.options.labels.unit.has_value());
    }
    const auto labelled =
        ParseViewerCommandLine({"--check", "--station", "line 2", "--unit", "SN-00417"});
    EXPECT_EQ(labelled.error, "");
    EXPECT_EQ(labelled.options.labels.station, "line 2");
    EXPECT_EQ(labelled.options.labels.unit, "SN-00417");

    const std::pair<Args, const char*> refused[] = {
        {{"--frames"}, "Missing value after '--frames'"},
        {{"--frames", "0"}, "--frames needs"},
        {{"--frames", "12x"}, "'12x'"},
        {{"--frames", "-3"}, "'-3'"},
        {{"--frames="}, "--frames needs a whole number of at least 1, not ''"},
        {{"--trace"}, "Missing value after '--trace'"},
        {{"--trace="}, "--trace needs a file name"},
        {{"--colour"}, "Unknown option 'colour'"},
        {{"-colour"}, "Unknown option 'colour'"},
        {{"--help=yes"}, "Unexpected value after '--help'"},
        {{"--frames", "3", "extra.png"}, "unexpected argument 'extra.png'"},
        {{"--", "--frames"}, "unexpected argument '--frames'"},
        {{"--snapshot", "s.png"}, "--snapshot needs --frames N"},
        {{"--screen", "1920"}, "--screen needs WIDTHxHEIGHT"},
        // A second option would silently win over the first; it is refused instead, whichever
        // spelling either of them has.
        {{"--frames", "7", "--frames=8"}, "--frames given more than once"},
        {{"--simulate", "-simulate=seed=2"}, "--simulate given more than once"},
        {{"-h", "--help"}, "--help given more than once"},
        // The value was forgotten: the next option is not taken for it, whatever its spelling.
        {{"--trace", "--simulate", "--frames", "7"},
         "--trace takes a value, and '--simulate' after it is an option: give the value right "
         "after --trace, or write --trace=--simulate for a value of that name"},
        {{"--record", "-frames=7", "x.dircd"}, "--record takes a value, and '-frames=7' after it"},
        {{"--frames", "--help"}, "--frames takes a value, and '--help' after it is an option"},
        {{"--rule", "abs:3"}, "--rule needs --check"},
        {{"--frames", "5", "--json", "j"}, "--json needs --check"},
        {{"--junit", "x"}, "--junit needs --check"},
        {{"--tolerance", "5"}, "--tolerance needs --check"},
        {{"--check", "--replay", "r.dircd"}, "--check streams from a controller; it does not go "
                                             "with --replay"},
        {{"--check", "--rule", "reldiff:30%"}, "--rule needs reldiff:P% (P one of 12, 25, 37, "
                                               "50, 75), absdiff:V or abs:V (V from 0 to 255), "
                                               "not 'reldiff:30%'"},
        {{"--check", "--tolerance", "101"}, "--tolerance needs a whole per cent from 0 to 100"},
        {{"--check", "--tolerance", "-1"}, "'-1'"},
        {{"--check", "--json", "--junit", "-"},
         "--json and --junit cannot both go to standard output"},
        {{"--check", "--junit="}, "--junit needs a file name, or - for standard output"},
        {{"--frames", "5", "--unit", "U1"}, "--unit needs --check"},
        {{"--frames", "5", "--log", "s.jsonl"}, "--log needs --check"},
        {{"--check", "--log", "-"}, "--log needs a file name"},
        {{"--check", "--log="}, "--log needs a file name"},
        {{"--check", "--unit="}, "--unit needs a label of 1 to 256 bytes of printable UTF-8"},
        {{"--check", "--station", "bench\x1b[2J"},
         "--station needs a name of 1 to 256 bytes of printable UTF-8 text, not "
         "'bench\\x1B[2J'"},
    };
    for (const auto& [args, message] : refused) {
        const auto result = ParseViewerCommandLine(args);
        EXPECT_NE(result.error.find(message), std::string::npos)
            << args[0] << ": " << result.error;
    }
}

// One or two dashes, the value after a blank or '=': each spelling reads the same. --simulate
// takes its value only after '='; alone it means the defaults.
TEST(ViewerCommandLine, SpellingsOfTheSameOptions) {
    struct Case {
        Args args;
        bool simulate;
        const char* simulateOptions;
        const char* trace;
        uint64_t frames;
    };
    const Case cases[] = {
        {{"--simulate", "--frames", "7"}, true, "", "", 7},
        {{"-simulate", "-frames=7"}, true, "", "", 7},
        {{"--simulate=", "-frames", "7"}, true, "", "", 7},
        {{"--frames=7", "--simulate=seed=3;vid=1"}, true, "seed=3;vid=1", "", 7},
        // A value that looks like an option is reached with '='; a separate word that names one
        // of the options is refused (below).
        {{"--trace=--simulate", "--frames", "7"}, false, "", "--simulate", 7},
        {{"--trace", "-x", "--frames", "7"}, false, "", "-x", 7},
        {{"--trace=-x", "--frames", "7", "--simulate"}, true, "", "-x", 7},
    };
    for (const Case& c : cases) {
        const auto result = ParseViewerCommandLine(c.args);
        ASSERT_EQ(result.error, "") << c.args[0];
        EXPECT_EQ(result.options.backend.simulate, c.simulate) << c.args[0];
        EXPECT_EQ(result.options.backend.simulateOptions, c.simulateOptions) << c.args[0];
        EXPECT_EQ(result.options.backend.tracePath, c.trace) << c.args[0];
        EXPECT_EQ(result.options.frames, c.frames) << c.args[0];
    }
    EXPECT_TRUE(ParseViewerCommandLine({"-h"}).options.help);
    EXPECT_TRUE(ParseViewerCommandLine({"--help"}).options.help);
    EXPECT_TRUE(ParseViewerCommandLine({"--version"}).options.version);
}

// Arguments are bytes: a file name that is not UTF-8 is used as given, and a message that quotes
// an argument shows escapes where the raw bytes would act on the terminal.
TEST(ViewerCommandLine, BytesOfArgumentsAreKeptAndShownPrintably) {
    const std::string name = "/tmp/caf\xE9\xFF.trace";
    EXPECT_EQ(ParseViewerCommandLine({"--trace", name}).options.backend.tracePath, name);
    EXPECT_EQ(ParseViewerCommandLine({"--frames=1", "--snapshot", name}).options.snapshotPath,
              name);

    const std::pair<Args, std::string> refused[] = {
        {{"--frames", "\x1B[2J"}, "--frames needs a whole number of at least 1, not '\\x1B[2J'"},
        {{"--screen", "4\xC3\x97" "3"}, "not '4\xC3\x97" "3'"},  // valid UTF-8 is kept
        {{"--\xFF\x1B"}, "Unknown option '\\xFF\\x1B'"},
        {{"\x9B" "31m"}, "unexpected argument '\\x9B31m'"},
    };
    for (const auto& [args, message] : refused) {
        const auto result = ParseViewerCommandLine(args);
        EXPECT_NE(result.error.find(message), std::string::npos) << result.error;
    }
}

// One file named for two of the files a run reads or writes is refused, however it is spelled:
// the same path, a symbolic link, a hard link, a detour through another folder; a file that does
// not exist yet counts too, as the run would create it.
TEST(ViewerCommandLine, OneFileForTwoPurposesIsRefused) {
    const test::TempFolder folder;
    const std::string a = folder.File("a");
    std::ofstream(a) << "x";
    std::error_code noSymlinks;
    std::filesystem::create_symlink(a, folder.File("link"), noSymlinks);
    // A system that makes no symbolic links (wine) still gives the file a second name.
    if (noSymlinks) std::filesystem::create_hard_link(a, folder.File("link"));
    std::filesystem::create_hard_link(a, folder.File("hard"));
    std::filesystem::create_directory(folder.File("sub"));
    struct Case {
        Args args;
        const char* refusal;  // empty: accepted
    };
    const std::string fresh = folder.File("fresh.dircd");
    const Case cases[] = {
        {{"--frames", "5", "--record", fresh, "--snapshot", fresh},
         "--record and --snapshot name the same file"},
        {{"--frames", "5", "--record", a, "--trace", folder.File("link")},
         "--record and --trace name the same file"},
        {{"--frames", "5", "--snapshot", a, "--trace", folder.File("hard")},
         "--snapshot and --trace name the same file"},
        {{"--replay", a, "--snapshot", folder.File("sub/../a")},
         "--replay and --snapshot name the same file"},
        {{"--frames", "5", "--record", fresh, "--trace", folder.File("sub/../fresh.dircd")},
         "--record and --trace name the same file"},
        {{"--frames", "5", "--check", "--json", a, "--junit", folder.File("link")},
         "--json and --junit name the same file"},
        {{"--frames", "5", "--check", "--snapshot", fresh, "--junit", fresh},
         "--snapshot and --junit name the same file"},
        // A report written over the station log would empty it.
        {{"--frames", "5", "--check", "--junit", a, "--log", folder.File("hard")},
         "--junit and --log name the same file"},
        // The simulator's files count: a report over the recording it replays would empty it
        // while it is read, a recording over its dump would be overwritten at the stop command.
        {{"--simulate=signal=replay:" + a, "--frames", "5", "--check", "--json", a},
         "--json and --simulate=signal=replay name the same file"},
        {{"--simulate=latency_us=0;dump=" + fresh, "--frames", "5", "--record", fresh},
         "--record and --simulate=dump name the same file"},
        {{"--frames", "5", "--record", folder.File("x.dircd"), "--snapshot", folder.File("x.png"),
          "--trace", folder.File("x.trace")},
         ""},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseViewerCommandLine(c.args);
        ASSERT_EQ(parsed.error, "") << c.args[0] << " " << c.args[2];
        const std::string refusal = SameFileRefusal(parsed.options);
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "nothing is written by the check";
}

}  // namespace
}  // namespace irtouch
