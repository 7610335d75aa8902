#pragma once
// The fonts the dialogs ask for by name (Verdana, Arial, MS Shell Dlg) are often missing outside
// Windows; where one is missing, a metric-compatible free font stands in for it, so that text
// keeps the width the layouts were measured with. Where the system has the font itself (Windows),
// the font is used as named. Both windows call this before they are built.

namespace irtouch {

void SubstituteDialogFonts();

}  // namespace irtouch
