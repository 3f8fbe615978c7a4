#pragma once

#include <QGroupBox>

// A group box drawn with its caption on the frame's top line, so that contents placed from the
// box's top edge (a label at 8 px) sit inside the frame, just under the caption.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
