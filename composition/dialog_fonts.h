#pragma once
// The fonts the dialogs ask for by name (Verdana, Arial, MS Shell Dlg) are often missing outside
// the system they were drawn for; metric-compatible free fonts stand in for them, so that text
// keeps the width the layouts were measured with. Both windows call this before they are built.

namespace irtouch {

void SubstituteDialogFonts();

}  // namespace irtouch
