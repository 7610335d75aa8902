/*
 * Checks how display settings travel from the dialog controls to the device record and the
 * outgoing report, and how the pass rules and cell geometry use them. Filled supplies control
 * texts that all validate, and a test changes just the field it is about. The exchange turns the
 * texts into bound values, and the handlers store those in the context's record and, for an offset
 * edit, also prepare a command. A HandlerRig is built anew wherever one is needed, so no state
 * carries over between cases.
 */
#include <gtest/gtest.h>

#include "viewer/acquisition/viewer_controls.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/settings_handlers.h"

namespace irtouch {
namespace {

// The level grows with the drop from r to c as a share of r, and a drop exactly on a limit stays
// in the lower level. From 100 to 75 is a quarter and gives 8, while 74 gives 16. The limits in
// this table lie at 12.5, 25, 37.5, 50 and 75 percent. A reference below 20 gives 0 even when the
// signal is gone: 19 to 0 is level 0, but 20 to 0 is level 128.
TEST(RelativeDropLevel, LevelsAndTheirBoundaries) {
    struct Case {
        uint8_t r, c, level;
    };
    const Case cases[] = {
        {100, 30, 64},  {19, 0, 0},    {100, 100, 0}, {100, 99, 1},  {8, 0, 0},
        {100, 120, 0},  {20, 0, 128},  {100, 25, 64}, {100, 24, 128}, {100, 50, 32},
        {100, 49, 64},  {100, 63, 16}, {100, 62, 32}, {100, 75, 8},  {100, 74, 16},
        {100, 88, 1},   {100, 87, 8},  {255, 0, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDropLevel(c.r, c.c), c.level) << int(c.r) << "," << int(c.c);
    // A rise counts as no drop; a plain byte subtraction would wrap 50 - 60 to 246.
    EXPECT_EQ(AbsoluteDrop(50, 60), 0);
    EXPECT_EQ(AbsoluteDrop(60, 50), 10);
}

// Takes each switch ahead of its value. The absolute threshold has no switch here, because that
// rule applies when neither of the other two is on.
DeviceInfo Modes(uint8_t reldiffOn, uint8_t code, uint8_t absdiffOn, uint8_t absdiff,
                 uint8_t absValue) {
    DeviceInfo info;
    info[DeviceInfo::kReldiffOn] = reldiffOn;
    info[DeviceInfo::kReldiffCode] = code;
    info[DeviceInfo::kAbsdiffOn] = absdiffOn;
    info[DeviceInfo::kAbsdiffValue] = absdiff;
    info[DeviceInfo::kAbsValue] = absValue;
    return info;
}

// A relative drop passes while its level is below the stored code: 100 to 75 is level 8 and passes
// against 16, 100 to 74 is level 16 and fails. With both switches on, 100 to 50 passes on level 32
// against 128, although its drop of 50 would fail an absolute limit of 1. In the last row the
// switches hold 2, so the threshold decides, and 40 is above 32.
TEST(ChannelPasses, TheFirstSwitchedOnRuleDecides) {
    struct Case {
        const char* what;
        DeviceInfo info;
        uint8_t r, c;
        bool passes;
    };
    const Case cases[] = {
        {"25%: a drop of a quarter passes", Modes(1, 16, 0, 0, 0), 100, 75, true},
        {"25%: more than a quarter fails", Modes(1, 16, 0, 0, 0), 100, 74, false},
        {"absdiff 10: a drop of 10 fails", Modes(0, 0, 1, 10, 0), 60, 50, false},
        {"absdiff 11: a drop of 10 passes", Modes(0, 0, 1, 11, 0), 60, 50, true},
        {"both on: the relative rule decides", Modes(1, 128, 1, 1, 0), 100, 50, true},
        {"ABS: the threshold itself fails", Modes(0, 0, 0, 0, 32), 0, 32, false},
        {"ABS: one above passes", Modes(0, 0, 0, 0, 32), 0, 33, true},
        {"only the value 1 switches a rule on", Modes(2, 8, 2, 1, 32), 100, 40, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelPasses(c.info, c.r, c.c), c.passes) << c.what;
}

TEST(PercentCombo, MapsBothWays) {
    const uint8_t codes[] = {8, 16, 32, 64, 128};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReldiffCodeForIndex(i), codes[i]);
        EXPECT_EQ(IndexForReldiffCode(codes[i]), i);
    }
    // The two fallbacks don't mirror each other: a missing selection yields code 16, which is
    // index 1, while an unknown code shows index 2, which is code 32. Sending an unknown code
    // through the combo and back would therefore change it.
    EXPECT_EQ(ReldiffCodeForIndex(-1), 16) << "no selection";
    EXPECT_EQ(ReldiffCodeForIndex(5), 16);
    EXPECT_EQ(IndexForReldiffCode(0), 2);
    EXPECT_EQ(IndexForReldiffCode(200), 2);
}

TEST(DisplaySettings, CellWidthStepsAndDerivedEdges) {
    DisplaySettings d;
    // The sign is reversed: a delta of -1 widens the cell by one pixel, so eleven steps lead from
    // the default 10 to 21. Positive deltas can't take it below 10, as the narrow case shows.
    for (int i = 0; i < 11; ++i) d.ApplyCellWidthDelta(-1);
    EXPECT_EQ(d.cellWidth, 21);
    EXPECT_EQ(d.barRight, 16);
    EXPECT_EQ(d.barGap, 7);
    DisplaySettings narrow;
    narrow.ApplyCellWidthDelta(+1);
    EXPECT_EQ(narrow.cellWidth, 10);
    narrow.ApplyCellWidthDelta(3);
    EXPECT_EQ(narrow.cellWidth, 10);
    for (int i = 0; i < 6; ++i) narrow.ApplyCellWidthDelta(-1);
    EXPECT_EQ(narrow.cellWidth, 16);
    EXPECT_EQ(narrow.barRight, 12);
    EXPECT_EQ(narrow.tickRight, 12);
    EXPECT_EQ(narrow.barGap, 6);
    EXPECT_EQ(narrow.tickLeft, 6);
    EXPECT_EQ(narrow.barLeft, 7);
    EXPECT_EQ(narrow.tickHeight, 5);

    d.SetScreen(1920, 1080);
    EXPECT_EQ(d.barScale, 105);
    d.SetScreen(640, 200);
    EXPECT_EQ(d.barScale, 0) << "too short a screen gets no bar height instead of a wrapped one";
}

// The numbers differ from one another, so a value stored in the wrong field shows up. Percent
// index 3 stands for code 64.
SettingsControls Filled() {
    SettingsControls c;
    c.percentIndex = 3;
    c.absdiffText = "12";
    c.absText = "40";
    c.xoText = "20";
    c.yoText = "21";
    c.limitText = "500";
    return c;
}

// The exchange writes into the bound values as it goes and doesn't roll back on failure. With an
// empty absText, absdiff has already become 12, while abs, xo and yo keep 7 and the limit keeps
// 2800.
TEST(SettingsExchange, StopsAtTheFirstFailingValueAndKeepsItAndTheRest) {
    struct Case {
        const char* what;
        void (*spoil)(SettingsControls&);
        int focus;
        std::string message;
        int keptFrom;  // index in the order absdiff, abs, xo, yo, limit from which values are kept
    };
    // The two oversized limits get different messages: 10000001 is readable but out of range,
    // whereas 99999999999 doesn't fit in 32 bits and is reported like unreadable text.
    const Case cases[] = {
        {"empty byte edit", [](SettingsControls& c) { c.absText = ""; }, IDC_ABS_VALUE,
         kMessageByteRange, 1},
        {"256", [](SettingsControls& c) { c.absdiffText = "256"; }, IDC_ABSDIFF_VALUE,
         kMessageByteRange, 0},
        {"not a number", [](SettingsControls& c) { c.yoText = "1x"; }, IDC_YO, kMessageByteRange, 3},
        {"limit unreadable", [](SettingsControls& c) { c.limitText = ""; }, IDC_AUTO_STOP_LIMIT,
         kMessagePositiveInteger, 4},
        {"limit too large", [](SettingsControls& c) { c.limitText = "10000001"; },
         IDC_AUTO_STOP_LIMIT, "Enter an integer between 0 and 10000000.", 4},
        {"limit far too large", [](SettingsControls& c) { c.limitText = "99999999999"; },
         IDC_AUTO_STOP_LIMIT, kMessagePositiveInteger, 4},
    };
    for (const Case& c : cases) {
        // These starting values differ from those in Filled, so the checks can tell a kept value
        // from a newly read one.
        BoundValues values{0, 7, 7, 7, 7, 2800};
        SettingsControls controls = Filled();
        c.spoil(controls);
        const ExchangeResult result = ExchangeFromControls(controls, values);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.failedControl, c.focus) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        // The percent index is taken over even when the first edit, absdiff, fails.
        EXPECT_EQ(values.percentIndex, 3) << c.what;
        const uint32_t got[] = {values.absdiffValue, values.absValue, values.xo, values.yo,
                                values.autoStopLimit};
        const uint32_t read[] = {12, 40, 20, 21, 500};
        const uint32_t previous[] = {7, 7, 7, 7, 2800};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], i < c.keptFrom ? read[i] : previous[i]) << c.what << " value " << i;
    }
    // The unspoiled controls must pass, which shows that the failures above come from the spoiled
    // field alone.
    BoundValues values;
    EXPECT_TRUE(ExchangeFromControls(Filled(), values).ok);
    EXPECT_EQ(values.autoStopLimit, 500u);
}

// Members are initialised in the order of declaration, so context and display must stay ahead of
// the handlers that are built from them.
struct HandlerRig {
    AcquisitionContext context;
    SharedDisplaySettings display;
    SettingsHandlers handlers{context, display};
};

// The control ID decides which mode survives, not the check marks, which all start out set. A
// click also exchanges the other fields, so the offsets and the limit are stored along with the
// mode.
TEST(SettingsHandlers, ModeClickUnchecksTheOtherTwoAndStoresTheRecord) {
    HandlerRig rig;
    SettingsControls controls = Filled();
    controls.abs = controls.absdiff = controls.reldiff = true;  // as a controller may send them
    controls.absdiff = true;
    rig.handlers.OnMode(IDC_ABSDIFF, controls);
    EXPECT_FALSE(controls.abs);
    EXPECT_TRUE(controls.absdiff);
    EXPECT_FALSE(controls.reldiff);
    const DeviceInfo info = rig.context.deviceInfo.Load();
    EXPECT_EQ(info[DeviceInfo::kAbsdiffOn], 1);
    EXPECT_EQ(info[DeviceInfo::kAbsOn], 0);
    EXPECT_EQ(info[DeviceInfo::kReldiffOn], 0);
    EXPECT_EQ(info[DeviceInfo::kAbsdiffValue], 12);
    EXPECT_EQ(info[DeviceInfo::kAbsValue], 40);
    EXPECT_EQ(info[DeviceInfo::kReldiffCode], 64);
    EXPECT_EQ(info[DeviceInfo::kXo], 20);
    EXPECT_EQ(info[DeviceInfo::kYo], 21);
    EXPECT_EQ(rig.context.autoStopLimit.load(), 500u);
    EXPECT_EQ(rig.context.autoStopEnabled.load(), 0);
    EXPECT_FALSE(rig.context.pendingCommand.IsPending()) << "only XO and YO send the settings";
}

// The edited offset alone decides whether the command becomes pending: with XO at 0 nothing is
// sent, although YO is 21. The worker state and the reference are reset in both cases.
TEST(SettingsHandlers, OffsetEditPreparesTheWholeRecordAndSendsItUnlessZero) {
    for (uint32_t variant : {0x0100u, 0u}) {
        for (const char* xo : {"20", "0"}) {
            HandlerRig rig;
            rig.context.deviceVariant = variant;
            rig.context.deviceInfo.Update([](DeviceInfo& i) {
                i.setChannelsA(400);
                i.setChannelsB(240);
                i[DeviceInfo::kBaseLine] = 77;
                i[DeviceInfo::kOutputSelect] = 2;
            });
            rig.context.referenceTaken = 1;
            SettingsControls controls = Filled();
            controls.xoText = xo;
            rig.handlers.OnOffset(IDC_XO, controls);

            EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
            EXPECT_EQ(rig.context.referenceTaken.load(), 0);
            EXPECT_EQ(rig.context.pendingCommand.IsPending(), std::string(xo) != "0") << xo;
            Report report;
            uint8_t code = 0;
            // The report can be read while nothing is pending, so its contents are checked for the
            // zero offset too.
            rig.context.pendingCommand.Peek(report, code);
            EXPECT_EQ(code, CMD_SETTINGS);
            EXPECT_EQ(report[3], 0x52);
            // The record starts at byte 4 of the report, low byte first: 400 is sent as 144 and
            // then 1. The offsets 12 and 32 below count from that start.
            EXPECT_EQ(report[4], 400 & 0xFF);
            EXPECT_EQ(report[5], 400 >> 8);
            EXPECT_EQ(report[8], 77) << "baseLine goes back as it is";
            EXPECT_EQ(report[4 + 12], std::string(xo) == "0" ? 0 : 20);
            EXPECT_EQ(report[4 + 32], 2) << "outputSelect goes back as it is";
            EXPECT_EQ(report[60] | report[61] | report[62], 0);
            // A nonzero variant puts a checksum over bytes 0 to 62 into byte 63; variant 0 leaves
            // that byte zero.
            EXPECT_EQ(report[63], variant ? ComputeChecksum(report.data(), 63) : 0);
        }
    }
}

// XO is read before YO, so the bad 300 ends the exchange and the 21 in the YO edit isn't reached.
// The record and the send decision then use the 9 set through Bound().
TEST(SettingsHandlers, FailedValidationStillPreparesFromTheValuesAsTheyStand) {
    HandlerRig rig;
    rig.handlers.Bound().yo = 9;
    SettingsControls controls = Filled();
    controls.xoText = "300";
    const ExchangeResult result = rig.handlers.OnOffset(IDC_YO, controls);
    EXPECT_EQ(result.failedControl, IDC_XO);
    EXPECT_TRUE(rig.context.pendingCommand.IsPending()) << "YO kept 9, which is not 0";
    EXPECT_EQ(rig.context.deviceInfo.Load()[DeviceInfo::kYo], 9);
}

TEST(SettingsHandlers, LineSwitchesBaseLineAndRefresh) {
    HandlerRig rig;
    SettingsControls controls = Filled();
    controls.threshold = false;
    rig.handlers.OnThreshold(controls);
    EXPECT_EQ(rig.display.Load().thresholdLineShown, 0);

    // Output select starts at 1 so that the handler's write of 0 is visible; unchecking the base
    // line changes both the display settings and the record.
    rig.context.deviceInfo.Update([](DeviceInfo& i) { i[DeviceInfo::kOutputSelect] = 1; });
    controls.baseLine = false;
    rig.handlers.OnBaseLine(controls);
    EXPECT_EQ(rig.display.Load().baseLineShown, 0);
    EXPECT_EQ(rig.context.deviceInfo.Load()[DeviceInfo::kOutputSelect], 0);
    EXPECT_FALSE(rig.context.pendingCommand.IsPending()) << "Base Line does not send";

    rig.handlers.OnCellWidthDelta(-1);
    EXPECT_EQ(rig.display.Load().cellWidth, 11);

    rig.context.referenceTaken = 1;
    rig.context.workerState = WorkerState::Greeting;
    rig.handlers.OnRefresh();
    EXPECT_EQ(rig.context.referenceTaken.load(), 0);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
}

// Filling the controls must not write back. Code 200 is displayed as index 2, and storing that
// selection would replace it with 32. The auto-stop limit comes from the context, not from the
// record.
TEST(SettingsHandlers, DeviceInfoFillsTheControlsWithoutTouchingTheRecord) {
    for (uint8_t code : {uint8_t{8}, uint8_t{32}, uint8_t{0}, uint8_t{200}, uint8_t{128}}) {
        HandlerRig rig;
        rig.context.deviceInfo.Update([&](DeviceInfo& i) {
            i[DeviceInfo::kAbsdiffValue] = 10;
            i[DeviceInfo::kAbsValue] = 32;
            i[DeviceInfo::kXo] = 15;
            i[DeviceInfo::kYo] = 16;
            i[DeviceInfo::kReldiffOn] = 1;
            i[DeviceInfo::kReldiffCode] = code;
        });
        rig.context.autoStopLimit = 1234;
        const DeviceInfo before = rig.context.deviceInfo.Load();
        SettingsControls controls;
        rig.handlers.FillControlsFromRecord(controls);
        EXPECT_EQ(controls.absdiffText, "10");
        EXPECT_EQ(controls.absText, "32");
        EXPECT_EQ(controls.xoText, "15");
        EXPECT_EQ(controls.yoText, "16");
        EXPECT_EQ(controls.limitText, "1234");
        EXPECT_TRUE(controls.autoStop);
        EXPECT_TRUE(controls.threshold);
        EXPECT_TRUE(controls.reldiff);
        EXPECT_FALSE(controls.abs);
        const int index = code == 8 ? 0 : code == 128 ? 4 : 2;  // unknown codes show "37%"
        EXPECT_EQ(controls.percentIndex, index) << int(code);
        EXPECT_EQ(rig.context.deviceInfo.Load(), before);
        EXPECT_FALSE(rig.context.pendingCommand.IsPending());
    }
}

}  // namespace
}  // namespace irtouch
