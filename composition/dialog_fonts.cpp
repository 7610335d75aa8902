/*
 * Registers a substitute family with Qt for each of three dialog fonts that the font database does
 * not list, comparing names without regard to case.
 */
#include "composition/dialog_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace irtouch {

void SubstituteDialogFonts() {
    const QStringList families = QFontDatabase::families();
    const auto standIn = [&](const char* name, const char* twin) {
        if (!families.contains(name, Qt::CaseInsensitive)) QFont::insertSubstitution(name, twin);
    };
    standIn("Verdana", "DejaVu Sans");
    standIn("MS Shell Dlg", "Liberation Sans");
    standIn("Arial", "Liberation Sans");
}

}  // namespace irtouch
