// Files on disk: complete or not at all, and failures named.
#include "platform/file_output.h"
#include "platform/platform_error.h"
#include "tests/support/fake_services.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the comparison fails instead of the helper
    // throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class FileOutputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One writer and one temporary folder serve every slot, so files from earlier slots remain in
    // the folder.
    platform::DiskFileOutput files;

    // Returns the PlatformError message, or an empty string when the write succeeds; any other
    // exception passes through.
    QString failureOf(const std::function<void()> &write)
    {
        try {
            write();
        } catch (const platform::PlatformError &error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    void writesAndReplaces()
    {
        const QString path = dir.filePath(QStringLiteral("メモ.txt"));
        files.writeBytes(path, "first\r\n");
        // The second write replaces the content rather than appending to it.
        files.writeBytes(path, "second\r\n");
        QCOMPARE(contents(path), QByteArray("second\r\n"));
    }

    void bitmapsReadBackEqual()
    {
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        const QImage picture = testing::patternImage(37, 21);
        files.writeImage(path, picture, "BMP");
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("bmp"));
        QCOMPARE(reader.read().convertToFormat(QImage::Format_RGB32), picture);
        // The BM signature shows real BMP data was written, not just a file with a .bmp name.
        QCOMPARE(contents(path).left(2), QByteArray("BM"));
    }

    void failuresAreNamedAndLeaveNoTrace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << QStringLiteral("no-such-folder/a.txt");
        // The target path is an existing directory, so the write cannot replace it with a file.
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    void failuresAreNamedAndLeaveNoTrace()
    {
        QFETCH(QString, name);
        // mkpath also succeeds when the folder already exists from the previous row, and the
        // listing is taken after it so both rows compare like with like.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString path = dir.filePath(name);
        const QString message = failureOf([&] { files.writeBytes(path, "x"); });
        QVERIFY(message.contains(QDir::toNativeSeparators(path)));
        QVERIFY(message.contains(QStringLiteral("保存できませんでした")));
        // An unchanged listing shows that no partial or temporary file was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // A write that fails half way leaves the old file as it was.
    void anExistingFileSurvivesAFailedSave()
    {
        const QString path = dir.filePath(QStringLiteral("keep.bmp"));
        files.writeBytes(path, "the old file");
        // A null QImage makes the image write fail after the old file already exists.
        const QString message = failureOf([&] { files.writeImage(path, QImage(), "BMP"); });
        QVERIFY(!message.isEmpty());
        QCOMPARE(contents(path), QByteArray("the old file"));
        // Only keep.bmp matches keep*, so no temporary sibling survives the failed write.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("keep*")}, QDir::Files),
                 QStringList{QStringLiteral("keep.bmp")});
    }
};

QTEST_GUILESS_MAIN(FileOutputTest)
#include "test_file_output.moc"
