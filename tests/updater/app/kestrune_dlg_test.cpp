// The updater's window, headless, against the simulated bus (or, where a procedure must be
// scripted step by step, a scripted HID platform): start-up, the status ticks, files chosen and
// dropped, the path box, Options, the ways the window ends, the brand icon and the instructions.

#include "updater/app/kestrune_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>
#include <QUrl>

#include "tests/support/held_platform.h"
#include "tests/updater/app/window_fixture.h"
#include "updater/app/firmware_file_dialog.h"
#include "updater/app/instructions_dlg.h"
#include "updater/app/kestrune_controls.h"
#include "updater/app/path_box.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {
namespace {

using namespace irtouch::testing;

// Shown in the path box, and held in m_filePath, while no file is taken. Tests compare against it
// to tell a refused or cancelled choice from an accepted one.
constexpr const char* kPrompt = "Please open your firmware file......";

// A file without a header, so its whole length is the image: the Browse test writes 4000 bytes and
// expects m_imageLength to be 4000.
std::vector<uint8_t> PlainImage(std::size_t size) { return SampleImage(size); }

// Vendor and product id both get the value of vid, the pattern the simulated download controller
// also shows (VID_DF51 with PID_DF51). bodySize counts only the body, so the file made is longer
// than that by its header.
std::vector<uint8_t> HeaderImage(std::size_t bodySize, uint16_t vid = 0xDF51) {
    FirmwareFileFields fields;
    fields.usbVid = fields.usbPid = vid;
    fields.body = SampleImage(bodySize);
    return MakeFirmwareFile(fields);
}

TEST(UpdaterWindow, StartUpLayoutTextsEnablingAndFocus) {
    SimRig rig;
    // This test lets the window start its real timer to check that it is armed. The others leave
    // the argument out and call Tick() themselves, so the number of ticks is exact and no test
    // waits for the clock.
    Window w(rig.bus, rig.lister, {}, /*startTimer=*/true);
    CKestruneDlg& d = *w.dialog;

    // Arial 8 point at 96 dpi, through its metric twin: base units 6 x 12.
    EXPECT_EQ(QFontInfo(d.font()).family(), "Liberation Sans");
    // With base units 6 x 12, a dialog unit is 6/4 pixels across and 12/8 down, so 1.5 both ways.
    // 310 x 70 units give 465 x 105 pixels, and halves round up: a left edge of 209 units is
    // 313.5, hence the 314 expected for Cancel.
    EXPECT_EQ(d.size(), QSize(465, 105));
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "the frame does not resize";
    EXPECT_EQ(d.Control(IDC_CANCEL)->geometry(), QRect(314, 62, 75, 27));
    EXPECT_EQ(d.Control(IDC_PATH)->geometry(), QRect(15, 21, 329, 23));
    // The bar spans the full width and sits flush with the lower border: 93 + 12 = 105, the height
    // of the window.
    EXPECT_EQ(d.Control(IDC_PROGRESS)->geometry(), QRect(0, 93, 465, 12));
    EXPECT_EQ(d.Control(IDC_ERASE)->geometry(), QRect(402, 62, 48, 27));
    // The icon control takes the icon's size, and its rectangle is the hot one.
    EXPECT_EQ(d.Control(IDC_BRAND)->geometry(), QRect(429, 17, 32, 32));
    // Right and bottom lie one past the icon's last pixel: 429 + 32 = 461 and 17 + 32 = 49. The
    // hit test relies on these bounds, see BrandIconHotRectangleLeavesOutItsEdge.
    EXPECT_EQ(d.HotRect(), (EdgeRect{429, 17, 461, 49}));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(d.acceptDrops());
    EXPECT_FALSE(w.Path()->acceptDrops()) << "files dropped on the path box go to the window";

    // The device line starts as a run of blanks. The first tick replaces it, with an empty text
    // when nothing is connected.
    const std::pair<int, const char*> texts[] = {
        {IDC_CANCEL, "Cancel"},   {IDC_BROWSE, "Browse"},
        {IDC_DOWNLOAD, "Download"}, {IDC_FILE_PATH_LABEL, "File Path:"},
        {IDC_SLOGAN, "Steady Hands, Clear Signals!"}, {IDC_CONNECT, "Connect"},
        {IDC_DEFAULT, "Default"}, {IDC_OPTIONS, "Options"}, {IDC_ERASE, "Erase"},
        {IDC_PATH, kPrompt},     {IDC_DEV_INFO, "                                  "},
    };
    for (const auto& [id, text] : texts) EXPECT_EQ(w.Text(id), text) << id;

    EXPECT_EQ(w.Title(), ":) The touchscreen is connected...");
    // The order is Connect, Download, Erase, Default. A rig made without arguments has one
    // touchscreen attached, so Connect and Default are offered, while Download and Erase also need
    // a file and a download controller.
    EXPECT_EQ(w.Actions(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(w.Enabled(IDC_BROWSE) && w.Enabled(IDC_PATH) && w.Enabled(IDC_CANCEL));
    // The dialog has not been shown yet, so isVisible() would be false for every child.
    // isVisibleTo asks whether the bar would appear once its parent does, which is what tells a
    // hidden bar from a waiting one.
    EXPECT_FALSE(w.Progress()->isVisibleTo(&d));
    EXPECT_EQ(w.Progress()->value(), 0);
    EXPECT_FALSE(static_cast<QCheckBox*>(d.Control(IDC_OPTIONS))->isChecked());
    EXPECT_EQ(w.State().m_optionsChecked, 0);
    EXPECT_EQ(w.State().m_fileReady, 0);
    EXPECT_EQ(w.State().m_filePath, kPrompt);
    EXPECT_TRUE(w.boxes.shown.empty());
    EXPECT_EQ(rig.lister.walks, 0) << "the census belongs to the ticks";
    EXPECT_TRUE(d.StatusTimer().isActive());
    EXPECT_EQ(d.StatusTimer().interval(), 500);

    // Tab order is template order, over the controls that take the focus.
    std::vector<int> chain;
    // Qt's focus chain is a ring, so the walk may start at any member and is complete when it
    // meets that one again. Starting at Cancel puts the first control of the template first in the
    // list.
    QWidget* from = d.Control(IDC_CANCEL);
    for (QWidget* f = from; chain.size() < 20;) {
        // The ring also holds the dialog itself and may hold inner widgets of a control, so only
        // direct children that accept Tab count. Each control's object name is its numeric id,
        // which toInt reads back.
        if (f->parentWidget() == &d && f->focusPolicy() & Qt::TabFocus)
            chain.push_back(f->objectName().toInt());
        f = f->nextInFocusChain();
        if (f == from) break;
    }
    EXPECT_EQ(chain, (std::vector<int>{IDC_CANCEL, IDC_BROWSE, IDC_DOWNLOAD, IDC_PATH,
                                       IDC_CONNECT, IDC_DEFAULT, IDC_OPTIONS, IDC_ERASE}));
    d.show();
    // focusWidget gives the child that has the focus within this window even if the window is not
    // the active one, so the check does not depend on a window manager.
    EXPECT_EQ(d.focusWidget(), d.Control(IDC_CANCEL));
}

// No tick is made here, so title and buttons are those the window takes while it is constructed.
// That is why download mode shows ":)" here and ":P" after the first tick in the next test.
TEST(UpdaterWindow, StartUpFormForEachSituation) {
    struct Case {
        const char* what;
        Controllers controllers;
        const char* title;
        std::vector<bool> actions;  // Connect, Download, Erase, Default
    };
    const Case cases[] = {
        {"nothing", {}, ":( No device connected...", {false, false, false, false}},
        // No face cycles at start-up, and no file is ready yet.
        {"download mode", {DownloadIds()}, ":) The download device is connected...",
         {false, false, false, false}},
        {"too many", {Touchscreen(), DownloadIds()},
         ":( Not support too many devices connected...", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SimRig rig(c.controllers);
        Window w(rig.bus, rig.lister);
        EXPECT_EQ(w.Title(), c.title) << c.what;
        EXPECT_EQ(w.Actions(), c.actions) << c.what;
    }
}

// The cases show that the count goes by kind and vendor, not by device. Two controllers of one
// download vendor still read as the download device, while two download vendors, or two different
// touchscreens, are too many. The device line names the first controller found, even when there
// are too many.
TEST(UpdaterWindow, EachTickTakesTheCensusCountsAndSetsTitleAndButtons) {
    struct Case {
        const char* what;
        Controllers controllers;
        const char* settings;  // the settings file's text; null for none
        const char* title;
        std::vector<bool> actions;  // Connect, Download, Erase, Default
        const char* deviceLine;
    };
    // Download and Erase are off in every row because no file has been chosen. In the last row the
    // ids are written once in hexadecimal and once in decimal: 15 is 0x000F, the touchscreen's
    // product id, so both notations must be read for the device to match.
    const Case cases[] = {
        {"nothing", {}, nullptr, ":( No device connected...", {false, false, false, false}, ""},
        {"touchscreen", {Touchscreen()}, nullptr, ":) The touchscreen is connected...",
         {true, false, false, true}, "Dev Info:USB\\VID_1AAD&PID_000F\\1-1"},
        {"both brand touchscreens", {Controller(0x8342, 0x010A), Controller(0x1FF7, 0x0007)},
         nullptr, ":( Not support too many devices connected...", {false, false, false, false},
         "Dev Info:USB\\VID_8342&PID_010A\\1-1"},
        {"two of one download vendor", {DownloadIds(), DownloadIds()}, nullptr,
         ":P The download device is connected...", {false, false, false, false},
         "Dev Info:USB\\VID_DF51&PID_DF51\\1-1"},
        {"two download vendors", {DownloadIds(0xDF51), DownloadIds(0xDF52)}, nullptr,
         ":( Not support too many devices connected...", {false, false, false, false},
         "Dev Info:USB\\VID_DF51&PID_DF51\\1-1"},
        // A configured device counts as the download-mode controller, whatever it is.
        {"configured touchscreen", {Touchscreen()}, "[USB_VID_PID]\nUSB_VID=0x1AAD\nUSB_PID=15\n",
         ":P The download device is connected...", {false, false, false, false},
         "Dev Info:USB\\VID_1AAD&PID_000F\\1-1"},
    };
    for (const Case& c : cases) {
        SimRig rig(c.controllers);
        TempFiles files;
        std::string settings;
        if (c.settings != nullptr) {
            const std::string text = c.settings;
            settings = files.Write("oviktouch.ini", std::vector<uint8_t>(text.begin(), text.end()));
        }
        Window w(rig.bus, rig.lister, settings);
        w.Tick();
        // Construction makes no walk and a tick makes exactly one, so the count is 1 and not 2.
        EXPECT_EQ(rig.lister.walks, 1) << c.what;
        EXPECT_EQ(w.Title(), c.title) << c.what;
        EXPECT_EQ(w.Actions(), c.actions) << c.what;
        EXPECT_EQ(w.Text(IDC_DEV_INFO), c.deviceLine) << c.what;
        // The settings file that changes what is counted is said, with the ids it names.
        EXPECT_EQ(w.dialog->Control(IDC_DEV_INFO)->toolTip().contains(
                      "is in effect: only the device with USB_VID=0x1AAD, USB_PID=0x000F"),
                  c.settings != nullptr)
            << c.what;
    }
}

// A controller another program drives: the title says who, no button acts on it, and the window
// goes on counting and takes the controller once the holder lets go.
TEST(UpdaterWindow, AControllerAnotherProgramDrivesIsSaidUntilItIsFree) {
    SimRig rig;
    // The platform wraps the simulated bus and reports the controller at port 1-1 as held by the
    // named process. The window is given this wrapper in place of the bus, while the lister still
    // finds the device.
    HeldPlatform held(rig.bus, "1-1", "orvanta (process 4242)");
    Window w(held, rig.lister);
    w.Tick();
    EXPECT_EQ(w.Title().toStdString(), ":( " + held.InUseText());
    EXPECT_EQ(w.Actions(), (std::vector<bool>{false, false, false, false}));
    // Releasing changes nothing in the window by itself; the next tick notices that the controller
    // is free and sets title and buttons again.
    held.Release();
    w.Tick();
    EXPECT_EQ(w.Title(), ":) The touchscreen is connected...");
    EXPECT_EQ(w.Actions(), (std::vector<bool>{true, false, false, true}));
}

// The cycle has five steps, ":P", ":b" and three times ":)", and each tick in the download state
// moves it on by one. The sixth tick therefore shows ":P" again.
TEST(UpdaterWindow, BlinkCycleOverFiveTicksGoesOnWhereItStopped) {
    SimRig rig({DownloadIds()});
    Window w(rig.bus, rig.lister);
    std::vector<std::string> faces;
    const auto tickFace = [&] {
        w.Tick();
        // The face is the first two characters of the title; the words after it do not change
        // during the cycle.
        faces.push_back(w.Title().left(2).toStdString());
    };
    for (int i = 0; i < 6; ++i) tickFace();
    EXPECT_EQ(faces, (std::vector<std::string>{":P", ":b", ":)", ":)", ":)", ":P"}));

    // Unplugged and back: the cycle is not reset by leaving the state.
    rig.bus.Detach(0);
    // This tick finds no device and must not advance the cycle. The sixth tick showed step one, so
    // the next face is ":b", step two; had the empty tick counted, it would be ":)".
    w.Tick();
    EXPECT_EQ(w.Title(), ":( No device connected...");
    rig.bus.Attach(0);
    faces.clear();
    tickFace();
    EXPECT_EQ(faces, (std::vector<std::string>{":b"}));
}

TEST(UpdaterWindow, DownloadAndEraseNeedAReadyFileAndExactlyOneDownloadController) {
    SimRig rig({DownloadIds(), DownloadIds(0xDF52)});
    // The second controller, of another download vendor, is made with the rig but unplugged before
    // the window exists, so the test can add and remove it later by its index.
    rig.bus.Detach(1);
    Window w(rig.bus, rig.lister);
    // Ticks first, then reads, so each check sees the buttons as the census just left them and not
    // as an earlier step did.
    const auto downloadAndErase = [&] {
        w.Tick();
        return std::make_pair(w.Enabled(IDC_DOWNLOAD), w.Enabled(IDC_ERASE));
    };
    EXPECT_EQ(downloadAndErase(), std::make_pair(false, false)) << "no file yet";
    w.dialog->OnChosenFile(w.files.Write("plain.rom", PlainImage(2000)));
    // Asserted, not just expected: without the ready flag the later checks would fail for a reason
    // that has nothing to do with the controllers.
    ASSERT_EQ(w.State().m_fileReady, 1);
    EXPECT_EQ(downloadAndErase(), std::make_pair(true, true));
    rig.bus.Attach(1);
    EXPECT_EQ(downloadAndErase(), std::make_pair(false, false)) << "two download vendors";
    rig.bus.Detach(1);
    EXPECT_EQ(downloadAndErase(), std::make_pair(true, true));
    // Set by hand, with no procedure started. File and controller still allow both buttons at this
    // point, so the busy flag alone must turn them off.
    w.State().m_busy = 1;
    EXPECT_EQ(downloadAndErase(), std::make_pair(false, false)) << "a procedure runs";
}

// A drop is taken whole or refused whole. Two files that would each pass alone are refused
// together, and the first is not picked out; a refusal leaves the prompt in the path box and the
// ready flag at 0.
TEST(UpdaterWindow, DroppedFiles) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
        std::vector<std::string> messages;
        bool accepted;
    };
    std::vector<uint8_t> damaged = HeaderImage(500);
    // One flipped bit is enough to make the file's check fail. The index must lie inside the file,
    // since operator[] on a vector does not check its range, so keep it below the total length
    // when changing the body size.
    damaged[1100] ^= 0x01;
    const Case cases[] = {
        {"one plain image", {{"image.rom", PlainImage(3000)}}, {}, true},
        {"one header file, any letter case", {{"IMAGE.TpRoM", HeaderImage(500)}},
         {"Firmware Info:"}, true},
        {"two files", {{"a.rom", PlainImage(10)}, {"b.rom", PlainImage(10)}},
         {"The file size is not correct!!!"}, false},
        {"another extension", {{"image.rom.bak", PlainImage(10)}},
         {"Not found the download file!!!"}, false},
        {"a damaged header file", {{"bad.rom", damaged}},
         {"Check failed, the file has been destroyed.!!!\n \nPlease select other firmware "
          "files..."},
         false},
    };
    for (const Case& c : cases) {
        SimRig rig;
        Window w(rig.bus, rig.lister);
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : c.files) paths.push_back(w.files.Write(name, bytes));
        w.Drop(paths);
        std::vector<std::string> said;
        // An accepted header file brings a box with details of the firmware, of which only the
        // first 14 characters, the length of "Firmware Info:", are compared. Refusals are compared
        // in full.
        for (const auto& box : w.boxes.shown)
            said.push_back(box.caption == ":)" ? box.text.substr(0, 14) : box.text);
        EXPECT_EQ(said, c.messages) << c.what;
        // A plain image is accepted without a box, so this loop has nothing to check for it; the
        // empty message list above covers that case.
        for (const auto& box : w.boxes.shown)
            EXPECT_EQ(box.caption, c.accepted ? ":)" : ":(") << c.what;
        EXPECT_EQ(w.State().m_fileReady, c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(w.Text(IDC_PATH).toStdString(), c.accepted ? paths.front() : kPrompt) << c.what;
    }
}

TEST(UpdaterWindow, PathBoxEditsByTheUserSetTheReadyFlagTheProgramsOwnDoNot) {
    SimRig rig({DownloadIds()});
    Window w(rig.bus, rig.lister);
    // Shown first, because the last part checks that the window is still visible after Return,
    // which would mean nothing for a window never shown.
    w.dialog->show();
    // The program writes the prompt back after a refused file: not ready.
    std::vector<uint8_t> damaged = HeaderImage(100);
    damaged[1050] ^= 0x10;
    w.Drop({w.files.Write("bad.rom", damaged)});
    EXPECT_EQ(w.Text(IDC_PATH), kPrompt);
    EXPECT_EQ(w.State().m_fileReady, 0);

    // Selecting the prompt makes the first typed character replace it; otherwise the path would be
    // added to the prompt's text.
    w.Path()->selectAll();
    QTest::keyClicks(w.Path(), "/no/such/file.rom");
    // The path names no existing file, so the flag says only that the user has entered something.
    // Whether the file can be read is not looked at here, and the buttons come on at the next tick
    // all the same.
    EXPECT_EQ(w.State().m_fileReady, 1) << "any text the user types";
    EXPECT_EQ(w.State().m_filePath, "/no/such/file.rom");
    w.Tick();
    EXPECT_TRUE(w.Enabled(IDC_DOWNLOAD));
    EXPECT_TRUE(w.Enabled(IDC_ERASE));

    // Return stays in the box: it neither presses a button nor ends the window.
    QTest::keyClick(w.Path(), Qt::Key_Return);
    EXPECT_TRUE(w.dialog->isVisible());
    EXPECT_EQ(w.Text(IDC_PATH), "/no/such/file.rom");
}

TEST(UpdaterWindow, OptionsIsTakenAtEachClick) {
    SimRig rig;
    Window w(rig.bus, rig.lister);
    auto* options = static_cast<QCheckBox*>(w.dialog->Control(IDC_OPTIONS));
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_EQ(w.State().m_optionsChecked, 1);
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_EQ(w.State().m_optionsChecked, 0);
}

// Three ways out give Rejected: Cancel, Esc and the close box. Enter depends on the focus: it
// presses a focused button, stays inside the path box, and on the Options box acts as OK and gives
// Accepted.
TEST(UpdaterWindow, CancelEscapeCloseBoxAndEnterEndTheWindow) {
    struct Case {
        const char* what;
        std::function<void(Window&)> act;
        bool ends;
        int result;
    };
    const Case cases[] = {
        {"Cancel", [](Window& w) { QTest::mouseClick(w.Button(IDC_CANCEL), Qt::LeftButton); },
         true, QDialog::Rejected},
        {"Esc", [](Window& w) { QTest::keyClick(w.dialog->focusWidget(), Qt::Key_Escape); }, true,
         QDialog::Rejected},
        {"close box", [](Window& w) { w.dialog->close(); }, true, QDialog::Rejected},
        // Enter on a push button presses that button.
        {"Enter on Cancel",
         [](Window& w) { QTest::keyClick(w.Button(IDC_CANCEL), Qt::Key_Return); }, true,
         QDialog::Rejected},
        // Anywhere else it is the dialog's OK: the controls' values are taken, and it ends.
        {"Enter on Options",
         [](Window& w) {
             auto* options = w.dialog->Control(IDC_OPTIONS);
             // The box is ticked by setChecked, which emits no clicked signal, so the click path
             // tested in OptionsIsTakenAtEachClick is not used. The value must reach
             // m_optionsChecked when Enter takes over the controls' values.
             options->setFocus();
             static_cast<QCheckBox*>(options)->setChecked(true);
             QTest::keyClick(options, Qt::Key_Enter);
             EXPECT_EQ(w.State().m_optionsChecked, 1);
         },
         true, QDialog::Accepted},
        {"Enter in the path box", [](Window& w) { QTest::keyClick(w.Path(), Qt::Key_Enter); },
         false, 0},
        // Enter ends the program from the Options box, so no button may be drawn as the one
        // Enter would press, wherever the focus has been before.
        {"Enter on Options after Browse had the focus",
         [](Window& w) {
             // In a Qt dialog an auto-default button takes the default mark when it gets the
             // focus. Giving it to Browse first checks that no mark stays behind, there or on
             // another button, once Options has the focus.
             w.Button(IDC_BROWSE)->setFocus();
             auto* options = w.dialog->Control(IDC_OPTIONS);
             options->setFocus();
             for (QPushButton* button : w.dialog->findChildren<QPushButton*>())
                 EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
             QTest::keyClick(options, Qt::Key_Enter);
         },
         true, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SimRig rig;
        Window w(rig.bus, rig.lister);
        w.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dialog.get()));
        // QDialog::Rejected is 0, which is also the result of a fresh dialog. Setting -1 first
        // makes sure that a 0 read later was put there by the way the window ended.
        w.dialog->setResult(-1);
        c.act(w);
        EXPECT_EQ(!w.dialog->isVisible(), c.ends) << c.what;
        // The result is only meaningful for a window that ended; the 0 in the path box row just
        // fills the field.
        if (c.ends) {
            EXPECT_EQ(w.dialog->result(), c.result) << c.what;
        }
    }
}

// The instructions dialog that `action` opens: its text, or nothing when none opened.
std::optional<QString> InstructionsOpenedBy(const std::function<void()>& action) {
    std::optional<QString> text;
    // The callback runs while the dialog is open and copies its text out. If the action opens no
    // such dialog, the callback does not run and the optional stays empty, which callers read as
    // "nothing opened".
    WithModal<updater::CAboutDlg>(action, [&](updater::CAboutDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Instructions");
        text = d.Edit()->toPlainText();
    });
    return text;
}

// Both bounds are excluded on each axis: left < x < right and top < y < bottom. With the start-up
// rectangle 429 to 461, x = 429 and 461 are outside while 430 and 460 are inside; down the other
// axis 17 and 49 are outside, 18 and 48 inside.
TEST(UpdaterWindow, BrandIconHotRectangleLeavesOutItsEdge) {
    SimRig rig;
    Window w(rig.bus, rig.lister);
    w.dialog->show();
    const EdgeRect r = w.dialog->HotRect();
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const struct {
        QPoint at;
        bool inside;
    } points[] = {
        {{r.left, midY}, false},       {{r.left + 1, midY}, true},
        {{r.right - 1, midY}, true},   {{r.right, midY}, false},
        {{midX, r.top}, false},        {{midX, r.top + 1}, true},
        {{midX, r.bottom - 1}, true},  {{midX, r.bottom}, false},
    };
    for (const auto& p : points) {
        QTest::mouseMove(w.dialog.get(), p.at);
        // A move event sent straight to the dialog makes its handler run at once with exactly this
        // point, so the cursor shape read next does not depend on when the platform delivers the
        // real move.
        QMouseEvent move(QEvent::MouseMove, QPointF(p.at), w.dialog->mapToGlobal(QPointF(p.at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.dialog.get(), &move);
        EXPECT_EQ(w.dialog->cursor().shape() == Qt::PointingHandCursor, p.inside)
            << p.at.x() << "," << p.at.y();
        // The click goes to the dialog and not to the icon control, so it is the dialog's own hit
        // test that decides. Cursor and click must agree at every point.
        const auto opened = InstructionsOpenedBy(
            [&] { QTest::mouseClick(w.dialog.get(), Qt::LeftButton, {}, p.at); });
        EXPECT_EQ(opened.has_value(), p.inside) << p.at.x() << "," << p.at.y();
    }
    // The slogan is inert.
    const QPoint slogan = w.dialog->Control(IDC_SLOGAN)->geometry().center();
    EXPECT_FALSE(InstructionsOpenedBy(
        [&] { QTest::mouseClick(w.dialog.get(), Qt::LeftButton, {}, slogan); }));
    EXPECT_TRUE(w.boxes.shown.empty());
}

TEST(UpdaterWindow, InstructionsFromTheContextMenuWithTheirText) {
    SimRig rig;
    Window w(rig.bus, rig.lister);
    w.dialog->show();
    QString itemText;
    std::optional<QString> text;
    // Opening the menu blocks inside the context menu event until the menu closes, so code after
    // sendEvent would come too late. A timer still fires in the menu's event loop and can act on
    // it from there.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        // Stopped before the item is triggered, because the instructions dialog runs an event loop
        // of its own in which the timer would fire again and enter this code a second time.
        poll.stop();
        ASSERT_EQ(menu->actions().size(), 1);
        itemText = menu->actions().front()->text();
        text = InstructionsOpenedBy([&] { menu->actions().front()->trigger(); });
        // Closing the menu ends its event loop, which lets the sendEvent below return and the
        // checks after it run.
        menu->close();
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            w.dialog->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w.dialog.get(), &event);

    EXPECT_EQ(itemText, "&About Kestrune......");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "Prepare\n\n\t1. Connect Touchscreen to PC.\n\t2. Run Wendle Panel.exe.\n\t3. Click "
              "\"Update\" button on left bottom of UI, will run Kestrune toolkit.\n\n\nFirmware "
              "Update\n\n\t1. Click \"browse\" button of Kestrune toolkit, add correct \".rom\" "
              "file.\n\t2. Click \"Connect\" button of Kestrune toolkit, touchscreen will run DFU "
              "mode.\n\t3. Please click \"Download\" button when it be actived, will start "
              "download process.\n\t4. Please click \"Default\" button, when you finish update "
              "firmware.\n\n\nNote: any exception occur when you update firmware, please repeat "
              "2~4 steps.");
}

TEST(UpdaterWindow, InstructionsDialogTemplate) {
    updater::CAboutDlg d(nullptr, 96);
    // MS Shell Dlg 8 point, through its metric twin: base units 6 x 12.
    EXPECT_EQ(d.size(), QSize(474, 275));
    // The same scale as the main window: a margin of 7 units is 10.5 pixels and becomes 11, and
    // 302 x 140 units become 453 x 210.
    EXPECT_EQ(d.Edit()->geometry(), QRect(11, 11, 453, 210));
    EXPECT_TRUE(d.Edit()->isReadOnly());
    // Without wrapping, the number of lines is that of the text itself, so its height depends on
    // the font and not on the box's width.
    EXPECT_EQ(d.Edit()->lineWrapMode(), QTextEdit::NoWrap);
    auto* ok = d.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(198, 243, 75, 21));
    d.show();
    // Each line is as tall as the font, so the last one stands clear of the lower border with
    // more than a line to spare.
    QTextCursor end(d.Edit()->document());
    end.movePosition(QTextCursor::End);
    // The rectangle of a cursor at the end of the text gives the last line in viewport
    // coordinates. QRect::bottom() is the last pixel inside, hence the + 1 below to get the height
    // used.
    const int lastBottom = d.Edit()->cursorRect(end).bottom();
    EXPECT_GE(d.Edit()->viewport()->height() - (lastBottom + 1),
              QFontMetrics(d.Edit()->font()).height())
        << "the last line ends at y " << lastBottom;
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(UpdaterWindow, BrowseTakesTheChosenFileAndCancelPutsThePromptBack) {
    SimRig rig;
    Window w(rig.bus, rig.lister);
    const std::string path = w.files.Write("chosen.rom", PlainImage(4000));
    // OnBrowse does not return until the file dialog is closed, so the choice is made from the
    // callback while the dialog is open.
    const bool opened = WithModal<QFileDialog>([&] { w.dialog->OnBrowse(); }, [&](QFileDialog& f) {
        EXPECT_EQ(f.windowTitle(), "Open");
        EXPECT_EQ(f.nameFilters(), QStringList{"Valid ROM File (*.Rom *.TPRom)"});
        f.selectFile(QString::fromStdString(path));
        // QFileDialog declares accept as protected, while QDialog has it public. The cast only
        // gets past the access check; the call is virtual and still runs the file dialog's own
        // version, which takes the selected file.
        static_cast<QDialog&>(f).accept();
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(w.State().m_fileReady, 1);
    EXPECT_EQ(w.State().m_imageLength, 4000u);
    EXPECT_EQ(w.Text(IDC_PATH).toStdString(), path);

    // The second call starts with a good file loaded. Cancelling does not keep it: the ready flag
    // falls to 0 and the prompt returns.
    ASSERT_TRUE(WithModal<QFileDialog>([&] { w.dialog->OnBrowse(); },
                                       [](QFileDialog& f) { f.reject(); }));
    EXPECT_EQ(w.State().m_fileReady, 0);
    EXPECT_EQ(w.Text(IDC_PATH), kPrompt);
}

// The filter is written as "*.Rom *.TPRom" but has to match whatever the letter case. g.rom.txt is
// among the files because ".rom" must be the end of the name and not just occur in it.
TEST(UpdaterWindow, BrowseFilterShowsFirmwareNamesInAnyLetterCase) {
    TempFiles files;
    const std::string dir = files.Path("browse");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    const char* names[] = {"a.rom", "b.ROM", "c.Rom", "d.TpRoM", "e.tprom", "f.bin", "g.rom.txt"};
    for (const char* n : names) {
        std::string error;
        ASSERT_TRUE(WriteFileBytes(dir + "/" + n, {1, 2, 3}, error)) << error;
    }
    const auto dialog = MakeFirmwareFileDialog(nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // Names the filter refuses stay in the model, disabled, so the test can wait for all of
    // them to have been read; which are enabled is the filter's verdict.
    model->setNameFilterDisables(true);
    dialog->setDirectory(QString::fromStdString(dir));
    const QModelIndex root = model->index(QString::fromStdString(dir));
    const int all = static_cast<int>(std::size(names));
    // The model reads the folder in the background, so the rows arrive some time after
    // setDirectory. Waiting for all seven, refused ones included, makes sure no name is missing
    // merely because it was not read yet.
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(root) == all; }));
    QStringList shown;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex i = model->index(row, 0, root);
        if (i.flags() & Qt::ItemIsEnabled) shown << i.data().toString();
    }
    // Sorted so that the order of the model's rows does not matter; the names start with different
    // small letters, which keeps the sorted order plain.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a.rom", "b.ROM", "c.Rom", "d.TpRoM", "e.tprom"}));
    QDir(QString::fromStdString(dir)).removeRecursively();
}

// Sizes and dates are shown whole: once the folder is read, every detail column is at least as
// wide as its widest cell needs.
TEST(UpdaterWindow, BrowseShowsSizesAndDatesUncut) {
    TempFiles files;
    const std::string dir = files.Path("columns");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    std::string error;
    // 92160 bytes are exactly 90 KiB and the other file is a little under 3 KiB, so the size
    // column has texts of different values to fit.
    ASSERT_TRUE(WriteFileBytes(dir + "/a.rom", std::vector<uint8_t>(92160, 0xFF), error)) << error;
    ASSERT_TRUE(WriteFileBytes(dir + "/b.Rom", std::vector<uint8_t>(3000, 0xFF), error)) << error;
    // Owned by the window, as Browse makes it, so it takes the window's font.
    SimRig rig;
    Window w(rig.bus, rig.lister);
    const auto dialog = MakeFirmwareFileDialog(w.dialog.get());
    auto* model = dialog->findChild<QFileSystemModel*>();
    auto* tree = dialog->findChild<QTreeView*>();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(tree, nullptr);
    // The widths the dialog guesses depend on the fonts at hand; here they start far too narrow,
    // as a size or date in a wider font than the dialog's own would find them.
    for (int column = 1; column < tree->header()->count(); ++column)
        tree->header()->resizeSection(column, 8);
    // The folder is set only after the columns were narrowed, so the widening that follows the
    // reading of the folder has to happen with the narrow widths in place.
    dialog->setDirectory(QString::fromStdString(dir));
    dialog->show();
    const QModelIndex root = model->index(QString::fromStdString(dir));
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(root) == 2; }));
    // QTreeView makes sizeHintForColumn protected, but it is public in QAbstractItemView; calling
    // through the base reference reaches the tree's version.
    const QAbstractItemView& view = *tree;
    // Column 0 holds the names and is left out; the detail columns start at 1. The widths may be
    // set a little after the rows appear, so each column is waited for.
    for (int column = 1; column < tree->header()->count(); ++column) {
        // A hidden column has a section size of 0 and could never reach the width its cells ask
        // for.
        if (tree->isColumnHidden(column)) continue;
        EXPECT_TRUE(WaitFor([&] {
            return tree->header()->sectionSize(column) >= view.sizeHintForColumn(column);
        })) << "column " << column << ": " << tree->header()->sectionSize(column) << " < "
            << view.sizeHintForColumn(column);
    }
    dialog->close();
    QDir(QString::fromStdString(dir)).removeRecursively();
}

// This is the class that opens real message boxes, tried directly. The windows in the other tests
// get a recording one, whose list is boxes.shown.
TEST(UpdaterWindow, MessageBoxesCarryCaptionIconTextAndOneOkButton) {
    QWidget owner;
    QtUpdaterMessageBoxes boxes;
    const struct {
        MessageIcon icon;
        QMessageBox::Icon shown;
    } icons[] = {{MessageIcon::None, QMessageBox::NoIcon},
                 {MessageIcon::Information, QMessageBox::Information},
                 {MessageIcon::Warning, QMessageBox::Warning}};
    for (const auto& i : icons) {
        const bool opened = WithModal<QMessageBox>(
            [&] { boxes.Show(&owner, "Open file failed!!!\n \n Please select", ":(", i.icon); },
            [&](QMessageBox& box) {
                EXPECT_EQ(box.windowTitle(), ":(");
                EXPECT_EQ(box.text(), "Open file failed!!!\n \n Please select");
                EXPECT_EQ(box.icon(), i.shown);
                EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
                // The box belongs to the widget passed in, which ties it to that window.
                EXPECT_EQ(box.parentWidget(), &owner);
            });
        // The checks above sit in a callback that runs only if a box appears, so without this line
        // a Show that opened nothing would pass.
        EXPECT_TRUE(opened);
    }
}

}  // namespace
}  // namespace irtouch
