#include "composition/dialog_fonts.h"

#include <QFont>

namespace irtouch {

void SubstituteDialogFonts() {
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("MS Shell Dlg", "Liberation Sans");
    QFont::insertSubstitution("Arial", "Liberation Sans");
}

}  // namespace irtouch
