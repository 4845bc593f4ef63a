// Owns the X clipboard with a text, a picture or both, as another program
// would, until another program takes the clipboard or it is ended.
//   korvane_test_owner [--text TEXT] [--image FILE] [--gradient WxH]
// Prints "ready" once it owns the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <cstdio>

// A picture worth looking at, for screenshots: a sky, a sun and hills.
QImage gradient(QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 200, 120));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 90));
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.height() * 0.15,
                  size.height() * 0.15);
    p.setBrush(QColor(40, 130, 60));
    p.drawEllipse(QRectF(-size.width() * 0.3, size.height() * 0.6, size.width() * 1.0, size.height() * 0.8));
    p.setBrush(QColor(30, 100, 50));
    p.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.7, size.width() * 1.0, size.height() * 0.8));
    return image;
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    auto *data = new QMimeData;
    const QStringList args = QGuiApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--text")) {
            data->setText(args[i + 1]);
        } else if (args[i] == QLatin1String("--gradient")) {
            const QStringList size = args[i + 1].split(QLatin1Char('x'));
            data->setImageData(gradient(QSize(size.value(0).toInt(), size.value(1).toInt())));
        } else if (args[i] == QLatin1String("--image")) {
            QImage image(args[i + 1]);
            if (image.isNull()) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(args[i + 1]));
                return 2;
            }
            data->setImageData(image);
        }
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}
