#include "tests/support/qt_test_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

namespace irtouch::testing {

namespace {

// Function-local, so that registrations made during static initialisation find it built.
std::vector<void (*)()>& Preparations() {
    static std::vector<void (*)()> preparations;
    return preparations;
}

}  // namespace

QtTestPreparation::QtTestPreparation(void (*prepare)()) { Preparations().push_back(prepare); }

}  // namespace irtouch::testing

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (void (*prepare)() : irtouch::testing::Preparations()) prepare();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
