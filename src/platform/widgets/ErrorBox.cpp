#include "platform/widgets/ErrorBox.h"

#include "platform/common/Exception.h"
#include "platform/common/Win1251.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopeGuard>

namespace ErrorBox {
namespace {

Presenter& presenter() {
    static Presenter p;
    return p;
}

// The texts of the boxes open now, the innermost last.
QStringList& openTexts() {
    static QStringList texts;
    return texts;
}

// A control held down when a box opens never gets its mouse release, which the box takes, so its
// auto-repeat would go on under the box and fail again at every step. It is let go first, by a
// release just outside it: that ends a press without counting as a click. Qt does not tell
// whether a slider's arrow or trough is held, and a slider that is not held ignores a release.
void releaseHeldControls() {
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!qobject_cast<QAbstractSlider*>(widget) && !(button && button->isDown()))
            continue;
        const QPointF outside(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, widget->mapToGlobal(outside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

QString Text(const QString& message) {
    // A message of several lines is the component's text and then the details; each line gets
    // the full stop that it would get alone, so the first line reads as it always has.
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!line.isEmpty() && static_cast<unsigned char>(Win1251::toByte(line.back())) > 0x2E)
            line += QLatin1Char('.');
    }
    return lines.join(QLatin1Char('\n'));
}

QString Title(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void Show(const QString& message) {
    const QString title = Title(QCoreApplication::applicationFilePath());
    const QString text = Text(message);
    // The same failure again while its box is still open (a control that repeats, a cable that
    // keeps dropping) would stack one box per failure, each waiting for its own OK.
    if (openTexts().contains(text))
        return;
    releaseHeldControls();
    openTexts().append(text);
    const auto closed = qScopeGuard([] { openTexts().removeLast(); });
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Messages carry outside text (file and port names): never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Show(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        if (!e.AlreadyReported())
            Show(e.Message());
    } catch (...) {
        Show(QString());
    }
}

void SetPresenter(Presenter p) {
    presenter() = std::move(p);
}

} // namespace ErrorBox
