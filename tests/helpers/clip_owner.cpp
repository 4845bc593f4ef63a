// Owns the X clipboard with a text, a picture or both, as another program
// would, until another program takes the clipboard or it is ended.
//   korvane_test_owner [--text TEXT] [--image FILE]
// Prints "ready" once it owns the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    auto *data = new QMimeData;
    const QStringList args = QGuiApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--text")) {
            data->setText(args[i + 1]);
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
