// The updater's window tests run headless (offscreen platform) with the fonts the program uses.

#include <gtest/gtest.h>

#include <QApplication>

#include "updater/app/run_window.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    irtouch::SubstituteDialogFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
