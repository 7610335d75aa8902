// The viewer's window, headless (offscreen platform) on a 1920 x 1080 screen, against the
// simulated controller.

#include "viewer/app/orvanta_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <unistd.h>

#include "platform/transcript.h"
#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_device_watcher.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/prepared_commands.h"
#include "viewer/acquisition/test_mode.h"
#include "viewer/app/device_change.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/signal_view.h"
#include "tests/support/held_platform.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

// Drives the viewer window through its own controls and checks what a user would see and what a
// simulated controller receives. Window joins one dialog to a simulated bus: clicks enter the
// dialog, a worker exchanges reports through a tracing platform, and results return as status
// text, enabled controls, drawn frames, recorded messages and transcript lines. The dialog holds
// pointers to the platform, lister, watcher and message recorder, so these must outlive it.
// Streaming tests press Start, wait with events being processed until frames or a condition
// arrive, and only then check or go on.
class RecordingMessages final : public MessageBoxes {
public:
    std::vector<std::pair<QString, QString>> shown;  // text, caption
    // Storing the call instead of opening a box lets a test carry on at once and later check how
    // many messages came, in call order.
    void Show(QWidget*, const QString& text, const QString& caption) override {
        shown.emplace_back(text, caption);
    }
};

// The defaults give the controller most tests use; the variant also decides which framing
// FramingFor picks for its commands.
sim::ControllerOptions Controller(uint16_t vid = 0x1AAD, uint16_t pid = 0x000F,
                                  uint16_t variant = 0x0100) {
    sim::ControllerOptions o;
    o.vendorId = vid;
    o.productId = pid;
    o.variant = variant;
    o.latencyUs = 0;
    // The ramp stands still from frame to frame, so tests that need a changing picture replace it
    // with the touch signal.
    o.signal = {sim::SignalKind::Ramp, 0};
    return o;
}

using Controllers = std::vector<sim::ControllerOptions>;

// One window on a bus with the given controllers, every report written to a transcript.
struct Window {
    // Members are built in the order they are declared below, whatever the order here, so folder
    // must stay ahead of tracePath, and bus and transcript ahead of the objects that take them.
    explicit Window(Controllers controllers = Controllers{Controller()},
                    bool watch = false)
        : tracePath(folder.File("window.trace")),
          transcript(tracePath),
          tracing(bus, transcript),
          lister(bus),
          watcher(bus) {
        // Controllers go on the bus before the dialog is built, because tests read the result of
        // the first search straight after construction.
        for (const auto& c : controllers) bus.AddController(c);
        ViewerEnvironment env;
        // The dialog gets the tracing platform and not the bus itself; otherwise Sent() would find
        // no reports.
        env.platform = &tracing;
        env.lister = &lister;
        // With no watcher, device changes reach the dialog only when a test calls OnDeviceChange
        // itself.
        env.watcher = watch ? &watcher : nullptr;
        env.messages = &messages;
        // The layout follows these screen sizes and not the dialog's own: the motto is centred on
        // row 540, half of 1080, although the window is 1010 rows high.
        env.screenWidth = 1920;
        env.screenHeight = 1080;
        env.supportEmail = "help@example.test";
        dialog = std::make_unique<COrvantaDlg>(env);
        dialog->resize(1920, 1010);
        dialog->SetExitWait(50ms);
    }
    // The dialog goes first, while everything its environment points to is still alive. Its place
    // as the last member gives the same order.
    ~Window() { dialog.reset(); }
    QString Status() const { return Label(IDC_STATUS); }
    // The cast is unchecked, as in the helpers below, so the id must belong to a control of
    // exactly that kind.
    QString Label(int id) const { return static_cast<QLabel*>(dialog->Control(id))->text(); }
    bool Enabled(int id) const { return dialog->Control(id)->isEnabled(); }
    // click() does nothing on a disabled button, so a click on a locked control passes silently
    // and the test must check the effect.
    void Click(int id) { static_cast<QPushButton*>(dialog->Control(id))->click(); }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(dialog->Control(id)); }
    QCheckBox* Check(int id) { return static_cast<QCheckBox*>(dialog->Control(id)); }
    // qWaitFor processes events between its checks, so updates queued for the window's thread can
    // arrive while a test waits. It returns false when the limit passes, hence the ASSERT_TRUE
    // around most calls.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
        return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
    }
    // n is a total and not an increment: a caller that wants 40 further frames loads the counter
    // first and passes that value plus 40.
    bool WaitForFrames(uint64_t n) {
        return WaitFor([&] { return dialog->Context().statistics.framesDrawn.load() >= n; });
    }
    // The reports the controller received, as hex lines without their time stamps.
    std::vector<std::string> Sent() {
        // The file is read afresh on each call, so the result holds everything since the window
        // was built, not just the reports since the last call.
        std::ifstream in(tracePath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Lines without the marker are skipped; adding 3 steps over the space, the sign and
            // the second space, leaving only the hex bytes.
            const size_t at = line.find(" > ");
            if (at != std::string::npos) lines.push_back(line.substr(at + 3));
        }
        return lines;
    }

    irtouch::test::TempFolder folder;
    std::string tracePath;
    sim::SimBus bus;
    Transcript transcript;
    TracingHidPlatform tracing;
    sim::SimDeviceLister lister;
    sim::SimDeviceWatcher watcher;
    RecordingMessages messages;
    std::unique_ptr<COrvantaDlg> dialog;
};

// Must give the same form as the lines from Sent(): two upper-case digits per byte with single
// spaces, so 0x05, 0x4A becomes "05 4A". Byte n therefore starts at character 3 * n.
std::string Hex(const Report& report) {
    std::string text;
    // Room for a space, two digits and the closing zero.
    char buf[4];
    for (size_t i = 0; i < report.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", report[i]);
        text += buf;
    }
    return text;
}

// Controls that must be usable before Start has been pressed.
const int kIdleEnabled[] = {IDC_START, IDC_EXIT, IDC_SEND, IDC_OPEN, IDC_PLAY, IDC_L_FRAME,
                            IDC_N_FRAME, IDC_AUTO_STOP_LIMIT, IDC_AUTO_STOP, IDC_MONI, IDC_NOTE,
                            IDC_REC, IDC_THRESHOLD, IDC_BASE_LINE, IDC_CELL_WIDTH};
// Controls that are locked while idle and unlocked by Start, except IDC_FTF, which is then the
// active choice and stays disabled.
const int kTestAndDisplay[] = {IDC_PAUSE, IDC_LEFT, IDC_FTF, IDC_REFRESH, IDC_RIGHT, IDC_Z_PWR,
                               IDC_E_PWR, IDC_Z_AGC, IDC_E_AGC, IDC_XO, IDC_YO,
                               IDC_ABSDIFF_VALUE, IDC_ABS_VALUE, IDC_RELDIFF, IDC_ABSDIFF, IDC_ABS,
                               IDC_PERCENT};

TEST(ViewerWindow, LayoutOnAFullHdScreen) {
    Window w;
    const auto geometry = [&](int id) { return w.dialog->Control(id)->geometry(); };
    EXPECT_EQ(geometry(IDC_START), QRect(60, 820, 60, 50));
    EXPECT_EQ(geometry(IDC_N_FRAME), QRect(1040, 820, 60, 50));
    EXPECT_EQ(geometry(IDC_CELL_WIDTH), QRect(10, 820, 30, 50));
    EXPECT_EQ(geometry(IDC_RELDIFF).y(), 875);
    EXPECT_EQ(geometry(IDC_PERCENT).y(), 900);
    EXPECT_EQ(geometry(IDC_XO_LABEL), QRect(230, 880, 30, 20));
    EXPECT_EQ(geometry(IDC_DEVICE_INFO), QRect(10, 940, 790, 20));
    EXPECT_EQ(geometry(IDC_STATUS), QRect(10, 960, 790, 20));
    // Top 810 and height 130 make 939 the last row of the group box, so the device line at 940 and
    // the status line at 960 follow without overlap.
    EXPECT_EQ(geometry(IDC_GROUP), QRect(0, 810, 1920, 130));
    // A 512 x 56 box around the screen's centre (960, 540), which puts its corner at (704, 512).
    EXPECT_EQ(geometry(IDC_MOTTO), QRect(960 - 256, 540 - 28, 512, 56));
    EXPECT_EQ(w.dialog->Display().Load().barScale, 105);
    EXPECT_EQ(w.dialog->windowTitle(), "Orvanta V160818");
    EXPECT_EQ(w.dialog->Control(IDC_START)->font().pixelSize(), 12);
}

TEST(ViewerWindow, InitialisationSetsIdleEnablingAndTexts) {
    Window w;
    for (int id : kIdleEnabled) EXPECT_TRUE(w.Enabled(id)) << id;
    for (int id : kTestAndDisplay) EXPECT_FALSE(w.Enabled(id)) << id;
    // These two are in neither list above, so their locked state needs its own check.
    EXPECT_FALSE(w.Enabled(IDC_AGC_VALUE));
    EXPECT_FALSE(w.Enabled(IDC_PWR_VALUE));
    EXPECT_EQ(w.Label(IDC_DEVICE_INFO), "USB\\VID_1AAD&PID_000F\\1-1");
    EXPECT_EQ(w.Edit(IDC_AUTO_STOP_LIMIT)->text(), "2800");
    EXPECT_EQ(w.Edit(IDC_XO)->text(), "0");
    EXPECT_FALSE(w.Check(IDC_THRESHOLD)->isChecked());
    EXPECT_FALSE(w.Check(IDC_AUTO_STOP)->isChecked());
    // Filling the edits with their first values must not set off the validation message that a
    // user's change can cause.
    EXPECT_TRUE(w.messages.shown.empty());
}

TEST(ViewerWindow, FirstSearchStatusForEachVendor) {
    struct Case {
        uint16_t vid, pid;
        const char* status;
    };
    // The texts are compared exactly, including their differing capitals and numbers of dots. The
    // last vendor has no text of its own and gets the general one, yet Start is still enabled.
    const Case cases[] = {
        {0x1AAD, 0x000F, "Touchscreen connected, Please press Start button......"},
        {0x1FF7, 0x0001, "Touchscreen connected, Please press Start button......"},
        {0x8888, 0x0006, "Device connected, Please press Start button......"},
        {0x05AC, 0xF6FF, "Brell Quinta connected, Please press Start button......."},
        {0x8342, 0x010A, "touchscreen connected, Please press Start button......"},
        {0x1234, 0x0001, "Please press Start button......"},
    };
    for (const Case& c : cases) {
        // A new window for each case, since the status under test comes from the search made
        // during construction.
        Window w(Controllers{Controller(c.vid, c.pid)});
        EXPECT_EQ(w.Status(), c.status) << std::hex << c.vid;
        EXPECT_TRUE(w.Enabled(IDC_START));
    }
}

TEST(ViewerWindow, StartWithoutControllerAndAfterAFailedHandshake) {
    // The empty list has to be passed explicitly, because the default argument would put one
    // controller on the bus.
    Window none(Controllers{});
    none.Click(IDC_START);
    EXPECT_EQ(none.Status(), kTextNoDevice);
    EXPECT_TRUE(none.Enabled(IDC_START));
    for (int id : kTestAndDisplay) EXPECT_FALSE(none.Enabled(id)) << id;

    sim::ControllerOptions silent = Controller();
    // This controller is found but answers with a bad header, so Start gets past the search and
    // ends with the handshake text, not the no-device text.
    silent.faults = {{sim::FaultKind::BadHeader, 1}};
    Window failing(Controllers{silent});
    failing.Click(IDC_START);
    EXPECT_EQ(failing.Status(), kTextHandshakeFailure);
    EXPECT_TRUE(failing.Enabled(IDC_START)) << "the controls stay as they were";
    EXPECT_FALSE(failing.Enabled(IDC_PAUSE));
}

TEST(ViewerWindow, StartStreamsIntoTheDrawingAreaAndPauseStops) {
    Window w;
    w.Click(IDC_START);
    // Status and enabling are checked without a wait because Start has set them by the time the
    // click returns; only the frames arrive later.
    EXPECT_EQ(w.Status(), kTextBaseSignal);
    EXPECT_FALSE(w.Enabled(IDC_START));
    EXPECT_FALSE(w.Enabled(IDC_FTF));
    // One comparison covers both directions: every control in the list is enabled, and IDC_FTF
    // alone is not.
    for (int id : kTestAndDisplay) EXPECT_EQ(w.Enabled(id), id != IDC_FTF) << id;
    ASSERT_TRUE(w.WaitForFrames(3));
    // The frame counter and the view are separate, so reaching three frames does not by itself
    // prove that the view has taken one.
    ASSERT_TRUE(w.WaitFor([&] { return w.dialog->View()->ShowsFrame(); }));
    // The box held "0" after initialisation, so "15" can only have come in with the device
    // information.
    EXPECT_EQ(w.Edit(IDC_XO)->text(), "15") << "the device information reached the controls";
    EXPECT_TRUE(w.Check(IDC_AUTO_STOP)->isChecked());

    w.Click(IDC_PAUSE);
    EXPECT_EQ(w.Status(), kTextExitedTestMode);
    EXPECT_TRUE(w.Enabled(IDC_START));
    for (int id : kTestAndDisplay) EXPECT_FALSE(w.Enabled(id)) << id;
    // Pause updates the controls at once, while the worker may still be finishing; the wait proves
    // that it does end.
    EXPECT_TRUE(w.dialog->Acquisition_().WaitForWorker(30s));
}

TEST(ViewerWindow, TestModeButtonsReachTheControllerInBothFramings) {
    // The two variants lead to different framings, and the expected bytes below are built with the
    // matching one.
    for (uint16_t variant : {uint16_t{0x0100}, uint16_t{0x0000}}) {
        Window w(Controllers{Controller(0x1AAD, 0x000F, variant)});
        w.Click(IDC_START);
        ASSERT_TRUE(w.WaitForFrames(1));
        const FramingMode framing = FramingFor(variant);
        const std::pair<int, uint8_t> commands[] = {
            {IDC_Z_PWR, 0x5F}, {IDC_E_PWR, 0x5E}, {IDC_Z_AGC, 0x65}, {IDC_E_AGC, 0x64}};
        for (auto [button, code] : commands) {
            w.Click(button);
            // The command must have been taken before the transcript is read and before the next
            // button prepares another one.
            ASSERT_TRUE(w.WaitFor([&] { return !w.dialog->Context().pendingCommand.IsPending(); }));
            const auto sent = w.Sent();
            // The whole transcript is searched, since other reports stand before the command and
            // may follow it.
            EXPECT_NE(std::find(sent.begin(), sent.end(), Hex(BuildPreparedCommand(code, framing))),
                      sent.end())
                << "code " << int(code) << " variant " << variant;
        }
        // The three-way choice, each carrying the record with its output.
        const std::pair<int, uint8_t> outputs[] = {{IDC_LEFT, 1}, {IDC_RIGHT, 2}, {IDC_FTF, 0}};
        // IDC_FTF comes last on purpose: Start leaves it disabled, so a click on it has no effect
        // until another output has been chosen.
        for (auto [button, output] : outputs) {
            w.Click(button);
            EXPECT_FALSE(w.Enabled(button));
            for (int other : {IDC_FTF, IDC_LEFT, IDC_RIGHT})
                EXPECT_EQ(w.Enabled(other), other != button) << other;
            ASSERT_TRUE(w.WaitFor([&] { return !w.dialog->Context().pendingCommand.IsPending(); }));
            // 0xFF is none of the three outputs, so the check below fails if the callback does not
            // run.
            uint8_t recordOutput = 0xFF;
            w.bus.Inspect(0, [&](const sim::SimController& c) {
                recordOutput = c.Record()[DeviceInfo::kOutputSelect];
            });
            EXPECT_EQ(recordOutput, output);
            const auto sent = w.Sent();
            bool found = false;
            // The prefix test comes first, so the position is read only in matching reports. The
            // output is byte 36 counted from zero, the 4 prefix bytes plus 32; at three characters
            // a byte that is character 108. After IDC_LEFT it must read "01".
            for (const auto& line : sent)
                found |= line.rfind("05 4A 57 52", 0) == 0 &&
                         line.substr(3 * (4 + 32), 2) == (output == 0 ? "00" : output == 1 ? "01" : "02");
            EXPECT_TRUE(found) << "variant " << variant << " output " << int(output);
        }
        // Changing power, gain or output must leave the status text as Start set it.
        EXPECT_EQ(w.Status(), kTextBaseSignal);
        w.Click(IDC_PAUSE);
    }
}

TEST(ViewerWindow, DeviceInformationFillsTheControlsWithoutPreparingACommand) {
    Window w;
    // The record is changed directly, as if new device information had arrived, so the controls
    // know nothing of it until the notifier runs.
    w.dialog->Context().deviceInfo.Update([](DeviceInfo& i) {
        i[DeviceInfo::kAbsdiffValue] = 11;
        i[DeviceInfo::kAbsValue] = 44;
        i[DeviceInfo::kXo] = 5;
        i[DeviceInfo::kYo] = 6;
        i[DeviceInfo::kAbsOn] = 1;
        i[DeviceInfo::kReldiffCode] = 99;  // no item: "37%"
    });
    // The first call fetches the notifier and the second runs it. The controls are filled only
    // when the event loop delivers the update, hence processEvents.
    w.dialog->DeviceInfoNotifier()();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Edit(IDC_ABSDIFF_VALUE)->text(), "11");
    EXPECT_EQ(w.Edit(IDC_ABS_VALUE)->text(), "44");
    EXPECT_EQ(w.Edit(IDC_XO)->text(), "5");
    EXPECT_EQ(w.Edit(IDC_YO)->text(), "6");
    EXPECT_TRUE(w.Check(IDC_ABS)->isChecked());
    // The record sets only the IDC_ABS switch, and the threshold box must be checked along with
    // it.
    EXPECT_TRUE(w.Check(IDC_THRESHOLD)->isChecked());
    EXPECT_EQ(static_cast<QComboBox*>(w.dialog->Control(IDC_PERCENT))->currentText(), "37%");
    // Setting the controls from the record must not count as user input; otherwise each incoming
    // record would send a command back.
    EXPECT_FALSE(w.dialog->Context().pendingCommand.IsPending());
    EXPECT_TRUE(w.messages.shown.empty());
}

// The relative-drop box: an item picked from it stores its code; text typed into its edit selects
// nothing, whatever it reads, so the record gets 16 until an item is picked again.
TEST(ViewerWindow, PercentageBoxStoresPickedItemsAndTypedTextAsNoSelection) {
    struct Case {
        const char* what;
        std::function<void(QComboBox*, QWidget* elsewhere)> act;
        int index;
        const char* text;
        uint8_t stored;
    };
    // Selecting everything first makes the typed text replace the old. An empty text produces no
    // key presses, so Backspace has to delete the selection.
    const auto type = [](QComboBox* box, const char* text) {
        box->lineEdit()->selectAll();
        if (*text == '\0') QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    };
    // Every case starts at index 3, so Down gives 4 and Up gives 2. Typing drops the selection to
    // -1, for which 16 is stored; from there Down lands on index 0, "12%", with code 8.
    const Case cases[] = {
        {"picked below", [](QComboBox* b, QWidget*) { QTest::keyClick(b, Qt::Key_Down); }, 4,
         "75%", 128},
        {"picked above", [](QComboBox* b, QWidget*) { QTest::keyClick(b, Qt::Key_Up); }, 2,
         "37%", 32},
        {"typed a digit", [&](QComboBox* b, QWidget*) { type(b, "5"); }, -1, "5", 16},
        {"typed the start of an item", [&](QComboBox* b, QWidget*) { type(b, "2"); }, -1, "2",
         16},
        {"typed an item's text and left the box",
         [&](QComboBox* b, QWidget* elsewhere) {
             type(b, "75%");
             elsewhere->setFocus();
         },
         -1, "75%", 16},
        {"emptied", [&](QComboBox* b, QWidget*) { type(b, ""); }, -1, "", 16},
        {"typed, then picked",
         [&](QComboBox* b, QWidget*) {
             type(b, "5");
             QTest::keyClick(b, Qt::Key_Down);
         },
         0, "12%", 8},
    };
    Window w;
    w.dialog->show();
    // The box gets keyboard focus only in a shown and active window.
    QApplication::setActiveWindow(w.dialog.get());
    auto* box = static_cast<QComboBox*>(w.dialog->Control(IDC_PERCENT));
    box->setEnabled(true);  // as Start does
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one box, so each must undo what the one before it left behind.
        box->setCurrentIndex(3);  // "50%", as a record with code 64 shows it
        box->setFocus();
        // The second argument is a control to move the focus to, for the case where leaving the
        // box might turn typed text into a matching item.
        c.act(box, w.Check(IDC_AUTO_STOP));
        EXPECT_EQ(box->currentText().toStdString(), c.text) << "nothing completed";
        EXPECT_EQ(box->currentIndex(), c.index);
        // The check mark flips with each case, which does not matter here; only the reading of the
        // bound values counts.
        w.Check(IDC_THRESHOLD)->click();  // a handler that reads every bound value
        EXPECT_EQ(w.dialog->Context().deviceInfo.Load()[DeviceInfo::kReldiffCode], c.stored);
    }
}

// The darkest grey level in a control's picture; on these white controls it is their text.
int DarkestGrey(QWidget* control) {
    // grab() draws the control into a picture of its own, so it works although the window was
    // never shown.
    const QImage image = control->grab().toImage();
    // Starts at white, the highest grey level, so any darker pixel lowers it.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The settings controls that stay locked until Start must look locked: grey text, where the same
// controls show black text once enabled.
TEST(ViewerWindow, LockedSettingsShowGreyTextEnabledOnesBlack) {
    Window w;
    const int locked[] = {IDC_RELDIFF, IDC_ABSDIFF, IDC_ABS, IDC_PERCENT, IDC_XO, IDC_ABS_VALUE};
    for (int id : locked) {
        // The state is asserted first, since the colour says nothing if the control is not locked.
        ASSERT_FALSE(w.Enabled(id)) << id;
        // The limits, above 80 when locked and below 40 when enabled, leave a gap so that small
        // differences in how text is drawn do not decide the result.
        EXPECT_GT(DarkestGrey(w.dialog->Control(id)), 80) << id << " disabled, text not black";
    }
    w.Click(IDC_START);
    for (int id : locked) {
        ASSERT_TRUE(w.Enabled(id)) << id;
        EXPECT_LT(DarkestGrey(w.dialog->Control(id)), 40) << id << " enabled, text black";
    }
    w.Click(IDC_PAUSE);
}

// The group box frames the control band on the rows the layout gives it (810 to 939 on a 1080-row
// screen), and its inside is as white as the rest of the window.
TEST(ViewerWindow, GroupBoxFrameOnItsLayoutRowsWhiteInside) {
    Window w;
    const QRect box = w.dialog->Control(IDC_GROUP)->geometry();
    // The pixel positions below depend on this rectangle, so the test stops here if it differs.
    ASSERT_EQ(box, QRect(0, 810, 1920, 130));
    const QImage image = w.dialog->grab().toImage();
    const QRgb white = qRgb(255, 255, 255);
    const int x = 1500;  // right of every control in the band
    EXPECT_EQ(image.pixel(x, box.top() - 1), white) << "above the frame";
    EXPECT_NE(image.pixel(x, box.top()), white) << "the top line";
    // bottom() and right() name the last row and column inside the rectangle: 810 + 130 - 1 = 939,
    // so the row below the frame is 940.
    EXPECT_NE(image.pixel(x, box.bottom()), white) << "the bottom line";
    EXPECT_EQ(image.pixel(x, box.bottom() + 1), white) << "below the frame";
    EXPECT_NE(image.pixel(box.left(), box.center().y()), white) << "the left line";
    EXPECT_NE(image.pixel(box.right(), box.center().y()), white) << "the right line";
    // Inside, from the end of the trackbar to the right line.
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int xi = 1110; xi < box.right(); ++xi)
            ASSERT_EQ(image.pixel(xi, y), white) << "(" << xi << "," << y << ")";
}

TEST(ViewerWindow, ValidationMessageAndFocus) {
    Window w;
    w.Click(IDC_START);
    ASSERT_TRUE(w.WaitForFrames(1));
    // 256 is one above the limit. setText runs the check at once, so the message is already
    // recorded on the next line.
    w.Edit(IDC_XO)->setText("256");
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].first, "Enter an integer between 0 and 255.");
    EXPECT_EQ(w.dialog->focusWidget(), w.Edit(IDC_XO));
    // XO still holds 256, so it fails again first: values are checked in their fixed order.
    w.Edit(IDC_AUTO_STOP_LIMIT)->setText("10000001");
    // Two values are now out of range but only one message is added: checking stops at the first
    // failure.
    ASSERT_EQ(w.messages.shown.size(), 2u);
    EXPECT_EQ(w.messages.shown.back().first, "Enter an integer between 0 and 255.");
    // With XO valid again, the same check moves on to the limit, 10000001, one above its maximum.
    w.Edit(IDC_XO)->setText("20");
    ASSERT_EQ(w.messages.shown.size(), 3u) << "the limit still fails";
    EXPECT_EQ(w.messages.shown.back().first, "Enter an integer between 0 and 10000000.")
        << w.messages.shown.back().first.toStdString();
    w.Click(IDC_PAUSE);
}

TEST(ViewerWindow, ArrivalAndRemovalOfTheWatchedController) {
    struct Case {
        std::string path;
        bool acted;
    };
    // Only the first path counts. The second differs only in letter case, the third has the
    // matching part at its very start with nothing before it, and the fourth has another product
    // id.
    const Case cases[] = {
        {"\\\\?\\HID#Vid_1aad&Pid_000f#7&1234&0&0000", true},
        {"\\\\?\\HID#VID_1AAD&PID_000F#7&1234&0&0000", false},
        {"HID#Vid_1aad&Pid_000f#at-the-start", false},
        {"\\\\?\\HID#Vid_1aad&Pid_0010#other", false},
    };
    for (const Case& c : cases) {
        Window w;
        w.Click(IDC_START);
        ASSERT_TRUE(w.WaitForFrames(1));
        w.dialog->OnDeviceChange(DeviceChange::RemoveComplete, c.path);
        // Comparing with the flag tests both ways: an ignored path must leave the status something
        // other than the removal text.
        EXPECT_EQ(w.Status() == kTextDeviceRemoved, c.acted) << c.path;
        // Removal of the watched controller ends test mode and unlocks Start; for an ignored path
        // the streaming goes on and Start stays locked.
        EXPECT_EQ(w.Enabled(IDC_START), c.acted) << c.path;
        w.dialog->OnDeviceChange(DeviceChange::Arrival, c.path);
        EXPECT_EQ(w.Status() == kTextDeviceConnected, c.acted) << c.path;
        // Needed for the ignored paths, where streaming still runs.
        w.Click(IDC_PAUSE);
    }
}

TEST(ViewerWindow, UnpluggingTheSimulatedControllerReachesTheWindow) {
    // The second argument connects the watcher, so the changes come from the bus and not from a
    // direct call.
    Window w(Controllers{Controller()}, true);
    w.Click(IDC_START);
    ASSERT_TRUE(w.WaitForFrames(1));
    w.bus.Detach(0);
    // The notice arrives through the event loop, so the status must be waited for.
    ASSERT_TRUE(w.WaitFor([&] { return w.Status() == kTextDeviceRemoved; }));
    EXPECT_TRUE(w.Enabled(IDC_START));
    w.bus.Attach(0);
    ASSERT_TRUE(w.WaitFor([&] { return w.Status() == kTextDeviceConnected; }));
}

TEST(ViewerWindow, SendNoticeAndAboutBox) {
    Window w;
    w.Click(IDC_SEND);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].second, "Notice :)");
    const QStringList lines = w.messages.shown[0].first.split('\n');
    ASSERT_EQ(lines.size(), 6);  // five lines, each ended by a line break
    EXPECT_EQ(lines[0], "Please send the record file to help@example.test ");
    EXPECT_EQ(lines[1], "The file name is generally Diagnose.dircd ");
    EXPECT_EQ(lines[4], "Steady Hands, Clear Signals!");

    bool opened = false;
    // OnAbout blocks in the box's own event loop. The timer is set beforehand so that it fires
    // inside that loop, checks the title and accepts the box, which lets OnAbout return.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        opened = box != nullptr && box->windowTitle() == "About Orvanta";
        if (box) static_cast<QDialog*>(box)->accept();
    });
    w.dialog->OnAbout();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(w.dialog->Control(IDC_START)->isEnabled()) << "the window is unchanged";
}

TEST(ViewerWindow, ExitPausesFirstEscapeDoesNot) {
    Window exiting;
    exiting.Click(IDC_START);
    ASSERT_TRUE(exiting.WaitForFrames(1));
    exiting.Click(IDC_EXIT);
    EXPECT_EQ(exiting.Status(), kTextExitedTestMode);
    EXPECT_EQ(exiting.dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(exiting.dialog->Acquisition_().WaitForWorker(30s));
    EXPECT_EQ(exiting.dialog->Context().workerState.load(), WorkerState::Idle)
        << "the quit went out during the wait";

    Window escaping;
    // Escape is judged by the window disappearing, so it has to be visible first.
    escaping.dialog->show();
    escaping.Click(IDC_START);
    ASSERT_TRUE(escaping.WaitForFrames(1));
    QTest::keyClick(escaping.dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(escaping.dialog->isVisible());
    EXPECT_EQ(escaping.Status(), kTextBaseSignal) << "no Pause";
    // Together with the unchanged status, this shows that closing by Escape has not prepared the
    // quit command that Pause would.
    EXPECT_NE(escaping.dialog->Context().pendingCommand.Code(), CMD_QUIT);
}

// The controller is there, but its node may not be opened for reading or writing.
class DataOpensDenied final : public HidPlatform {
public:
    // Keeps only a reference, so the inner platform must outlive this one.
    explicit DataOpensDenied(HidPlatform& inner) : m_inner(inner) {}
    std::vector<std::string> EnumerateInterfaces() override { return m_inner.EnumerateInterfaces(); }
    OpenResult Open(const std::string& path, HidAccess access) override {
        // Query opens still pass, so the controller is found and recognised; only opens for data
        // are refused.
        if (access == HidAccess::Query) return m_inner.Open(path, access);
        OpenResult denied;
        denied.failure = OpenFailure::AccessDenied;
        // This detail must appear word for word in the reason shown in the window.
        denied.detail = "/dev/hidraw3: Permission denied";
        return denied;
    }

private:
    HidPlatform& m_inner;
};

TEST(ViewerWindow, ControllerWithoutAccessRightsSaysWhyBelowTheStatusText) {
    sim::SimBus bus;
    bus.AddController(Controller());
    DataOpensDenied platform(bus);
    sim::SimDeviceLister lister(bus);
    RecordingMessages messages;
    ViewerEnvironment env;
    env.platform = &platform;
    env.lister = &lister;
    env.messages = &messages;
    // Built without the Window helper, because the denying platform has to stand between the
    // dialog and the bus.
    COrvantaDlg dialog(env);
    dialog.resize(1920, 1010);  // a maximised window below its title bar
    auto* line = static_cast<QLabel*>(dialog.Control(IDC_STATUS));
    const QString reason =
        "(no access rights: /dev/hidraw3: Permission denied; see \"Real controllers without "
        "root\" in the README)";
    // The status text alone on the first row, the reason below it; every wrapped row inside the
    // line, the line inside the window, and the whole text in the tooltip as well.
    const auto expectShown = [&](const QString& text) {
        EXPECT_EQ(line->text(), text + "\n" + reason);
        EXPECT_EQ(line->toolTip(), line->text());
        // Measures the text wrapped to the line's real width; the height of 1000 is just generous
        // room, so the result is the height the text needs.
        const QRect needed = QFontMetrics(line->font())
                                 .boundingRect(QRect(0, 0, line->width(), 1000), Qt::TextWordWrap,
                                               line->text());
        EXPECT_LE(needed.width(), line->width());
        EXPECT_LE(needed.height(), line->height());
        EXPECT_EQ(line->y(), 960) << "it grows downwards from its place";
        // bottom() is the last row inside the line, so the largest value allowed is the window
        // height minus one.
        EXPECT_LE(line->geometry().bottom(), dialog.height() - 1);
    };
    expectShown("Touchscreen connected, Please press Start button......");
    dialog.OnStart();
    expectShown(kTextHandshakeFailure);

    // A status without a reason is back on the line's own single row.
    dialog.OnDeviceChange(DeviceChange::Arrival, "\\\\?\\HID#Vid_1aad&Pid_000f#7&1234&0&0000");
    EXPECT_EQ(line->text(), kTextDeviceConnected);
    // The line had grown for the reason text, so its size must shrink back along with the text.
    EXPECT_EQ(line->geometry(), QRect(10, 960, 790, 20));
    EXPECT_TRUE(line->toolTip().isEmpty());
}

// A controller another program drives: the holder stands below the status text, and Start takes
// the controller once the holder has let go.
TEST(ViewerWindow, AControllerAnotherProgramDrivesIsNamedUntilItIsFree) {
    sim::SimBus bus;
    bus.AddController(Controller());
    // "1-1" is the simulated controller's place on the bus, the same ending that the device
    // information label shows.
    testing::HeldPlatform platform(bus, "1-1", "kestrune (process 4242)");
    sim::SimDeviceLister lister(bus);
    RecordingMessages messages;
    ViewerEnvironment env;
    env.platform = &platform;
    env.lister = &lister;
    env.messages = &messages;
    COrvantaDlg dialog(env);
    dialog.SetExitWait(50ms);
    const QString holder = QString::fromStdString("(" + platform.InUseText() + ")");
    auto* line = static_cast<QLabel*>(dialog.Control(IDC_STATUS));
    dialog.OnStart();
    EXPECT_EQ(line->text(), QString(kTextHandshakeFailure) + "\n" + holder);
    platform.Release();
    // The same dialog is started again with no new search or restart, so a failed Start must leave
    // it able to try once more.
    dialog.OnStart();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog.Context().statistics.framesDrawn.load() >= 1; }, 30000));
    dialog.OnPause();
}

// Counts the paint events of the signal view and of every other widget of a window.
class PaintCounter final : public QObject {
public:
    // Only widgets that exist now are watched, so the counter is created after the window is
    // complete. Qt drops the filters when the counter is destroyed.
    explicit PaintCounter(QWidget& window, QWidget* view) : m_view(view) {
        window.installEventFilter(this);
        for (QWidget* w : window.findChildren<QWidget*>()) w->installEventFilter(this);
    }
    int others = 0;
    // Kept so that a failed check can name the widget that painted.
    std::vector<QString> otherNames;
    int viewPaints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (object == m_view) {
            ++viewPaints;
        } else {
            ++others;
            otherNames.push_back(object->metaObject()->className() + QString(" ") +
                                 object->objectName());
        }
        // Returning false passes the event on, so counting does not stop a widget from painting.
        return false;
    }

private:
    QWidget* m_view;
};

// While frames stream, the signal view is the only part of the window that paints, and a
// signal that stands still paints nothing at all.
TEST(ViewerWindowPainting, OnlyTheViewPaintsPerFrameAndAStillPictureNotEvenThat) {
    const struct {
        sim::SignalKind signal;
        bool moves;
    } cases[] = {{sim::SignalKind::Ramp, false}, {sim::SignalKind::Touch, true}};
    for (const auto& c : cases) {
        sim::ControllerOptions controller = Controller();
        controller.signal = {c.signal, 0};
        Window w(Controllers{controller});
        w.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dialog.get()));
        SignalView* view = w.dialog->View();
        ASSERT_NE(view, nullptr);
        w.Click(IDC_START);
        ASSERT_TRUE(w.WaitFor([&] { return view->ShowsFrame(); }));
        // Three further frames let the changes caused by Start settle before counting begins.
        ASSERT_TRUE(w.WaitForFrames(w.dialog->Context().statistics.framesDrawn.load() + 3));
        // Delivers repaints already asked for, so that they are not counted against the frames
        // that follow.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);

        PaintCounter counter(*w.dialog, view);
        const uint64_t from = w.dialog->Context().statistics.framesDrawn.load();
        ASSERT_TRUE(w.WaitForFrames(from + 40));
        if (c.moves) {
            // Ten and not 40, because Qt merges repaint requests that come close together, so
            // there may be fewer paints than frames.
            ASSERT_TRUE(w.WaitFor([&] { return counter.viewPaints >= 10; }));
        }
        // Requests still waiting are delivered before the counts are read, so a late paint of
        // another widget is not missed.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        EXPECT_EQ(counter.others, 0) << (counter.otherNames.empty()
                                             ? std::string()
                                             : counter.otherNames.front().toStdString());
        if (c.moves) {
            EXPECT_GT(counter.viewPaints, 0);
        } else {
            EXPECT_EQ(counter.viewPaints, 0) << "an unchanged picture repaints nothing";
        }
        w.Click(IDC_PAUSE);
        EXPECT_TRUE(w.dialog->Acquisition_().WaitForWorker(30s));
    }
}

// The view copies only the boxes where pictures differ, into the larger rectangles the toolkit is
// asked to repaint: after a moving signal has streamed, the window's own pixels (its backing
// store) show exactly the newest picture.
TEST(ViewerWindowPainting, TheWindowShowsTheNewestPictureAfterPartialPaints) {
    sim::ControllerOptions controller = Controller();
    controller.signal = {sim::SignalKind::Touch, 0};
    Window w(Controllers{controller});
    w.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dialog.get()));
    SignalView* view = w.dialog->View();
    w.Click(IDC_START);
    ASSERT_TRUE(w.WaitFor([&] { return view->ShowsFrame(); }));
    // Counting starts after the first frame is shown, so the 20 paints awaited are those of later
    // changes.
    PaintCounter counter(*w.dialog, view);
    ASSERT_TRUE(w.WaitFor([&] { return counter.viewPaints >= 20; }));
    // The picture must stop changing before it is compared, so the worker is also waited for.
    w.Click(IDC_PAUSE);
    ASSERT_TRUE(w.dialog->Acquisition_().WaitForWorker(30s));

    QBackingStore* store = w.dialog->backingStore();
    ASSERT_NE(store, nullptr);
    // The cast to QImage below is valid only for this kind of paint device.
    ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
    const auto shows = [&] {
        const QImage& picture = w.dialog->LatestPicture();
        const QImage& window = *static_cast<const QImage*>(store->paintDevice());
        // mapTo gives the view's corner in logical units, while the backing store is addressed in
        // device pixels, hence the factor.
        const QPoint at = view->mapTo(w.dialog.get(), QPoint(0, 0)) * window.devicePixelRatio();
        for (int y = 0; y < picture.height(); ++y) {
            // Each pixel is compared as one 32-bit value, row by row, with the window's row
            // shifted by the view's corner.
            const auto* want = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
            const auto* got =
                reinterpret_cast<const uint32_t*>(window.constScanLine(at.y() + y)) + at.x();
            if (!std::equal(want, want + picture.width(), got)) return false;
        }
        return true;
    };
    // The last picture's paint may still be on its way.
    EXPECT_TRUE(w.WaitFor(shows, 10s));
    EXPECT_GT(counter.viewPaints, 0);
}

}  // namespace
}  // namespace irtouch
