#pragma once

#include <QObject>
#include <QPoint>

class QRect;
class QWidget;

// Keeps a top-level window on its screen: at its design position where the window fits there,
// moved just enough to fit where it does not (a large scale factor, a small screen).
class TScreenFit : public QObject {
    Q_OBJECT
public:
    // Moves window to designPos, fitted to its screen; fits it once more when it is first shown,
    // since only then is its frame known on some platforms.
    static void Place(QWidget* window, QPoint designPos);

    // The top-left corner that keeps outer inside available with the least move; where it cannot
    // fit, its top-left corner (title bar) stays on the screen.
    static QPoint Fit(const QRect& outer, const QRect& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TScreenFit(QWidget* window);
    static void fit(QWidget* window, QPoint topLeft);

    QWidget* m_window;
};
