// The Windows icon file: every entry is the window icon's own design, and
// the file korvane.exe embeds has not drifted from it.
#include "app/icon.h"
#include "app/windows_icon.h"

#include <QFile>
#include <QTest>

using namespace korvane;

namespace {

// Accepts exactly four images, the i-th equal to the design scaled to 32 << i pixels square (32,
// 64, 128, 256) with unsmoothed scaling; both sides are compared in ARGB32, so any pixel
// difference, a missing size or a fifth entry fails.
bool sameDesign(const QList<QImage> &images)
{
    const QImage design = app::iconImage().convertToFormat(QImage::Format_ARGB32);
    if (images.size() != 4)
        return false;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = 32 << i;
        const QImage expected =
            design.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (images[i].convertToFormat(QImage::Format_ARGB32) != expected)
            return false;
    }
    return true;
}

} // namespace

class WindowsIconTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesAreTheDesign() { QVERIFY(sameDesign(app::windowsIconImages(app::windowsIconFile()))); }

    void embeddedFileIsCurrent()
    {
        // KORVANE_SOURCE_DIR must expand to a string literal so that it joins the path at compile
        // time.
        QFile file(QStringLiteral(KORVANE_SOURCE_DIR "/app/korvane.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(sameDesign(app::windowsIconImages(file.readAll())),
                 "app/korvane.ico differs from the window icon: "
                 "write it anew with korvane_icon_tool --ico app/korvane.ico");
    }

    // Each damaged file must give an empty list: cut inside the directory, cut ten bytes short
    // inside a picture, or with byte 2 changed, which the row calls a cursor.
    void damagedFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = app::windowsIconFile();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut in the directory") << good.left(20);
        QTest::newRow("cut in a picture") << good.left(good.size() - 10);
        QTest::newRow("a cursor") << QByteArray(good).replace(2, 1, "\x02");
    }

    void damagedFilesGiveNothing()
    {
        QFETCH(QByteArray, file);
        QVERIFY(app::windowsIconImages(file).isEmpty());
    }
};

QTEST_GUILESS_MAIN(WindowsIconTest)
#include "test_windows_icon.moc"
