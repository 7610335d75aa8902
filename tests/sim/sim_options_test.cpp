/*
 * Checks how the text given to --simulate becomes a list of controller settings. ParseSimOptions
 * returns either the options or an error text, so accepted strings are compared with a complete
 * ControllerOptions and refused ones by how their message begins. Two tables carry most of the key
 * and value rules; the separate tests cover what spans several controllers, such as ports and
 * times, and the replay signal, whose file is not opened here. Expected values start from a
 * default-constructed ControllerOptions, which is why one test pins the defaults as literals.
 */
#include "sim/sim_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace irtouch::sim {
namespace {

using ::testing::StartsWith;

// Reduces a result to its one controller for tests that describe just one. GoogleTest's fatal
// ASSERT macros need a function returning void, so failures are recorded with EXPECT_TRUE and
// ADD_FAILURE and a default controller is returned; the caller carries on, and its later
// comparisons may then fail as well.
ControllerOptions Only(const SimOptionsResult& result) {
    EXPECT_TRUE(result.options.has_value()) << result.error;
    // The test for missing options must come first, because the size is read through the optional.
    if (!result.options || result.options->controllers.size() != 1) {
        ADD_FAILURE() << "expected one controller";
        return {};
    }
    return result.options->controllers.front();
}

// The other tests build what they expect from ControllerOptions itself, so a changed default would
// move both sides together and pass there. The literals here make such a change show.
TEST(ParseSimOptions, EmptyTextIsOneControllerWithTheDocumentedDefaults) {
    const ControllerOptions options = Only(ParseSimOptions(""));
    EXPECT_EQ(options.vendorId, 0x1AAD);
    EXPECT_EQ(options.productId, 0x000F);
    EXPECT_EQ(options.variant, 0x0100);
    EXPECT_EQ(options.channelsA, 400);
    EXPECT_EQ(options.channelsB, 240);
    EXPECT_EQ(options.signal.kind, SignalKind::Touch);
    EXPECT_EQ(options.latencyUs, 1000u);
    EXPECT_EQ(options.reportLength, 64);
    EXPECT_EQ(options.layout, (DownloadLayout{0x0288, 1024, 0x08004000, 0x18000}));
    EXPECT_EQ(options.downloadVendorId, 0xDF51);
    EXPECT_EQ(options.mode, ControllerMode::Normal);
    EXPECT_EQ(options.replugMs, 700u);
    EXPECT_EQ(options.dumpPath, "");
    EXPECT_EQ(options.seed, 1u);
    EXPECT_TRUE(options.faults.empty());
}

// One accepted text and the edits it should cause. Listing just the edits keeps a row short, while
// the comparison still covers the whole structure, so a key that also disturbed some other field
// would fail.
struct GoodCase {
    const char* text;
    std::function<void(ControllerOptions&)> expect;  // applied to the defaults
};

// Counts in channels= are split at an x that does not belong to a 0x prefix: 0x190x0xF0 is 0x190
// and 0xF0, so 400 and 240, and 0x0x1 is 0 and 1. Either count may be zero as long as the sum is
// not. Several rows sit exactly on a limit, such as latency_us=10000000, and the refusals further
// down take the value one past it.
TEST(ParseSimOptions, EachKeyInDecimalAndHex) {
    // A damage entry holds the channel, the percentage of its level that is left and the first
    // frame it applies to. A dead channel has 0 percent, and without an @ the first frame is 1. In
    // dead=5@30+0x10 the @30 belongs to channel 5 alone, which gives {5, 0, 30} and {16, 0, 1}. A
    // layout of 0x0200 stands alone and leaves the other three numbers zero, whereas 0x0288 takes
    // all four.
    const GoodCase cases[] = {
        {"vid=0x1234", [](auto& o) { o.vendorId = 0x1234; }},
        {"vid=65535", [](auto& o) { o.vendorId = 0xFFFF; }},
        {"pid=0X00aB", [](auto& o) { o.productId = 0xAB; }},
        {"variant=0", [](auto& o) { o.variant = 0; }},
        {"variant=0xFFFF", [](auto& o) { o.variant = 0xFFFF; }},
        {"channels=64x32", [](auto& o) { o.channelsA = 64; o.channelsB = 32; }},
        {"channels=0x190x0xF0", [](auto& o) { o.channelsA = 400; o.channelsB = 240; }},
        {"channels=10X0", [](auto& o) { o.channelsA = 10; o.channelsB = 0; }},
        {"channels=0x0x1", [](auto& o) { o.channelsA = 0; o.channelsB = 1; }},
        {"signal=ramp", [](auto& o) { o.signal = {SignalKind::Ramp, 0}; }},
        {"signal=flat:0x7F", [](auto& o) { o.signal = {SignalKind::Flat, 0x7F}; }},
        {"signal=flat:0", [](auto& o) { o.signal = {SignalKind::Flat, 0}; }},
        {"signal=touch", [](auto&) {}},
        {"arrive=0,leave=1", [](auto& o) { o.arriveMs = 0; o.leaveMs = 1; }},
        {"arrive=0x10", [](auto& o) { o.arriveMs = 16; }},
        {"leave=86400000", [](auto& o) { o.leaveMs = 86'400'000; }},
        {"latency_us=0", [](auto& o) { o.latencyUs = 0; }},
        {"latency_us=10000000", [](auto& o) { o.latencyUs = 10'000'000; }},
        {"reportlen=32", [](auto& o) { o.reportLength = 32; }},
        {"reportlen=1", [](auto& o) { o.reportLength = 1; }},
        {"serial=AB-77_x.9", [](auto& o) { o.serial = "AB-77_x.9"; }},
        {"layout=0x0200", [](auto& o) { o.layout = {0x0200, 0, 0, 0}; }},
        {"layout=512", [](auto& o) { o.layout = {0x0200, 0, 0, 0}; }},
        {"layout=0x0288:512:0x08008000:65536",
         [](auto& o) { o.layout = {0x0288, 512, 0x08008000, 65536}; }},
        {"layout=0x0288:1:0xFFFFFFFF:1",  // ends exactly at the top of the address space
         [](auto& o) { o.layout = {0x0288, 1, 0xFFFFFFFF, 1}; }},
        {"layout=0x0288:1024:0x08000000:0x1000000",
         [](auto& o) { o.layout = {0x0288, 1024, 0x08000000, 0x1000000}; }},
        {"dfu_vid=0xabcd", [](auto& o) { o.downloadVendorId = 0xABCD; }},
        {"mode=download", [](auto& o) { o.mode = ControllerMode::Download; }},
        {"mode=normal", [](auto& o) { o.mode = ControllerMode::Normal; }},
        {"replug_ms=0", [](auto& o) { o.replugMs = 0; }},
        {"replug_ms=0x258", [](auto& o) { o.replugMs = 600; }},
        {"replug_ms=600000", [](auto& o) { o.replugMs = 600000; }},
        {"dump=/tmp/flash dump.bin", [](auto& o) { o.dumpPath = "/tmp/flash dump.bin"; }},
        {"dump=x=y", [](auto& o) { o.dumpPath = "x=y"; }},
        {"seed=4294967295", [](auto& o) { o.seed = 0xFFFFFFFF; }},
        {"seed=0", [](auto& o) { o.seed = 0; }},
        {"fault=badsum@1", [](auto& o) { o.faults = {{FaultKind::BadSum, 1}}; }},
        {"fault=late@3+0x10,fault=unplug@7",
         [](auto& o) {
             // A plus sign lists further report numbers for the same fault, and each becomes its
             // own entry in text order, with 0x10 read as 16. The fault key may be repeated and
             // adds to the list, unlike vid or dead, which are refused when given twice.
             o.faults = {{FaultKind::Late, 3}, {FaultKind::Late, 16}, {FaultKind::Unplug, 7}};
         }},
        {"fault=noreply@1,fault=badheader@2,fault=wrongcode@3,fault=wrongindex@4,"
         "fault=wronglength@5,fault=refuse@6",
         [](auto& o) {
             // The six report numbers differ because one report can carry one fault: late@3
             // followed by badsum@3 is refused.
             o.faults = {{FaultKind::NoReply, 1},   {FaultKind::BadHeader, 2},
                         {FaultKind::WrongCode, 3}, {FaultKind::WrongIndex, 4},
                         {FaultKind::WrongLength, 5}, {FaultKind::Refuse, 6}};
         }},
        {"dead=0+639", [](auto& o) { o.signal.damage = {{0, 0, 1}, {639, 0, 1}}; }},
        {"dead=5@30+0x10", [](auto& o) { o.signal.damage = {{5, 0, 30}, {16, 0, 1}}; }},
        {"weak=7:50+8:0x64", [](auto& o) { o.signal.damage = {{7, 50, 1}, {8, 100, 1}}; }},
        // Dead and weak channels survive a signal named after them, and fit counts named after.
        {"dead=3,weak=4:20,signal=flat:9,channels=4x1",
         [](auto& o) {
             // Assigning the whole signal also clears its damage list, so the damage has to be set
             // after this line.
             o.signal = {SignalKind::Flat, 9};
             // With counts of 4 and 1 the frame has channels 0 to 4, so the weak channel 4 is the
             // last one that fits.
             o.signal.damage = {{3, 0, 1}, {4, 20, 1}};
             o.channelsA = 4;
             o.channelsB = 1;
         }},
        {"vid=1,pid=2,signal=ramp",
         [](auto& o) { o.vendorId = 1; o.productId = 2; o.signal = {SignalKind::Ramp, 0}; }},
    };
    // The trace adds the option text to any failure, including one reported inside Only, which
    // would otherwise not say which row it came from.
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh set of defaults for each row keeps the edits of one row out of the next.
        ControllerOptions expected;
        c.expect(expected);
        EXPECT_EQ(Only(ParseSimOptions(c.text)), expected);
    }
}

// Both faults name report 2, which would clash within one controller but is accepted here, since
// report numbers are kept apart per controller. The two semicolons in a row produce the middle
// controller, which has no keys at all.
TEST(ParseSimOptions, SemicolonsSeparateControllersAndEmptyOnesTakeDefaults) {
    const auto result = ParseSimOptions("vid=1,fault=late@2;;signal=ramp,fault=badsum@2");
    ASSERT_TRUE(result.options) << result.error;
    const auto& controllers = result.options->controllers;
    // This has to stop the test on failure, because the lines below index three elements.
    ASSERT_EQ(controllers.size(), 3u);

    ControllerOptions first;
    first.vendorId = 1;
    first.faults = {{FaultKind::Late, 2}};
    ControllerOptions third;
    third.signal = {SignalKind::Ramp, 0};
    third.faults = {{FaultKind::BadSum, 2}};
    EXPECT_EQ(controllers[0], first);
    EXPECT_EQ(controllers[1], ControllerOptions{});  // keys never leak between controllers
    EXPECT_EQ(controllers[2], third);
}

// One refused text and the message it must produce. Rows that give just the start of a message
// leave the hint in brackets free to be reworded.
struct BadCase {
    const char* text;
    const char* message;  // the whole message, or its start where a hint follows
};

// Covers the refusals in groups: malformed pairs and repeated keys, values out of range or of the
// wrong form, and values that are fine alone but conflict with another key or controller. Keys and
// mode names are case-sensitive, so VID and Download are refused.
TEST(ParseSimOptions, RefusesWithAMessageNamingTheKeyOrValue) {
    // Some rows depend on sums. The counts 40000x30000 each fit 16 bits but add up to 70000, above
    // 65535. A layout starting at 0xFFFFFFFF with size 2 ends one byte past the 32-bit address
    // space. The default counts 400 and 240 make 640 channels, so channel 640 is the first
    // outside. For ports, leave=100 and arrive=99 overlap from 99 to 100. In port=1-2; the empty
    // second controller gets the default port 1-2 and so collides with the first.
    const BadCase cases[] = {
        {"colour=red", "unknown key 'colour' in --simulate"},
        {"VID=1", "unknown key 'VID' in --simulate"},
        {"vid=1;bogus=2", "unknown key 'bogus' in --simulate"},
        {"vid", "expected key=value, got 'vid' in --simulate"},
        {"vid=1,,pid=2", "expected key=value, got '' in --simulate"},
        {"=5", "empty key in --simulate"},
        {"vid=1,vid=2", "'vid' given twice in --simulate"},
        {"vid=x12", "bad value 'x12' for 'vid'"},
        {"vid=", "bad value '' for 'vid'"},
        {"vid=0x", "bad value '0x' for 'vid'"},
        {"vid=0x10000", "bad value '0x10000' for 'vid'"},
        {"vid=-1", "bad value '-1' for 'vid'"},
        {"vid= 1", "bad value ' 1' for 'vid'"},
        {"pid=12a", "bad value '12a' for 'pid'"},
        {"variant=65536", "bad value '65536' for 'variant'"},
        {"dfu_vid=99999999999999999999999", "bad value '99999999999999999999999' for 'dfu_vid'"},
        {"channels=400", "bad value '400' for 'channels'"},
        {"channels=400x", "bad value '400x' for 'channels'"},
        {"channels=0x0", "bad value '0x0' for 'channels'"},
        {"channels=0x0x0", "bad value '0x0x0' for 'channels'"},
        {"channels=40000x30000", "bad value '40000x30000' for 'channels'"},
        {"channels=4x4x4", "bad value '4x4x4' for 'channels'"},
        // The x of a 0x prefix does not separate the counts; the message shows how they combine.
        {"channels=0x240", "bad value '0x240' for 'channels' (expected AxB, two channel counts "
                           "adding up to 1 to 65535, such as 400x240 or in hex 0x190x0xF0; a count "
                           "that starts with 0x is hex, so 0 by 240 is 0x0x240 or 0x0x0xF0)"},
        {"signal=noise", "bad value 'noise' for 'signal'"},
        {"signal=flat", "bad value 'flat' for 'signal'"},
        {"signal=flat:", "bad value 'flat:' for 'signal'"},
        {"signal=flat:256", "bad value 'flat:256' for 'signal'"},
        {"latency_us=10000001", "bad value '10000001' for 'latency_us'"},
        {"reportlen=0", "bad value '0' for 'reportlen'"},
        {"reportlen=65", "bad value '65' for 'reportlen'"},
        {"layout=0x0288", "bad value '0x0288' for 'layout'"},
        {"layout=0x0300", "bad value '0x0300' for 'layout'"},
        {"layout=0x0200:1024:0:1", "bad value '0x0200:1024:0:1' for 'layout'"},
        {"layout=0x0288:0:0:1", "bad value '0x0288:0:0:1' for 'layout'"},
        {"layout=0x0288:1024:0:0", "bad value '0x0288:1024:0:0' for 'layout'"},
        {"layout=0x0288:1024:0xFFFFFFFF:2", "bad value '0x0288:1024:0xFFFFFFFF:2' for 'layout'"},
        {"layout=0x0288:1024:0x08004000", "bad value '0x0288:1024:0x08004000' for 'layout'"},
        {"layout=0x0288:1024:0:0x1000001", "bad value '0x0288:1024:0:0x1000001' for 'layout'"},
        {"mode=Download", "bad value 'Download' for 'mode' (expected normal or download)"},
        {"mode=", "bad value '' for 'mode'"},
        {"replug_ms=600001", "bad value '600001' for 'replug_ms' (expected milliseconds from 0 "
                             "to 600000)"},
        {"replug_ms=-1", "bad value '-1' for 'replug_ms'"},
        {"dump=", "bad value '' for 'dump' (expected a file name)"},
        {"dump=a,dump=b", "'dump' given twice in --simulate"},
        {"seed=0x100000000", "bad value '0x100000000' for 'seed'"},
        {"fault=boom@3", "bad value 'boom@3' for 'fault'"},
        {"fault=late", "bad value 'late' for 'fault'"},
        {"fault=late@", "bad value 'late@' for 'fault'"},
        {"fault=late@0", "bad value 'late@0' for 'fault'"},
        {"fault=late@3+", "bad value 'late@3+' for 'fault'"},
        {"fault=late@3+3", "bad value 'late@3+3' for 'fault'"},
        {"fault=late@3,fault=badsum@3", "bad value 'badsum@3' for 'fault'"},
        {"port=", "bad value '' for 'port'"},
        {"serial=", "bad value '' for 'serial'"},
        {"serial=A B", "bad value 'A B' for 'serial'"},
        {"port=1 1", "bad value '1 1' for 'port'"},
        {"port=a\\b", "bad value 'a\\b' for 'port'"},
        {"port=123456789012345678901234567890123", "bad value '1234567890123456789012345678901"},
        // Two controllers cannot share a port at once, whether it is given or is the default
        // one; one after the other they can (leave is the moment the next may arrive).
        {"port=7;port=7", "controllers 1 and 2 are both at port '7' at once"},
        {"port=1-2;", "controllers 1 and 2 are both at port '1-2' at once"},
        {"port=7,leave=100;port=7,arrive=99", "controllers 1 and 2 are both at port '7' at once"},
        {"port=7,arrive=50;port=7,leave=51", "controllers 1 and 2 are both at port '7' at once"},
        {"arrive=86400001", "bad value '86400001' for 'arrive'"},
        {"leave=x", "bad value 'x' for 'leave'"},
        {"arrive=5,leave=5", "leave=5 is not after the controller arrives"},
        {"leave=0", "leave=0 is not after the controller arrives"},
        {"dead=", "bad value '' for 'dead'"},
        {"dead=x", "bad value 'x' for 'dead'"},
        {"dead=3+", "bad value '3+' for 'dead'"},
        {"dead=3@0", "bad value '3@0' for 'dead'"},
        {"dead=3+3", "bad value '3+3' for 'dead'"},
        {"dead=1,dead=2", "'dead' given twice in --simulate"},
        {"weak=3", "bad value '3' for 'weak'"},
        {"weak=3:101", "bad value '3:101' for 'weak'"},
        {"weak=3:50@2", "bad value '3:50@2' for 'weak'"},
        {"dead=3,weak=3:50", "bad value '3:50' for 'weak'"},
        {"dead=640", "dead channel 640 is not in the frame, whose channels are 0 to 639"},
        {"weak=9:50,channels=8x1", "weak channel 9 is not in the frame, whose channels are 0 to 8"},
    };
    // Each row checks both halves of a refusal: no options come back, and the error begins with
    // the expected text.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        const SimOptionsResult result = ParseSimOptions(c.text);
        EXPECT_FALSE(result.options.has_value());
        EXPECT_THAT(result.error, StartsWith(c.message));
    }
}

// A controller holds its port from its arrival up to, but not including, the moment it leaves. The
// first unit leaves at 100 and the second arrives at 100, so they do not overlap. The third
// arrives at 300, after the second has gone at 200, and may stay for good. This is the accepted
// side of the port conflicts refused in the table above.
TEST(ParseSimOptions, OnePortServesUnitsOneAfterTheOther) {
    const SimOptionsResult result =
        ParseSimOptions("port=7,leave=100;port=7,arrive=100,leave=200;port=7,arrive=300");
    ASSERT_TRUE(result.options.has_value()) << result.error;
    EXPECT_EQ(result.options->controllers.size(), 3u);
}

// Two semicolons make three controllers, the first and last of them empty. The index passed to
// ControllerPort counts from 0 while the default port counts from 1, so index 2 gives 1-3. The
// middle controller still uses up a place although it names its own port.
TEST(ParseSimOptions, PortsDefaultToOneDashTheControllersPlaceAndCanBeGiven) {
    const SimOptionsResult result = ParseSimOptions(";port=3-1.4;");
    ASSERT_TRUE(result.options.has_value()) << result.error;
    const auto& controllers = result.options->controllers;
    ASSERT_EQ(controllers.size(), 3u);
    EXPECT_EQ(ControllerPort(controllers[0], 0), "1-1");
    EXPECT_EQ(ControllerPort(controllers[1], 1), "3-1.4");
    EXPECT_EQ(ControllerPort(controllers[2], 2), "1-3");
}

// Parsing reads no file: a recording to replay is only named, and the checks that need its
// channel counts wait until it is opened (OpenReplaySignals), so that a missing file and a
// channel beyond the default counts both parse.
TEST(ParseSimOptions, ARecordingToReplayIsOnlyNamed) {
    const ControllerOptions plain =
        Only(ParseSimOptions("signal=replay:/no/such/r.dircd,dead=900"));
    EXPECT_EQ(plain.signal.kind, SignalKind::Replay);
    EXPECT_EQ(plain.signal.replayPath, "/no/such/r.dircd");
    // Records whether the text itself gave the counts, since the defaults in channelsA and
    // channelsB cannot tell that apart from 400x240 being asked for.
    EXPECT_FALSE(plain.signal.channelsGiven);
    // The counts come before the signal here, so naming the recording afterwards must not lose
    // them.
    const ControllerOptions sized = Only(ParseSimOptions("channels=20x12,signal=replay:r.dircd"));
    EXPECT_TRUE(sized.signal.channelsGiven);
    EXPECT_EQ(sized.channelsA, 20);
    // The flag stays false without a recording, even though the counts were given.
    EXPECT_FALSE(Only(ParseSimOptions("channels=20x12")).signal.channelsGiven);
    // The same dead channel that passed with a recording is refused at once for a generated
    // signal, because its counts are already known.
    EXPECT_EQ(ParseSimOptions("dead=900").error,
              "dead channel 900 is not in the frame, whose channels are 0 to 639");
}

// The table of refusals compares the start of a message and for most rows stops before the hint,
// so the hints get their own check here.
TEST(ParseSimOptions, ValueMessagesSayWhatIsExpected) {
    EXPECT_EQ(ParseSimOptions("reportlen=65").error,
              "bad value '65' for 'reportlen' (expected a report length from 1 to 64)");
    // The list of fault names is matched as a substring, which leaves the words around it free,
    // but a fault added, renamed or moved within the list has to be changed here too.
    EXPECT_THAT(ParseSimOptions("fault=boom@3").error,
                ::testing::HasSubstr("noreply, late, badheader, badsum, wrongcode, wrongindex, "
                                     "wronglength, unplug, refuse"));
}

}  // namespace
}  // namespace irtouch::sim
