#pragma once
// The colours of the viewer's window: white backgrounds and black text for the window, its
// statics, check boxes and edits, and grey text for every control while it is disabled.

#include <QColor>
#include <QPalette>

namespace irtouch {

// Grey text of a disabled control: plainly lighter than black, yet readable on white.
inline const QColor kDisabledTextColour{0x6d, 0x6d, 0x6d};

// `base` (the style's palette) with the window's colours put in.
QPalette ViewerPalette(QPalette base);

}  // namespace irtouch
