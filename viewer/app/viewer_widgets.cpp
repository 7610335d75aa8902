/*
 * Builds the viewer's controls one at a time: a switch on the kind in the table entry picks the Qt
 * or in-house widget, applies whatever that kind needs at birth, and returns it. Each widget is
 * created with the given parent, so Qt's parent ownership deletes it; with a null parent the
 * caller owns it. No signals are connected and no positions set here.
 */
#include "viewer/app/viewer_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <string_view>

#include "viewer/display/display_settings.h"
#include "viewer/app/drop_down_combo_box.h"
#include "viewer/app/group_frame.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/status_line.h"
#include "viewer/app/up_down_control.h"

namespace irtouch {

QWidget* CreateViewerControl(const ViewerControlTemplate& control, FramePresenter& presenter,
                             QWidget* parent) {
    switch (control.kind) {
        case ViewerControlKind::GroupFrame: return new GroupFrame(parent);
        case ViewerControlKind::HiddenPicture: {
            auto* picture = new QLabel(parent);
            // An explicit hide survives the parent being shown; without it the label would appear
            // together with the window.
            picture->hide();
            return picture;
        }
        case ViewerControlKind::Slogan: {
            auto* slogan = new QLabel(control.text, parent);
            slogan->setAlignment(Qt::AlignCenter);
            return slogan;
        }
        case ViewerControlKind::DrawingArea: return new SignalView(presenter, parent);
        case ViewerControlKind::PushButton:
        case ViewerControlKind::DefaultButton: {
            auto* button = new QPushButton(control.text, parent);
            // Inside a dialog Qt makes push buttons auto-default, so whichever has the focus would
            // take the Enter key. Turning that off leaves Enter to the button set as default
            // below.
            button->setAutoDefault(false);
            if (control.kind == ViewerControlKind::DefaultButton) button->setDefault(true);
            return button;
        }
        case ViewerControlKind::UpDown: return new UpDownControl(parent);
        case ViewerControlKind::CheckBox: return new QCheckBox(control.text, parent);
        case ViewerControlKind::NumberEdit: {
            auto* edit = new QLineEdit(parent);
            // The pattern also matches the empty string, so the field can be cleared, and it
            // limits neither length nor value: whoever reads the number must handle both. The edit
            // owns the validator.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            return edit;
        }
        case ViewerControlKind::PercentBox: {
            auto* percent = new DropDownComboBox(parent);
            // Items go in table order because the box's index is what ReldiffCodeForIndex expects:
            // index 2 is "37%", code 32.
            for (const std::string_view item : kReldiffItems)
                percent->addItem(
                    QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
            return percent;
        }
        case ViewerControlKind::Label: return new QLabel(control.text, parent);
        case ViewerControlKind::StatusLine: return new StatusLine(control.text, parent);
        case ViewerControlKind::Trackbar: {
            auto* trackbar = new QSlider(Qt::Horizontal, parent);
            // With an empty range the slider cannot be moved until a real range is set.
            trackbar->setRange(0, 0);
            return trackbar;
        }
    }
    return nullptr;
}

}  // namespace irtouch
