// The updater's window through a whole update on the simulated controller: Connect takes it into
// download mode and the ticks follow it there, Download writes the image with the bar moving,
// and the controller comes back in normal mode. And a controller unplugged while one of the
// download's boxes is open: the tick inside the box sees it go, and the download ends there.

#include <gtest/gtest.h>

#include <QTest>
#include <numeric>

#include "tests/updater/app/window_fixture.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {
namespace {

using namespace irtouch::testing;

constexpr const char* kDownloadTitle = "The download device is connected...";

std::vector<uint8_t> HeaderFile(const std::vector<uint8_t>& image) {
    FirmwareFileFields fields;  // made for the download-mode ids 0xDF51
    fields.body = image;
    return MakeFirmwareFile(fields);
}

// Ticks, as the timer would, until the title says `text` at its end.
bool TickUntilTitleEndsWith(Window& w, const QString& text) {
    return WaitFor([&] {
        w.Tick();
        return w.Title().endsWith(text);
    });
}

std::vector<uint8_t> Flash(sim::SimBus& bus, std::size_t length) {
    std::vector<uint8_t> flash;
    bus.Inspect(0, [&](const sim::SimController& c) {
        const auto f = c.Loader().Flash();
        flash.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(length));
    });
    return flash;
}

TEST(UpdaterWindowOnTheSimulatedController, ConnectDownloadAndBackInNormalMode) {
    sim::ControllerOptions controller = Touchscreen();
    controller.replugMs = 20;
    SimRig rig({controller});
    Window w(rig.bus, rig.lister);
    const std::vector<uint8_t> image = SampleImage(3000);  // three blocks of 19 packets
    w.dialog->OnChosenFile(w.files.Write("update.TPRom", HeaderFile(image)));
    ASSERT_EQ(w.boxes.shown.size(), 1u);
    EXPECT_EQ(w.boxes.shown[0].text.substr(0, 14), "Firmware Info:");
    ASSERT_EQ(w.State().m_fileReady, 1);

    QTest::mouseClick(w.Button(IDC_CONNECT), Qt::LeftButton);
    EXPECT_EQ(w.boxes.shown.size(), 1u) << "a confirmed switch says nothing";
    ASSERT_TRUE(TickUntilTitleEndsWith(w, kDownloadTitle));
    // The census runs before the count: the controller may have come back between the two.
    w.Tick();
    EXPECT_EQ(w.Actions(), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(w.Text(IDC_DEV_INFO), "Dev Info:USB\\VID_DF51&PID_DF51\\1-1");

    std::vector<int> positions;
    QObject::connect(w.Progress(), &QProgressBar::valueChanged,
                     [&](int value) { positions.push_back(value); });
    int barAtCompletion = -1;
    bool barShownAtCompletion = false;
    w.boxes.whileOpen = [&](const RecordedBox& box) {
        if (box.text != "Download completed......") return;
        barAtCompletion = w.Progress()->value();
        barShownAtCompletion = w.Progress()->isVisibleTo(w.dialog.get());
    };
    QTest::mouseClick(w.Button(IDC_DOWNLOAD), Qt::LeftButton);

    // The file read again, the ids matched, the image written.
    std::vector<std::string> said;
    for (const auto& box : w.boxes.shown) said.push_back(box.text.substr(0, box.text.find('\n')));
    EXPECT_EQ(said, (std::vector<std::string>{"Firmware Info:", "Firmware Info:",
                                              "Check OK, please click \"OK\"...",
                                              "Download completed......"}));
    std::vector<int> expected(57);
    std::iota(expected.begin(), expected.end(), 1);
    expected.push_back(0);
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(barAtCompletion, 57);
    EXPECT_TRUE(barShownAtCompletion);
    EXPECT_FALSE(w.Progress()->isVisibleTo(w.dialog.get()));
    std::vector<uint8_t> written = image;
    written.resize(3 * 1024, 0xFF);
    EXPECT_EQ(Flash(rig.bus, written.size()), written);

    // The stop command restarts the controller in its application.
    ASSERT_TRUE(TickUntilTitleEndsWith(w, "The touchscreen is connected..."));
    EXPECT_EQ(w.Actions(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(w.Enabled(IDC_BROWSE) && w.Enabled(IDC_PATH));
}

TEST(UpdaterWindowOnTheSimulatedController, UnpluggedWhileABoxIsOpenTheDownloadEndsAfterThatStep) {
    sim::ControllerOptions controller = Touchscreen();
    controller.mode = sim::ControllerMode::Download;
    SimRig rig({controller});
    Window w(rig.bus, rig.lister);
    w.dialog->OnChosenFile(w.files.Write("update.rom", HeaderFile(SampleImage(500))));
    w.Tick();
    ASSERT_TRUE(w.Enabled(IDC_DOWNLOAD));
    uint64_t receivedAtTheBox = 0;
    w.boxes.whileOpen = [&](const RecordedBox& box) {
        if (box.text.rfind("Check OK", 0) != 0) return;
        receivedAtTheBox = rig.bus.Counters(0).received;
        rig.bus.Detach(0);
        w.Tick();
    };
    QTest::mouseClick(w.Button(IDC_DOWNLOAD), Qt::LeftButton);

    EXPECT_EQ(w.boxes.shown.back().text.rfind("Check OK", 0), 0u) << "no message after it";
    EXPECT_EQ(w.Title(), ":( No device connected...");
    EXPECT_EQ(rig.bus.Counters(0).received, receivedAtTheBox) << "nothing sent after the box";
    EXPECT_FALSE(w.Progress()->isVisibleTo(w.dialog.get())) << "the transfer never started";
    EXPECT_EQ(w.State().m_busy, 0);
    EXPECT_TRUE(w.Enabled(IDC_BROWSE) && w.Enabled(IDC_PATH));
    rig.bus.Attach(0);
    ASSERT_TRUE(TickUntilTitleEndsWith(w, kDownloadTitle));
    EXPECT_TRUE(w.Enabled(IDC_DOWNLOAD));
}

}  // namespace
}  // namespace irtouch
