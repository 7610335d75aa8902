#pragma once
// An up-down control without a buddy: two arrow buttons. The upper arrow reports a delta of -1,
// the lower one +1, as the platform's control does with its default range.

#include <QWidget>

namespace irtouch {

class UpDownControl final : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent);

signals:
    void DeltaPos(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_up;
    QWidget* m_down;
};

}  // namespace irtouch
