// The floors of the tree, read off every #include "..." of its code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/layering/include_floors.h"
#include "tests/support/temp_folder.h"

namespace irtouch::layering {
namespace {

// Runs the floor rules over the real source tree, whose top comes from the environment. A missing
// or wrong root has to fail the test, because a walk that finds nothing to read would otherwise
// look the same as a tree that keeps the rules.
TEST(Layering, NoIncludeRunsUpAFloorOrSideways) {
    const char* root = std::getenv("IRTOUCH_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "IRTOUCH_SOURCE_DIR names the top of the tree; ctest sets it";
    // The link/ folder serves as the sign that root really is the top of the tree. The null check
    // has to come first, since building a std::string from a null pointer is undefined.
    ASSERT_TRUE(std::filesystem::is_directory(std::string(root) + "/link")) << root;
    const std::vector<Violation> found = CheckTree(root);
    // Each violation is added as a failure that does not stop the test, so one run lists them all.
    // The ASSERT lines above do stop it, as nothing after them makes sense without a root.
    for (const Violation& violation : found) ADD_FAILURE() << Describe(violation);
    EXPECT_TRUE(found.empty()) << found.size() << " includes break the floors";
}

TEST(Layering, NoTwoFilesOfAFloorIncludeEachOther) {
    const char* root = std::getenv("IRTOUCH_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "IRTOUCH_SOURCE_DIR names the top of the tree; ctest sets it";
    // Each cycle is a list of names that DescribeCycle turns into one line. With no cycles the
    // loop body never runs and the test passes.
    for (const std::vector<std::string>& cycle : FindIncludeCycles(ReadIncludeGraph(root)))
        ADD_FAILURE() << "include cycle: " << DescribeCycle(cycle);
}

// One include to judge: the file it stands in, the path between the quotes, and whether the floors
// permit it. Nothing is read from disk for these cases, so the paths only have to fall into the
// right folders.
struct IncludeCase {
    const char* file;
    const char* include;
    bool allowed;
};

// Several pairs appear in both directions to pin down which side is the lower one: sim/uhid/ may
// include sim/, but sim/ may not include sim/uhid/. A subfolder can thus be a floor of its own.
// The bare "pty_device.h" is refused although a file in tests/platform/linux/ asks for it.
const IncludeCase kCases[] = {
    {"platform/linux/hidraw_platform.cpp", "platform/hid_platform.h", true},
    {"platform/hid_platform.h", "platform/linux/hidraw_platform.h", false},
    {"platform/windows/windows_hid_platform.cpp", "platform/linux/hidraw_path.h", false},
    {"platform/linux/hidraw_platform.cpp", "platform/windows/win32_hid_api.h", false},
    {"link/hid_channel.h", "platform/byte_order.h", true},
    {"link/hid_channel.h", "viewer/acquisition/viewer_commands.h", false},
    {"sim/sim_signal.cpp", "recording/recording_reader.h", true},
    {"sim/sim_signal.cpp", "viewer/recording/recording_reader.h", false},
    {"recording/recording_reader.h", "sim/sim_options.h", false},
    {"sim/sim_bus.cpp", "composition/backend.h", false},
    {"sim/uhid/uhid_device.h", "sim/sim_controller.h", true},
    {"sim/sim_controller.h", "sim/uhid/uhid_device.h", false},
    {"composition/backend.cpp", "platform/linux/hidraw_platform.h", true},
    {"viewer/display/frame_presenter.h", "viewer/acquisition/device_info.h", true},
    {"viewer/acquisition/device_info.h", "viewer/display/display_settings.h", false},
    {"viewer/display/frame_presenter.h", "viewer/app/signal_view.h", false},
    {"viewer/app/main.cpp", "composition/backend.h", true},
    {"viewer/app/main.cpp", "updater/firmware/firmware_file.h", false},
    {"updater/app/main.cpp", "viewer/display/display_settings.h", false},
    {"updater/app/updater_cli.cpp", "updater/firmware/download.h", true},
    {"updater/firmware/download.cpp", "updater/app/updater_cli.h", false},
    {"bench/render_bench.cpp", "viewer/display/signal_grid_renderer.h", true},
    {"bench/render_bench.cpp", "fuzz/support/byte_reader.h", false},
    {"fuzz/seeds/write_seeds.cpp", "tests/support/fake_hid_platform.h", false},
    {"bench/follow_latency.cpp", "tests/support/child_program.h", true},
    {"bench/follow_latency.cpp", "tests/recording/recording_support.h", false},
    {"tests/support/child_program.h", "platform/byte_order.h", true},
    {"viewer/app/main.cpp", "tests/support/child_program.h", false},
    {"fuzz/seeds/write_seeds.cpp", "fixtures/report_descriptors.h", true},
    {"viewer/app/main.cpp", "fixtures/report_descriptors.h", false},
    {"fixtures/report_descriptors.h", "platform/byte_order.h", false},
    {"tests/link/hid_channel_test.cpp", "updater/firmware/download.h", true},
    {"tests/link/hid_channel_test.cpp", "fixtures/report_descriptors.h", true},
    {"tests/link/hid_channel_test.cpp", "fuzz/support/reply_platform.h", false},
    {"tests/platform/linux/pty_device.cpp", "pty_device.h", false},
    {"scripts/tool.cpp", "link/hid_channel.h", false},
};

TEST(Layering, EachRuleOfTheFloors) {
    for (const IncludeCase& c : kCases) {
        // The directive stands on the second line, with blanks before and after the #, so each
        // refused row also proves that this spelling is recognised. An allowed row could not prove
        // it, because a directive that was overlooked gives an empty result too.
        const std::string text = std::string("#include <vector>\n  #  include \"") + c.include + "\"\n";
        const std::vector<Violation> found = CheckIncludes(c.file, text);
        EXPECT_EQ(found.empty(), c.allowed) << c.file << " includes " << c.include;
        // The EXPECT above does not stop the test, so found[0] needs this guard: an allowed row
        // has no element there.
        if (!found.empty()) {
            EXPECT_EQ(found[0].line, 2);
            EXPECT_EQ(found[0].include, c.include);
        }
    }
}

// A planted upward include is found in a tree on disk and named with its file and line; the
// fuzz corpora, which are data, are not read.
TEST(Layering, APlantedIncludeIsNamedWithItsFileAndLine) {
    const test::TempFolder root;
    namespace fs = std::filesystem;
    // Parent folders are made first, since an ofstream does not create them and would fail without
    // a word. The stream is a temporary that closes at the end of its statement, so the file is
    // complete before the tree is read.
    auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(root.File(path)).parent_path());
        std::ofstream(root.File(path)) << text;
    };
    // An include down to platform/ is allowed, so this file must add nothing to the result.
    write("link/hid_channel.h", "#pragma once\n#include \"platform/hid_platform.h\"\n");
    write("link/report_frame.cpp", "#include \"link/report_frame.h\"\n\n#include \"viewer/app/orvanta_dlg.h\"\n");
    write("viewer/app/main.cpp", "#include \"updater/app/updater_cli.h\"\n");
    // The seed has a .h name, so its extension alone would not keep it out of the check.
    write("fuzz/corpus/report_descriptor/seed.h", "#include \"viewer/app/orvanta_dlg.h\"\n");

    const std::vector<Violation> found = CheckTree(root.Path());
    // This has to be an ASSERT because both elements are indexed below. Their order is part of the
    // expectation: link/ comes before viewer/.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(Describe(found[0]),
              "link/report_frame.cpp:3: #include \"viewer/app/orvanta_dlg.h\": link/ may not "
              "include viewer/app/ (up a floor or sideways)");
    EXPECT_EQ(Describe(found[1]),
              "viewer/app/main.cpp:1: #include \"updater/app/updater_cli.h\": viewer/app/ may not "
              "include updater/app/ (up a floor or sideways)");
}

// Planted cycles inside one floor are named file by file, headers and sources alike; a source
// that includes its own header, and includes between floors, make none.
TEST(Layering, APlantedCycleIsNamedWithItsFiles) {
    const test::TempFolder root;
    namespace fs = std::filesystem;
    auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(root.File(path)).parent_path());
        std::ofstream(root.File(path)) << text;
    };
    // The first cycle takes three steps: link/a reaches link/b through a.h, link/b reaches link/c
    // only through b.cpp, and link/c returns to link/a through c.h. It shows up only if a header
    // and its source count as one name without the extension.
    write("link/a.h", "#include \"link/b.h\"\n");
    write("link/a.cpp", "#include \"link/a.h\"\n");
    write("link/b.h", "#include \"platform/p.h\"\n");
    write("link/b.cpp", "#include \"link/b.h\"\n#include \"link/c.h\"\n");
    write("link/c.h", "#pragma once\n  #  include \"link/a.h\"\n");
    write("link/d.cpp", "#include \"link/a.h\"\n");  // reaches the cycle, is not in it
    write("platform/p.h", "#include <vector>\n");
    // The second cycle runs through the two sources alone. Both headers are empty, so neither
    // includes the other and only the joined names fleet and updater_cli form the loop.
    write("updater/app/fleet.cpp", "#include \"updater/app/updater_cli.h\"\n");
    write("updater/app/updater_cli.cpp", "#include \"updater/app/fleet.h\"\n");
    write("updater/app/fleet.h", "");
    write("updater/app/updater_cli.h", "");

    std::vector<std::string> found;
    for (const std::vector<std::string>& cycle : FindIncludeCycles(ReadIncludeGraph(root.Path())))
        found.push_back(DescribeCycle(cycle));
    // Each cycle is expected to start at its alphabetically first name and to repeat that name at
    // the end, and the cycles themselves come in the same order. A change in how they are walked
    // must keep this, or the comparison fails.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "link/a -> link/b -> link/c -> link/a",
                         "updater/app/fleet -> updater/app/updater_cli -> updater/app/fleet",
                     }));
}

}  // namespace
}  // namespace irtouch::layering
