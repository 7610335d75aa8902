#pragma once
// The main() of the window tests (tests/support/qt_test_main.cpp): a QApplication on the
// offscreen platform, so the windows run headless, and then every test. A test program whose
// windows need the application prepared further (fonts, say) registers that with one
// QtTestPreparation at namespace scope; it runs once the application exists, before any test.

namespace irtouch::testing {

class QtTestPreparation {
public:
    explicit QtTestPreparation(void (*prepare)());
};

}  // namespace irtouch::testing
