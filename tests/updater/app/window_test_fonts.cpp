// The updater's window tests lay their windows out with the fonts the program substitutes.

#include "tests/support/qt_test_main.h"
#include "composition/dialog_fonts.h"

namespace {

const irtouch::testing::QtTestPreparation kFonts(&irtouch::SubstituteDialogFonts);

}  // namespace
