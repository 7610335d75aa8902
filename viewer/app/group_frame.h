#pragma once
// The group box of the control band: no title, a one-pixel grey frame on its own outer edges and
// a white inside. The style's group box keeps room for a title even where there is none, so its
// frame lay four rows below the place the layout gives the box, and it tinted the inside grey.

#include <QGroupBox>

namespace irtouch {

class GroupFrame final : public QGroupBox {
public:
    explicit GroupFrame(QWidget* parent) : QGroupBox(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace irtouch
