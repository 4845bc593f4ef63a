// korvane in a real X server, against the real clipboard and foreign clients.
#include "platform/code_page.h"
#include "viewer/text_file.h"
#include "tests/support/x_session.h"
#include "tests/support/fake_services.h"
#include "tests/support/png_samples.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneProcess;
using testing::XSession;

class EndToEndMainWindowTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    // Any xdotool call that exits non-zero fails the test here.
    void xdotool(const QStringList &arguments)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"), arguments).exitCode, 0);
    }

    void clickAt(int x_, int y_)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(x_), QString::number(y_),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    void doubleClickAt(int x_, int y_)
    {
        // Two clicks close enough in time for Qt to pair them.
        xdotool({QStringLiteral("mousemove"), QString::number(x_), QString::number(y_),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // Reads the viewer's title from state "dorp". The crop tests get the selected size from it,
    // and the save test gets the file's path.
    QString viewerTitle()
    {
        return korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("title")].toString();
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    // At start the window is 223 × 120, with monitoring on, focus on Picture1, and "dorp" hidden.
    void showsTheMainWindow()
    {
        const QJsonObject state = korvane->state();
        const QJsonObject window = state[QStringLiteral("cont")].toObject();
        QCOMPARE(window[QStringLiteral("title")].toString(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(window[QStringLiteral("width")].toInt(), 223);
        QCOMPARE(window[QStringLiteral("height")].toInt(), 120);
        QVERIFY(state[QStringLiteral("monitor")].toBool());
        QCOMPARE(state[QStringLiteral("focus")].toString(), QStringLiteral("Picture1"));
        QVERIFY(!state[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool());
        // xdotool search exits 0 only when a window with that name exists, so this checks the
        // title as the X server sees it, not only as korvane reports it.
        const auto found = x->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"),
                                   QStringLiteral("コルバーンメタル改")});
        QCOMPARE(found.exitCode, 0);
    }

    void mirrorsWhatOtherProgramsCopy()
    {
        const QString text = QStringLiteral("日本語のテキスト\r\nline 2");
        x->offerText(text);
        // The CR LF pair and the non-ASCII text must come through unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        const QImage picture = testing::patternImage(120, 90, 3);
        x->offerPng(picture);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 3000);
        // A picture offered alone clears the text half of slot 0.
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), QString());

        const QImage second = testing::patternImage(33, 21, 8);
        // When both kinds are offered together, both halves of slot 0 are filled.
        x->offerTextAndPicture(QStringLiteral("両方"), second);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("両方"), 3000);
        QCOMPARE(korvane->slot(0)[QStringLiteral("picture")]
                     .toObject()[QStringLiteral("digest")]
                     .toString(),
                 digestOf(second));
    }

    void clearEmptiesTheSystemClipboard()
    {
        x->offerText(QStringLiteral("消えるはず"));
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("消えるはず"), 3000);
        // (148, 10) on screen is the main window's clear control.
        clickAt(148, 10); // "clear"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), QString(),
                                  3000);
        const XSession::Result read = x->readClipboard();
        QVERIFY(!read.timedOut);
        // An empty clipboard passes either way: xclip fails because no owner is left, or an owner
        // answers with nothing. Any other output is printed.
        QVERIFY2(read.exitCode != 0 || read.out.isEmpty(), read.out.constData());
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
    }

    // Text and picture copied in another program go to data1 and come back.
    void storeAndRestoreThroughTheRealClipboard()
    {
        const QString text = QStringLiteral("保存する\nテキスト");
        const QImage picture = testing::patternImage(64, 48, 5);
        x->offerTextAndPicture(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 3000);

        // "1>" is at (11, 113), the centre of its twips rect divided by 15.
        clickAt(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(), text, 3000);
        QCOMPARE(korvane->slot(1)[QStringLiteral("picture")]
                     .toObject()[QStringLiteral("digest")]
                     .toString(),
                 digestOf(picture));
        // Storing empties both slot 0 and the system clipboard.
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
        const XSession::Result emptied = x->readClipboard();
        QVERIFY(!emptied.timedOut);
        QVERIFY2(emptied.exitCode != 0 || emptied.out.isEmpty(), emptied.out.constData());

        // "<" under data1 is at (106, 111).
        clickAt(106, 111); // "<" under data1
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(), QString(),
                                  3000);
        // Restoring offers both formats again: the PNG must decode to the same pixels, and the
        // text must match exactly.
        const XSession::Result png = x->readClipboard(QStringLiteral("image/png"));
        QCOMPARE(png.exitCode, 0);
        QCOMPARE(digestOf(QImage::fromData(png.out, "PNG")), digestOf(picture));
        const XSession::Result back = x->readClipboard();
        QCOMPARE(back.exitCode, 0);
        QCOMPARE(QString::fromUtf8(back.out), text);
        // Restoring also refills slot 0 with what it put on the clipboard.
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), text);
    }

    // "1>" pressed while korvane is still reading a 4K picture that another
    // program has just copied stores that picture, not the item before it.
    void storeRightAfterACopyTakesTheNewItem()
    {
        x->offerText(QStringLiteral("前の内容"));
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("前の内容"), 3000);
        const QImage picture = testing::noisyPicture(3840, 2160, 11);
        // The pointer rests over "1>" beforehand, so the later click needs no move.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("11"), QStringLiteral("113")}); // "1>"
        // Started beforehand, it clicks as soon as its script ends: within a
        // few ms, where a new xdotool takes 50 ms to start and "click" 100 ms.
        QProcess *clicker = x->start(QStringLiteral("xdotool"), {QStringLiteral("-")});

        // A noisy 4K picture takes korvane long enough to read that a click can land while the
        // reading is still under way.
        x->offerPng(picture); // returns once xclip owns the clipboard
        QElapsedTimer sinceCopy;
        sinceCopy.start();
        // korvane's reader thread is told of the new owner a few ms later; a
        // person's click never comes sooner.
        QTRY_VERIFY_WITH_TIMEOUT(korvane->state()[QStringLiteral("readingPending")].toBool(), 100);
        // The commands go to xdotool's stdin, and closing it ends the script, so xdotool runs them
        // at once and exits.
        clicker->write("mousedown 1\nmouseup 1\n");
        clicker->closeWriteChannel();
        QVERIFY(clicker->waitForFinished(5000));
        // This is the time from xclip taking the clipboard to the click being done, checked after
        // slot 1 is filled so that a failure still shows what was stored.
        const qint64 pressedAfter = sinceCopy.elapsed();

        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 5000);
        QVERIFY2(pressedAfter < 100, qPrintable(QString::number(pressedAfter)));
        // The text copied before is not stored along with the new picture.
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(), QString());
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
        // The store also empties the clipboard of the picture it took.
        const XSession::Result emptied = x->readClipboard(QStringLiteral("image/png"));
        QVERIFY(!emptied.timedOut);
        QVERIFY(emptied.exitCode != 0 || emptied.out.isEmpty());
    }

    // A stored picture opened in the viewer, cut to a dragged selection and
    // copied: another program pastes exactly the selected pixels.
    void cropAndCopyInTheViewer()
    {
        const QImage picture = testing::patternImage(450, 300, 6);
        x->offerPng(picture);
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(0)[QStringLiteral("picture")].isNull(), 3000);
        clickAt(11, 113); // "1>"
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(1)[QStringLiteral("picture")].isNull(), 3000);

        // (105, 78) is data1's picture, and a double click opens it in the viewer.
        doubleClickAt(105, 78); // data1's picture
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool(),
            3000);
        QTRY_COMPARE_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("width")].toInt(),
            455, 3000); // fitted to the 450-pixel canvas

        // The canvas lies at (3, 24) in the viewer, which opens at (0, 0).
        xdotool({QStringLiteral("mousemove"), QStringLiteral("43"), QStringLiteral("54"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("mousemove"),
                 QStringLiteral("163"), QStringLiteral("144"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        // The drag runs from (43, 54) to (163, 144). Less the canvas origin (3, 24), that spans
        // picture pixels (40, 30) to (160, 120), a 120 × 90 selection shown in the title.
        QTRY_COMPARE_WITH_TIMEOUT(viewerTitle(), QStringLiteral("x120 , y90   pixels"), 3000);
        // The anchored pattern must match the whole window name, so the title seen by X carries
        // the exact spacing.
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--name"),
                         QStringLiteral("^x120 , y90   pixels$")})
                     .exitCode,
                 0);

        // "Clop" applies the selection, after which the title returns to the viewer's own.
        clickAt(224, 9); // "Clop"
        QTRY_COMPARE_WITH_TIMEOUT(viewerTitle(), QStringLiteral("コルバーン・ビュー"), 3000);
        clickAt(180, 9); // copy
        // The expected picture is the same 120 × 90 rect at (40, 30) of the source.
        const QImage expected = picture.copy(40, 30, 120, 90);
        QImage pasted;
        // The clipboard is read again until it yields a PNG of the expected size; only then are
        // the pixels compared.
        QTRY_VERIFY_WITH_TIMEOUT(
            (pasted = QImage::fromData(x->readClipboard(QStringLiteral("image/png")).out, "PNG"),
             pasted.size() == expected.size()),
            3000);
        QCOMPARE(digestOf(pasted), digestOf(expected));
    }

    // A picture larger than the screen: the viewer stops at the screen's edge,
    // a drag past it scrolls, and the crop holds the picture's own pixels.
    void aPictureLargerThanTheScreen()
    {
        const QImage picture = testing::patternImage(1600, 1300, 9);
        x->offerPng(picture);
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(0)[QStringLiteral("picture")].isNull(), 3000);
        clickAt(11, 113); // "1>"
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(1)[QStringLiteral("picture")].isNull(), 3000);
        doubleClickAt(105, 78);
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool(),
            3000);
        const QJsonObject viewer = korvane->state()[QStringLiteral("dorp")].toObject();
        // The viewer opened on a 1600 × 1300 picture stays within 1280 × 1024.
        QVERIFY(viewer[QStringLiteral("width")].toInt() <= 1280);
        QVERIFY(viewer[QStringLiteral("height")].toInt() <= 1024);

        // Reads the two numbers of a title such as "x120 , y90   pixels" as 120 × 90. Any other
        // count of numbers gives an invalid QSize, which makes the check after the release fail.
        const auto selectedSize = [&] {
            const QStringList numbers = viewerTitle().split(
                QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
            return numbers.size() == 2 ? QSize(numbers[0].toInt(), numbers[1].toInt()) : QSize();
        };
        // The press at (103, 124) is picture pixel (100, 100), given the canvas at (3, 24) and no
        // scrolling yet.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("103"), QStringLiteral("124"),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        // Each move near the edge scrolls a step; a loaded X server may merge
        // moves that come close together, so move until the drag has
        // scrolled far enough, or give up.
        for (int step = 0; step < 60 && selectedSize().width() <= 1180; ++step)
            xdotool({QStringLiteral("mousemove"), QString::number(1270 + step % 2),
                     QString::number(990 + step % 2)});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        // After the release, the title shows a size again.
        QTRY_VERIFY_WITH_TIMEOUT(viewerTitle().endsWith(QStringLiteral("   pixels")), 3000);
        const QSize size = selectedSize();
        QVERIFY(size.isValid());
        const QRect selection(QPoint(100, 100), size);
        // right() is 100 + width - 1, so it passes for widths above 1171, which a drag held within
        // the viewer can reach only by scrolling.
        QVERIFY2(selection.right() > 1270, "the drag did not scroll");

        clickAt(224, 9); // "Clop"
        QTRY_COMPARE_WITH_TIMEOUT(viewerTitle(), QStringLiteral("コルバーン・ビュー"), 3000);
        clickAt(180, 9); // copy
        // The expected crop starts at (100, 100), the picture's own pixels, whatever the scroll
        // offset was.
        const QImage expected = picture.copy(selection);
        QImage pasted;
        QTRY_VERIFY_WITH_TIMEOUT(
            (pasted = QImage::fromData(x->readClipboard(QStringLiteral("image/png")).out, "PNG"),
             pasted.size() == expected.size()),
            5000);
        QCOMPARE(digestOf(pasted), digestOf(expected));
    }

    // A stored text opened in the viewer and saved through Qt's own dialog.
    void saveATextThroughTheDialog()
    {
        const QString text = QStringLiteral("保存する\nテキスト");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        clickAt(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(), text, 3000);
        doubleClickAt(105, 43); // data1's text
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool(),
            3000);

        // (123, 9) is the viewer's save control, and the dialog is then found by its window title.
        clickAt(123, 9); // save
        QTRY_COMPARE_WITH_TIMEOUT(x->run(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--name"),
                                          QStringLiteral("名前を付けてテキストファイルを保存")})
                                      .exitCode,
                                  0, 5000);
        const QString path = x->tempPath(QStringLiteral("saved.txt"));
        // Selects the file-name field's contents so the typed full path replaces them.
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), path});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});

        // The viewer's title shows the saved path once the save has finished.
        QTRY_COMPARE_WITH_TIMEOUT(viewerTitle(), path + QStringLiteral(" - テキストエディタサンプル"),
                                  5000);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved bytes must equal the text as encodeTextFile encodes it in the system code
        // page.
        QCOMPARE(saved.readAll(), encodeTextFile(text, platform::systemCodePage()).bytes);
    }

    // Whatever another program puts there, the monitor goes on, with a slot
    // that is empty or holds what could be read.
    void survivesHostileContent()
    {
        const QString garbage = x->tempPath(QStringLiteral("garbage.png"));
        const QString huge = x->tempPath(QStringLiteral("huge.png"));
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testing::garbagePng());
        }
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testing::hugePngHeader());
        }
        // Each round starts with known text, so the emptying of slot 0 shows that the file was
        // taken in and rejected, not ignored.
        for (const QString &path : {garbage, huge}) {
            x->offerText(QStringLiteral("前"));
            QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                      QStringLiteral("前"), 3000);
            x->start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-verbose"), QStringLiteral("-t"), QStringLiteral("image/png"),
                      QStringLiteral("-i"), path},
                     {}, "Waiting for selection requests");
            QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                      QString(), 3000);
            // A rejected picture leaves no picture half in the slot either.
            QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
        }

        // 20 × 1024 × 1024 = 20,971,520 characters. The leading 'A' shows the start was kept, and
        // the length shows nothing was cut.
        QString big(20 * 1024 * 1024, QLatin1Char('x'));
        big[0] = QLatin1Char('A');
        x->offerText(big);
        // A transfer this large is given up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("textLength")].toInt(),
                                  int(big.size()), 20000);
        QVERIFY(korvane->slot(0)[QStringLiteral("text")].toString().startsWith(QLatin1Char('A')));
        // The process must still be running after all three kinds of content.
        QVERIFY(korvane->isRunning());
    }
};

QTEST_GUILESS_MAIN(EndToEndMainWindowTest)
#include "test_e2e_main_window.moc"
