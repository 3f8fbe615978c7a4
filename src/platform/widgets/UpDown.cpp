/*
 * Couples a line edit with two stacked, auto-repeating arrow buttons. The edit's text is what
 * counts; m_position only keeps the last valid number read from it. Button clicks and the Up or
 * Down keys caught from the edit both go through step, which reads Position and writes back
 * through SetPosition. Neither this control nor its buttons take focus, so keys stay in the edit.
 */
#include "platform/widgets/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cstdint>

TUpDown::TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), m_associate(associate), m_up(new QToolButton(this)),
      m_down(new QToolButton(this)), m_min(min), m_max(max), m_position(position) {
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    // What a screen reader says for the arrows, which have no text of their own.
    m_up->setAccessibleName(QStringLiteral("больше"));
    m_down->setAccessibleName(QStringLiteral("меньше"));
    connect(m_up, &QToolButton::clicked, this, &TUpDown::StepUp);
    connect(m_down, &QToolButton::clicked, this, &TUpDown::StepDown);
    setFocusPolicy(Qt::NoFocus);
    m_associate->installEventFilter(this);
}

int TUpDown::Position() const {
    bool ok = false;
    const int value = m_associate->text().trimmed().toInt(&ok);
    // With a range of 0..10, the text " 7 " gives 7, while "12" or "abc" keeps the previous
    // number.
    if (ok && value >= m_min && value <= m_max)
        m_position = value;
    return static_cast<std::int16_t>(m_position);
}

void TUpDown::SetPosition(int position) {
    // Clamps instead of refusing: 15 with a maximum of 10 writes "10".
    m_position = qBound(m_min, position, m_max);
    m_associate->setText(QString::number(m_position));
}

void TUpDown::step(int delta) {
    const int current = Position();
    const int next = current + delta;
    // At the maximum a step up does nothing, so the value never wraps.
    if (next < m_min || next > m_max)
        return;
    SetPosition(next);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_associate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            // The key is swallowed, so the edit never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
