// What a drop may bring: the formats asked of a drag source, what is taken
// from its answers, the action, the files of a URI list, a dropped text,
// the drag distance.
#include "platform/drop_contents.h"
#include "platform/drop_rules.h"
#include "tests/support/fake_services.h"
#include "tests/support/png_samples.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace korvane::platform;

// Registering the type lets DropPlace serve as a QTest column for addColumn and QFETCH.
Q_DECLARE_METATYPE(DropPlace)

// A source's answer for one format: "png", "garbage", "huge" (a header
// declaring 40000 × 40000 pixels), "none" (refused), "missed" (no answer
// in time), "too large", "stopped", "files:NAME,…" (a URI list of files
// in the test's folder), "web" (a URI list of an address), or "text:…".
using Answers = QMap<QByteArray, QByteArray>;
// The alias needs the same registration to be a column type.
Q_DECLARE_METATYPE(Answers)

namespace {

// A plan as "step format" words, for readable tables.
QByteArrayList describe(const QList<DropRead> &plan)
{
    // Each read becomes one "step format" word; any step other than PictureData or PictureFiles is
    // written as "text", so {PictureData, "image/png"} gives "picture image/png".
    QByteArrayList words;
    for (const DropRead &read : plan) {
        const QByteArray step = read.step == DropStep::PictureData    ? "picture"
                              : read.step == DropStep::PictureFiles ? "files"
                                                                    : "text";
        words << step + ' ' + read.format;
    }
    return words;
}

// The file rows are written as UTF-8 literals and converted here, so they compare against the
// QStringList that localFiles returns.
QStringList paths(const QByteArrayList &utf8)
{
    QStringList list;
    for (const QByteArray &path : utf8)
        list << QString::fromUtf8(path);
    return list;
}

} // namespace

class DropRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plan_data()
    {
        QTest::addColumn<DropPlace>("place");
        QTest::addColumn<QByteArrayList>("offered");
        QTest::addColumn<QByteArrayList>("plan");
        const DropPlace cell = DropPlace::DataCell, canvas = DropPlace::Canvas;
        // Of the two offered picture types only one is planned, and the picture step comes before
        // the text step.
        QTest::newRow("a Qt program's picture and text")
            << cell << QByteArrayList{"image/png", "image/bmp", "text/plain"}
            << QByteArrayList{"picture image/png", "text text/plain"};
        // PNG is chosen even when the source lists it after BMP.
        QTest::newRow("PNG wherever it stands")
            << cell << QByteArrayList{"image/bmp", "image/png"}
            << QByteArrayList{"picture image/png"};
        // Only types in the decodable list count, so image/x-unknown is skipped and image/jpeg is
        // taken.
        QTest::newRow("another picture type")
            << cell << QByteArrayList{"image/x-unknown", "image/jpeg"}
            << QByteArrayList{"picture image/jpeg"};
        // With no decodable picture type and no text, the plan is empty.
        QTest::newRow("a picture type nobody reads") << cell << QByteArrayList{"image/x-unknown"}
                                                      << QByteArrayList();
        QTest::newRow("a file manager's file")
            << cell << QByteArrayList{"text/uri-list", "text/plain"}
            << QByteArrayList{"files text/uri-list", "text text/plain"};
        // The plan's order is picture, files, text whatever order the browser offers, and
        // text/x-moz-url is not read at all.
        QTest::newRow("a browser's picture")
            << cell
            << QByteArrayList{"text/x-moz-url", "text/plain;charset=utf-8", "image/png",
                              "text/uri-list"}
            << QByteArrayList{"picture image/png", "files text/uri-list",
                           "text text/plain;charset=utf-8"};
        // Only one text format is planned; the MIME name with a UTF-8 charset wins over the X
        // names.
        QTest::newRow("UTF-8 by name before X's names")
            << cell << QByteArrayList{"STRING", "UTF8_STRING", "text/plain;charset=utf-8"}
            << QByteArrayList{"text text/plain;charset=utf-8"};
        // TEXT is never chosen; UTF8_STRING wins over STRING.
        QTest::newRow("X's UTF-8 before Latin-1")
            << cell << QByteArrayList{"TEXT", "STRING", "UTF8_STRING"}
            << QByteArrayList{"text UTF8_STRING"};
        QTest::newRow("Latin-1 alone") << cell << QByteArrayList{"STRING"}
                                       << QByteArrayList{"text STRING"};
        // Names match without regard to case or spaces, yet the plan keeps each name as offered,
        // so the source is asked in its own spelling.
        QTest::newRow("MIME names without case or spaces")
            << cell << QByteArrayList{"Text/Plain; Charset=UTF-8", "IMAGE/PNG"}
            << QByteArrayList{"picture IMAGE/PNG", "text Text/Plain; Charset=UTF-8"};
        QTest::newRow("nothing korvane takes")
            << cell << QByteArrayList{"application/pdf", "x-special/gnome-icon-list"}
            << QByteArrayList();
        QTest::newRow("nothing offered") << cell << QByteArrayList{} << QByteArrayList();
        // On the canvas the text step is left out; the picture and file steps stay.
        QTest::newRow("the canvas takes the picture, not the text")
            << canvas << QByteArrayList{"image/png", "text/plain"}
            << QByteArrayList{"picture image/png"};
        QTest::newRow("the canvas refuses a text")
            << canvas << QByteArrayList{"UTF8_STRING", "text/plain"} << QByteArrayList();
        QTest::newRow("the canvas takes a file list")
            << canvas << QByteArrayList{"text/uri-list", "text/plain"}
            << QByteArrayList{"files text/uri-list"};
    }

    void plan()
    {
        QFETCH(DropPlace, place);
        QFETCH(QByteArrayList, offered);
        QFETCH(QByteArrayList, plan);
        // This list decides which picture types count as readable in every plan row.
        const QList<QByteArray> decodable = {"image/png", "image/bmp", "image/jpeg"};
        QCOMPARE(describe(dropPlan(place, offered, decodable)), plan);
    }

    // A drop is taken from the first format that gives a picture or a text;
    // a source that fails ends it at once; a file list is never taken as
    // its names.
    void takesWhatTheSourceGives_data()
    {
        QTest::addColumn<QByteArrayList>("plan");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QByteArrayList>("asked");
        QTest::addColumn<QString>("taken"); // "picture", "text:…", "nothing" or "refused:…"
        // Most rows share this three-step plan; the asked column shows how far along it each drop
        // gets.
        const QByteArrayList pictureFilesText = {"picture image/png", "files text/uri-list",
                                                 "text UTF8_STRING"};
        QTest::newRow("PNG data") << pictureFilesText << Answers{{"image/png", "png"}}
                                  << QByteArrayList{"image/png"} << QStringLiteral("picture");
        // A format the source refuses ends in nothing and the next step is tried; the file list
        // then yields a.png.
        QTest::newRow("PNG refused, the file list follows")
            << pictureFilesText
            << Answers{{"image/png", "none"}, {"text/uri-list", "files:a.png"}}
            << QByteArrayList{"image/png", "text/uri-list"} << QStringLiteral("picture");
        // An undecodable PNG does not end the drop, and a URI list holding only a web address
        // gives no file, so the text is taken.
        QTest::newRow("PNG that does not decode, a text follows")
            << pictureFilesText
            << Answers{{"image/png", "garbage"}, {"text/uri-list", "web"},
                       {"UTF8_STRING", "text:名前"}}
            << QByteArrayList{"image/png", "text/uri-list", "UTF8_STRING"}
            << QStringLiteral("text:名前");
        // When undecodable data is all there is, the drop is refused with a message rather than
        // ending in nothing.
        QTest::newRow("PNG that does not decode, nothing else")
            << QByteArrayList{"picture image/png"} << Answers{{"image/png", "garbage"}}
            << QByteArrayList{"image/png"} << QStringLiteral("refused:読み込めません");
        QTest::newRow("a picture beyond the limits, from its header")
            << pictureFilesText << Answers{{"image/png", "huge"}} << QByteArrayList{"image/png"}
            << QStringLiteral("refused:40000 × 40000");
        // Only image/png is asked: after a missed or oversized answer no later format is tried.
        QTest::newRow("a source that stops answering")
            << pictureFilesText << Answers{{"image/png", "missed"}} << QByteArrayList{"image/png"}
            << QStringLiteral("refused:応答しない");
        QTest::newRow("a source that sends too much")
            << pictureFilesText << Answers{{"image/png", "too large"}}
            << QByteArrayList{"image/png"} << QStringLiteral("refused:大きすぎる");
        // A stopped read ends in nothing, not in a refusal, so no message is shown.
        QTest::newRow("a read given up on")
            << pictureFilesText << Answers{{"image/png", "stopped"}} << QByteArrayList{"image/png"}
            << QStringLiteral("nothing");
        // The text step is never asked: once a file list has been read, its names are not taken as
        // text.
        QTest::newRow("files none of which is a picture, not their names")
            << QByteArrayList{"files text/uri-list", "text UTF8_STRING"}
            << Answers{{"text/uri-list", "files:notes.txt"}, {"UTF8_STRING", "text:/x"}}
            << QByteArrayList{"text/uri-list"} << QStringLiteral("refused:画像ではない");
        // gone.png does not exist and notes.txt is not a picture, so a.png, the first readable
        // picture in list order, is taken.
        QTest::newRow("the first picture of several files")
            << QByteArrayList{"files text/uri-list"}
            << Answers{{"text/uri-list", "files:gone.png,notes.txt,a.png"}}
            << QByteArrayList{"text/uri-list"} << QStringLiteral("picture");
        QTest::newRow("a file that cannot be read")
            << QByteArrayList{"files text/uri-list"} << Answers{{"text/uri-list", "files:gone.png"}}
            << QByteArrayList{"text/uri-list"} << QStringLiteral("refused:読み込めませんでした");
        // A text of zero characters ends in nothing rather than an empty text item.
        QTest::newRow("an empty text is nothing to take")
            << QByteArrayList{"text UTF8_STRING"} << Answers{{"UTF8_STRING", "text:"}}
            << QByteArrayList{"UTF8_STRING"} << QStringLiteral("nothing");
        // The answers are empty, so every format falls back to "none"; all three are asked before
        // the refusal.
        QTest::newRow("every format refused")
            << pictureFilesText << Answers{}
            << QByteArrayList{"image/png", "text/uri-list", "UTF8_STRING"}
            << QStringLiteral("refused:渡さなかった");
    }

    void takesWhatTheSourceGives()
    {
        QFETCH(QByteArrayList, plan);
        QFETCH(Answers, answers);
        QFETCH(QByteArrayList, asked);
        QFETCH(QString, taken);
        // The folder holds a.png and notes.txt, and png holds the same picture's bytes, so a
        // picture from data or from a file compares equal to one source image.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QImage picture = korvane::testing::patternImage(7, 5, 2);
        QVERIFY(picture.save(folder.filePath(QStringLiteral("a.png")), "PNG"));
        QFile notes(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
        notes.close();
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));

        QList<DropRead> reads;
        // Each word is split at its first space only, so a format that itself contains spaces,
        // such as "Text/Plain; Charset=UTF-8", stays whole.
        for (const QByteArray &words : plan) {
            const QByteArray step = words.left(words.indexOf(' '));
            reads.append({step == "picture" ? DropStep::PictureData
                          : step == "files" ? DropStep::PictureFiles
                                            : DropStep::Text,
                          words.mid(words.indexOf(' ') + 1)});
        }
        QByteArrayList askedFor;
        // Every format asked is recorded in order, so the row can check which steps ran and which
        // were skipped.
        const auto fetch = [&](const QByteArray &format) {
            askedFor << format;
            // A format with no answer in the row behaves as "none".
            const QByteArray answer = answers.value(format, "none");
            using Status = FetchedData::Status;
            // These three statuses carry no format and no bytes, as a failed read has none to
            // give.
            if (answer == "missed" || answer == "too large" || answer == "stopped")
                return FetchedData{answer == "missed"      ? Status::Missed
                                   : answer == "too large" ? Status::TooLarge
                                                           : Status::Stopped,
                                   {}, {}};
            // "none" is a Done with no bytes: the source answered with nothing, which moves on to
            // the next step instead of ending the drop.
            if (answer == "none")
                return FetchedData{Status::Done, {}, {}};
            QByteArray bytes;
            if (answer == "png")
                bytes = png;
            else if (answer == "garbage")
                bytes = korvane::testing::garbagePng();
            else if (answer == "huge")
                bytes = korvane::testing::hugePngHeader();
            else if (answer == "web")
                bytes = "https://example.org/a.png\r\n";
            else if (answer.startsWith("text:"))
                bytes = answer.mid(5);
            else
                for (const QByteArray &name : answer.mid(6).split(','))
                    bytes += QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(name)))
                                 .toEncoded()
                           + "\r\n";
            // A successful answer carries the format it answered as, along with the bytes.
            return FetchedData{Status::Done, format, bytes};
        };
        const DroppedItem item = takeDrop(reads, fetch, QStringLiteral("desk"));
        QCOMPARE(askedFor, asked);
        switch (item.kind) {
        case DroppedItem::Kind::Picture:
            QCOMPARE(taken, QStringLiteral("picture"));
            // The decoded picture may come back in another pixel format, so it is converted before
            // it is compared.
            QCOMPARE(item.picture.convertToFormat(picture.format()), picture);
            break;
        case DroppedItem::Kind::Text:
            QCOMPARE(QStringLiteral("text:") + item.text, taken);
            break;
        case DroppedItem::Kind::Nothing:
            QCOMPARE(taken, QStringLiteral("nothing"));
            break;
        case DroppedItem::Kind::Refused:
            // The refusal only has to contain the text after the 8-character "refused:" prefix, so
            // the message may add more, such as a file's path.
            QVERIFY2(taken.startsWith(QStringLiteral("refused:"))
                         && item.refusal.contains(taken.mid(8)),
                     qPrintable(item.refusal));
            // A refused file is named as the system names it, never as a URL.
            if (std::any_of(answers.cbegin(), answers.cend(),
                            [](const QByteArray &a) { return a.startsWith("files:"); }))
                QVERIFY2(item.refusal.contains(QDir::toNativeSeparators(folder.path())),
                         qPrintable(item.refusal));
            break;
        }
    }

    void onlyCopies_data()
    {
        QTest::addColumn<Qt::DropActions>("possible");
        QTest::addColumn<Qt::DropAction>("action");
        // Only a copy is accepted; when the source allows copy and move, the answer is copy.
        QTest::newRow("copy or move") << (Qt::CopyAction | Qt::MoveAction) << Qt::CopyAction;
        QTest::newRow("copy") << Qt::DropActions(Qt::CopyAction) << Qt::CopyAction;
        // A move-only or link-only drop is ignored, not turned into a copy.
        QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction) << Qt::IgnoreAction;
        QTest::newRow("link only") << Qt::DropActions(Qt::LinkAction) << Qt::IgnoreAction;
        QTest::newRow("none") << Qt::DropActions() << Qt::IgnoreAction;
    }

    void onlyCopies()
    {
        QFETCH(Qt::DropActions, possible);
        QFETCH(Qt::DropAction, action);
        QCOMPARE(dropAction(possible), action);
    }

    void localFilesOfAUriList_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one file, CR LF") << QByteArray("file:///home/u/a.png\r\n")
                                         << paths({"/home/u/a.png"});
        // Percent-escaped UTF-8 is decoded, including the space, and a last line with no line end
        // is still read.
        QTest::newRow("a name percent-encoded")
            << QByteArray("file:///tmp/%E7%94%BB%E5%83%8F%20one.png")
            << QStringList{QStringLiteral("/tmp/画像 one.png")};
        // Lines starting with # and blank lines are skipped.
        QTest::newRow("comments and blank lines")
            << QByteArray("# from a file manager\r\n\r\nfile:///a.png\r\nfile:///b.png\r\n")
            << paths({"/a.png", "/b.png"});
        // Bare LF separators also work; localhost and the given host name count as this machine,
        // while any other host is dropped.
        QTest::newRow("this host, by name or as localhost")
            << QByteArray("file://localhost/a.png\nfile://desk/b.png\nfile://other/c.png")
            << paths({"/a.png", "/b.png"});
        QTest::newRow("a web address is no file")
            << QByteArray("https://example.org/a.png\nfile:///x.png") << paths({"/x.png"});
        // A line that is not a file URI yields nothing, even when it looks like a path.
        QTest::newRow("a bare path is no URI") << QByteArray("/tmp/a.png") << QStringList();
#ifdef Q_OS_WIN
        // On Windows the path begins at the drive letter.
        QTest::newRow("a drive") << QByteArray("file:///C:/Users/u/%E7%94%BB.png")
                                 << QStringList{QStringLiteral("C:/Users/u/画.png")};
#else
        // Elsewhere the slash before the drive letter stays, as on any other path.
        QTest::newRow("a drive") << QByteArray("file:///C:/Users/u/%E7%94%BB.png")
                                 << QStringList{QStringLiteral("/C:/Users/u/画.png")};
#endif
        // The explicit length of 7 keeps the bytes after the NUL in the list.
        QTest::newRow("garbage") << QByteArray("\xff\xfe\0file", 7) << QStringList();
        QByteArray many;
        QStringList first;
        // With N = maxDroppedFiles, the list holds f0 to f(N+3), and only f0 to f(N-1) are
        // expected: the excess is cut, not refused.
        for (int i = 0; i < maxDroppedFiles + 4; ++i) {
            many += "file:///f" + QByteArray::number(i) + "\r\n";
            if (i < maxDroppedFiles)
                first << QStringLiteral("/f%1").arg(i);
        }
        QTest::newRow("a long list, cut") << many << first;
    }

    void localFilesOfAUriList()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QStringList, files);
        QCOMPARE(localFiles(uriList, QStringLiteral("desk")), files);
    }

    void droppedTexts_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // format is what was asked for; type is what the source said it answered with, and the
        // answered type decides the decoding.
        QTest::newRow("UTF-8 as X's UTF8_STRING")
            << QByteArray("UTF8_STRING") << QByteArray("UTF8_STRING")
            << QStringLiteral("日本語\r\n").toUtf8() << QStringLiteral("日本語\r\n");
        // TEXT was asked but STRING came back, so the bytes are read as Latin-1 and \xe9 becomes
        // é.
        QTest::newRow("TEXT answered as Latin-1")
            << QByteArray("TEXT") << QByteArray("STRING") << QByteArray("caf\xe9")
            << QStringLiteral("café");
        // With no answered type, the asked format decides, and STRING is still read as Latin-1.
        QTest::newRow("STRING without a type (Wayland)")
            << QByteArray("STRING") << QByteArray() << QByteArray("\xe9") << QStringLiteral("é");
        // text/plain with no charset is read as UTF-8.
        QTest::newRow("plain text is UTF-8") << QByteArray("text/plain") << QByteArray()
                                             << QStringLiteral("é").toUtf8() << QStringLiteral("é");
        // The length of 5 keeps the two trailing NULs in the input, and they are stripped from the
        // text.
        QTest::newRow("the NULs a text ends with")
            << QByteArray("text/plain;charset=utf-8") << QByteArray("text/plain;charset=utf-8")
            << QByteArray("abc\0\0", 5) << QStringLiteral("abc");
    }

    void droppedTexts()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(droppedText(format, type, bytes), text);
    }

    void dragDistance_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("drags");
        // The rows hold for the sum of absolute offsets compared with 10: (3,4) gives 7 and no
        // drag, while (6,-4) gives exactly 10 and drags, though its straight-line length is only
        // about 7.2.
        QTest::newRow("no move") << QPoint(0, 0) << false;
        QTest::newRow("a shaking hand") << QPoint(3, 4) << false;
        QTest::newRow("just far enough") << QPoint(6, -4) << true;
        QTest::newRow("away") << QPoint(-30, 2) << true;
    }

    void dragDistance()
    {
        QFETCH(QPoint, to);
        QFETCH(bool, drags);
        // The start is fixed at (100,100), so only the row's offset matters.
        QCOMPARE(dragDistanceReached(QPoint(100, 100), QPoint(100, 100) + to, 10), drags);
    }
};

QTEST_GUILESS_MAIN(DropRulesTest)
#include "test_drop_rules.moc"
