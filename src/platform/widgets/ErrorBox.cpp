#include "platform/widgets/ErrorBox.h"

#include "platform/common/Exception.h"
#include "platform/common/Win1251.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace ErrorBox {
namespace {

Presenter& presenter() {
    static Presenter p;
    return p;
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
