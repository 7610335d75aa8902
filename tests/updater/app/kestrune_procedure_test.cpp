// The window while a procedure runs, against a scripted controller so that every step is known:
// the bar moves and the window paints while the worker talks to the controller, no input
// reaches the window, status ticks are held except inside the procedure's own message boxes,
// and one held tick is taken after it. Also the census's failure boxes, which must not pile up.

#include <gtest/gtest.h>

#include <numeric>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "link/dfu_protocol.h"
#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/updater/app/window_test_support.h"
#include "updater/app/kestrune_controls.h"
#include "updater/app/kestrune_dlg.h"

namespace irtouch {
namespace {

using namespace irtouch::testing;

Report Reply(uint8_t code) {
    Report r;
    BeginReport(r, 0x00, code);
    SealReport(r);
    return r;
}

// The announced layout: blocks of 1024 bytes into a region of 0x18000.
Report LayoutReply() {
    Report r = Reply(0x80);
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    r[dfu::kLayoutVariantOffset] = 0x88;
    r[dfu::kLayoutVariantOffset + 1] = 0x02;
    put32(dfu::kLayoutBlockSizeOffset, 1024);
    put32(dfu::kLayoutAppStartOffset, 0x08004000);
    put32(dfu::kLayoutAppLengthOffset, 0x18000);
    SealReport(r);
    return r;
}

struct ScriptedRig {
    ScriptedRig() : device(platform.Add("dfu", 0xDF51, 0xDF51)) {
        lister.entries = {{"USB\\VID_DF51&PID_DF51\\5&1", true}};
    }
    // A controller that confirms everything of a download of `packets` data packets.
    void Accepting(int packets) {
        device.reads.push_back({TransferResult::Ok, Reply(0x90)});
        device.reads.push_back({TransferResult::Ok, LayoutReply()});
        device.reads.push_back({TransferResult::Ok, Reply(0x81)});
        for (int i = 0; i < packets; ++i) device.reads.push_back({TransferResult::Ok, Reply(0x82)});
        device.reads.push_back({TransferResult::Ok, Reply(0x83)});
    }
    FakeHidPlatform platform;
    FakeInterface& device;
    CountingLister lister;
};

struct ProcedureWindow {
    explicit ProcedureWindow(ScriptedRig& rig) {
        UpdaterEnvironment env;
        env.platform = &rig.platform;
        env.lister = &rig.lister;
        env.boxes = &boxes;
        env.settingsPath = files.Path("none.ini");
        env.startStatusTimer = false;
        dialog = std::make_unique<CKestruneDlg>(env);
        dialog->show();
    }
    bool Enabled(int id) const { return dialog->Control(id)->isEnabled(); }
    QProgressBar* Progress() const {
        return static_cast<QProgressBar*>(dialog->Control(IDC_PROGRESS));
    }
    TempFiles files;
    RecordingBoxes boxes;
    std::unique_ptr<CKestruneDlg> dialog;
};

TEST(UpdaterWindowProcedure, TicksAreHeldWhileItRunsExceptInsideItsBoxesAndOneIsTakenAfter) {
    ScriptedRig rig;
    ProcedureWindow w(rig);
    w.dialog->OnStatusTick();
    ASSERT_EQ(w.dialog->windowTitle(), ":P The download device is connected...");
    // A plain image of one block: no information box, no match box; 19 packets.
    w.dialog->OnChosenFile(w.files.Write("one-block.rom", SampleImage(1024)));
    w.dialog->OnStatusTick();
    ASSERT_TRUE(w.Enabled(IDC_DOWNLOAD));
    rig.Accepting(19);
    const int walksBefore = rig.lister.walks;

    // Each step of the bar is a moment when the worker is between transfers.
    std::vector<int> positions;
    std::vector<int> walksAtEachStep;
    bool heldTitle = true;
    QObject::connect(w.Progress(), &QProgressBar::valueChanged, [&](int value) {
        if (!w.dialog->ProcedureRunning()) return;
        positions.push_back(value);
        const QString title = w.dialog->windowTitle();
        w.dialog->OnStatusTick();
        w.dialog->OnStatusTick();
        walksAtEachStep.push_back(rig.lister.walks);
        heldTitle &= w.dialog->windowTitle() == title;
    });
    // Inside the completion box a tick acts, and sees the procedure still busy.
    QString titleInBox;
    bool actionsInBox = true;
    int barInBox = -1;
    bool barShownInBox = false;
    w.boxes.whileOpen = [&](const RecordedBox& box) {
        if (box.text != "Download completed......") return;
        w.dialog->OnStatusTick();
        titleInBox = w.dialog->windowTitle();
        actionsInBox = w.Enabled(IDC_DOWNLOAD) || w.Enabled(IDC_ERASE);
        barInBox = w.Progress()->value();
        barShownInBox = w.Progress()->isVisible();
    };

    QTest::mouseClick(static_cast<QPushButton*>(w.dialog->Control(IDC_DOWNLOAD)), Qt::LeftButton);

    // The bar moved while the worker ran, one packet at a time, and was reset after the
    // completion box.
    std::vector<int> expected(19);
    std::iota(expected.begin(), expected.end(), 1);
    expected.push_back(0);
    EXPECT_EQ(positions, expected);
    // No tick acted outside a box: the census ran only inside the completion box.
    std::vector<int> expectedWalks(19, walksBefore);
    expectedWalks.push_back(walksBefore + 1);
    EXPECT_EQ(walksAtEachStep, expectedWalks);
    EXPECT_TRUE(heldTitle);
    ASSERT_EQ(w.boxes.Texts(), (std::vector<std::string>{"Download completed......"}));
    EXPECT_TRUE(w.boxes.shown.front().onWindowThread);
    EXPECT_EQ(titleInBox, ":) The download device is connected...");
    EXPECT_FALSE(actionsInBox) << "busy: Download and Erase stay off";
    EXPECT_EQ(barInBox, 19);
    EXPECT_TRUE(barShownInBox);
    // One tick inside the box and exactly one of the many held ones after it.
    EXPECT_EQ(rig.lister.walks, walksBefore + 2);
    EXPECT_EQ(w.dialog->windowTitle(), ":) The download device is connected...");
    EXPECT_EQ(w.dialog->BlinkPhase(), 4);
    EXPECT_TRUE(w.Enabled(IDC_DOWNLOAD) && w.Enabled(IDC_ERASE) && w.Enabled(IDC_BROWSE) &&
                w.Enabled(IDC_PATH));
    EXPECT_FALSE(w.Progress()->isVisible());
    EXPECT_EQ(w.Progress()->value(), 0);
    EXPECT_EQ(w.dialog->Context().state.m_busy, 0);
}

TEST(UpdaterWindowProcedure, NoClickKeyOrCloseReachesTheWindowWhileItRuns) {
    ScriptedRig rig;
    ProcedureWindow w(rig);
    w.dialog->OnStatusTick();
    w.dialog->OnChosenFile(w.files.Write("two-blocks.rom", SampleImage(2000)));
    w.dialog->OnStatusTick();
    rig.Accepting(38);
    w.dialog->setResult(-1);
    bool tried = false;
    bool closeRefused = false;
    QObject::connect(w.Progress(), &QProgressBar::valueChanged, [&](int value) {
        if (value != 5) return;
        tried = true;
        auto* cancel = static_cast<QPushButton*>(w.dialog->Control(IDC_CANCEL));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::keyClick(w.dialog.get(), Qt::Key_Escape);
        closeRefused = !w.dialog->close();
        // Clicking Download again would start a second procedure.
        QTest::mouseClick(static_cast<QPushButton*>(w.dialog->Control(IDC_BROWSE)),
                          Qt::LeftButton);
    });
    w.dialog->OnDownload();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(w.dialog->isVisible());
    EXPECT_EQ(w.dialog->result(), -1);
    // Only the completion: Browse opened no file dialog, and nothing was sent twice.
    EXPECT_EQ(w.boxes.Texts(), (std::vector<std::string>{"Download completed......"}));
    EXPECT_TRUE(rig.device.reads.empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.dialog->isVisible()) << "nothing was deferred until the end";
}

// While the procedure runs, the window shows that it is busy: the wait cursor over it and over
// every control that would take a click (Cancel too), and a move over the brand icon does not
// bring back the hand that invites a click. Afterwards each has its own cursor again.
TEST(UpdaterWindowProcedure, TheWaitCursorShowsWhileItRuns) {
    ScriptedRig rig;
    ProcedureWindow w(rig);
    w.dialog->OnStatusTick();
    w.dialog->OnChosenFile(w.files.Write("one-block.rom", SampleImage(1024)));
    w.dialog->OnStatusTick();
    rig.Accepting(19);
    QWidget* cancel = w.dialog->Control(IDC_CANCEL);
    QWidget* brand = w.dialog->Control(IDC_BRAND);
    std::vector<Qt::CursorShape> during;
    QObject::connect(w.Progress(), &QProgressBar::valueChanged, [&](int value) {
        if (value != 5) return;
        QTest::mouseMove(w.dialog.get(), brand->geometry().center());
        during = {w.dialog->cursor().shape(), cancel->cursor().shape(),
                  w.dialog->Control(IDC_OPTIONS)->cursor().shape(),
                  w.dialog->Control(IDC_PATH)->cursor().shape()};
    });
    w.dialog->OnDownload();
    EXPECT_EQ(during, (std::vector<Qt::CursorShape>(4, Qt::WaitCursor)));
    EXPECT_EQ(cancel->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(w.dialog->Control(IDC_PATH)->cursor().shape(), Qt::IBeamCursor);
    EXPECT_NE(w.dialog->cursor().shape(), Qt::WaitCursor);
}

TEST(UpdaterWindowProcedure, ConnectAndDefaultRunTheirProceduresOffTheWindowThread) {
    ScriptedRig rig;
    rig.device.attributes = {0x1AAD, 0x000F, 0};
    rig.lister.entries = {{"USB\\VID_1AAD&PID_000F\\5&1", true}};
    ProcedureWindow w(rig);
    ASSERT_TRUE(w.Enabled(IDC_CONNECT));
    // Default: the factory settings read, then written back.
    Report defaults = Reply(0xEE);
    for (std::size_t i = 4; i < 63; ++i) defaults[i] = static_cast<uint8_t>(i * 3);
    SealReport(defaults);
    rig.device.reads.push_back({TransferResult::Ok, defaults});
    rig.device.reads.push_back({TransferResult::Ok, Reply(0xEB)});
    QTest::mouseClick(static_cast<QPushButton*>(w.dialog->Control(IDC_DEFAULT)), Qt::LeftButton);
    ASSERT_EQ(w.boxes.Texts(),
              (std::vector<std::string>{"Restore factory settings successfully :)"}));
    EXPECT_TRUE(w.boxes.shown.back().onWindowThread);

    // Connect with Options ticked: the settings are read and rewritten before the switch.
    QTest::mouseClick(w.dialog->Control(IDC_OPTIONS), Qt::LeftButton);
    rig.device.written.clear();
    rig.device.reads.push_back({TransferResult::Ok, Reply(0xEC)});
    rig.device.reads.push_back({TransferResult::Ok, Reply(0xEB)});
    rig.device.reads.push_back({TransferResult::Ok, Reply(0x90)});
    QTest::mouseClick(static_cast<QPushButton*>(w.dialog->Control(IDC_CONNECT)), Qt::LeftButton);
    std::vector<int> codes;
    for (const auto& report : rig.device.written) codes.push_back(report[3]);
    EXPECT_EQ(codes, (std::vector<int>{0x6C, 0x6B, 0x10}));
    EXPECT_EQ(w.boxes.shown.size(), 1u) << "a confirmed switch says nothing";
}

TEST(UpdaterWindowCensus, AtMostOneFailureBoxIsOpenAndTheTickGoesOnAfterIt) {
    ScriptedRig rig;
    rig.lister.fail = true;
    ProcedureWindow w(rig);
    w.boxes.whileOpen = [&](const RecordedBox&) {
        // Ticks keep falling due while the box is open and run inside it; a box they opened
        // would stand on this one.
        if (w.boxes.shown.size() > 1) return;
        for (int i = 0; i < 3; ++i) w.dialog->OnStatusTick();
    };
    w.dialog->OnStatusTick();
    ASSERT_EQ(w.boxes.shown.size(), 1u);
    EXPECT_EQ(w.boxes.shown[0].text, "Failed Get System Device List!!!:(");
    EXPECT_EQ(w.boxes.shown[0].caption, "Kestrune");
    // A plain OK box, as the census's own failure boxes are: no icon.
    EXPECT_EQ(w.boxes.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(rig.lister.walks, 4) << "the nested ticks took the census";
    EXPECT_EQ(w.dialog->BlinkPhase(), 4) << "and each counted, the outer one after the box";
    // Once the box is closed, the next failure gets its box again.
    w.dialog->OnStatusTick();
    EXPECT_EQ(w.boxes.shown.size(), 2u);
}

}  // namespace
}  // namespace irtouch
