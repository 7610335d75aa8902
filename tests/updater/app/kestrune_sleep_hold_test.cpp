// The updater's window holds off sleep and shutdown while it writes the controller, as the
// command line does: from before the procedure's first report until the write is over, which is
// before the box that says how it went (a box may stay open for as long as nobody is there).

#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/fake_logind.h"
#include "tests/updater/app/window_fixture.h"

namespace irtouch {
namespace {

using namespace irtouch::testing;

TEST(UpdaterWindowSleepHold, DownloadHoldsOffSleepUntilTheWriteIsOverNotUntilTheBoxCloses) {
    sim::ControllerOptions controller = Touchscreen();
    controller.mode = sim::ControllerMode::Download;
    SimRig rig({controller});
    test::FakeLogind logind;
    ASSERT_TRUE(logind.Ready());
    Window w(rig.bus, rig.lister);
    FirmwareFileFields fields;  // made for the download-mode ids 0xDF51
    fields.body = SampleImage(3000);
    w.dialog->OnChosenFile(w.files.Write("update.rom", MakeFirmwareFile(fields)));
    w.Tick();
    ASSERT_TRUE(w.Enabled(IDC_DOWNLOAD));

    bool heldAtTheCheck = false;
    bool goneAtTheEnd = false;
    w.boxes.whileOpen = [&](const RecordedBox& box) {
        if (box.text.rfind("Check OK", 0) == 0)
            heldAtTheCheck = logind.Calls().size() == 1 && !logind.LockClosed(0);
        if (box.text == "Download completed......")
            goneAtTheEnd = logind.LockClosed(0, std::chrono::seconds(30));
    };
    QTest::mouseClick(w.Button(IDC_DOWNLOAD), Qt::LeftButton);

    EXPECT_EQ(w.boxes.shown.back().text, "Download completed......");
    ASSERT_EQ(logind.Calls().size(), 1u);
    EXPECT_EQ(logind.Calls()[0].why,
              "Writing firmware into the touchscreen controller at port 1-1.");
    EXPECT_TRUE(heldAtTheCheck) << "the write began without the hold";
    EXPECT_TRUE(goneAtTheEnd) << "the hold outlived the write";
}

}  // namespace
}  // namespace irtouch
