// The updater's window tests lay their windows out with the fonts the program substitutes.

#include "tests/support/qt_test_main.h"
#include "updater/app/run_window.h"

namespace {

const irtouch::testing::QtTestPreparation kFonts(&irtouch::SubstituteDialogFonts);

}  // namespace
