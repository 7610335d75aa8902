#include "viewer/app/viewer_palette.h"

namespace irtouch {

QPalette ViewerPalette(QPalette palette) {
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    // Black text only while a control is enabled: setting a role for every colour group would
    // draw the disabled settings exactly like the enabled ones, and nobody could tell that they
    // stay locked until Start.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, kDisabledTextColour);
    return palette;
}

}  // namespace irtouch
