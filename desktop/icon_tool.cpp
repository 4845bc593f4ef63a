// Writes the window icon into a hicolor-style tree at the sizes given, each a
// whole multiple of 32: <directory>/<n>x<n>/apps/korvane.png. Larger sizes
// repeat every pixel, so the installed icons are the window icon's own design.
// With --ico FILE it writes the Windows icon file that app/korvane.rc embeds.
#include "app/icon.h"
#include "app/windows_icon.h"

#include <QFile>

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--ico") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly) || !file.write(korvane::app::windowsIconFile())
            || !file.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY SIZE... | --ico FILE\n", argv[0]);
        return 2;
    }
    const QImage icon = korvane::app::iconImage();
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size < icon.width() || size % icon.width() != 0) {
            std::fprintf(stderr, "%s: size %s is not a multiple of %d\n", argv[0], argv[i],
                         icon.width());
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = root.filePath(folder + QStringLiteral("/korvane.png"));
        const QImage scaled =
            icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!root.mkpath(folder) || !scaled.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
