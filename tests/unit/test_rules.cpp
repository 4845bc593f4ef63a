// Small rules of the main and thumbnail windows, and the cells' item.
#include "main_window/mouse_settings.h"
#include "main_window/slot_item.h"
#include "tests/support/fake_services.h"
#include "thumbnails/thumbnail_layout.h"
#include "thumbnails/thumbnail_size.h"

#include <QTest>

using namespace korvane;

// Registering these types lets QTest use them as data columns and lets QFETCH read them back,
// which addColumn needs for any type outside Qt's built-in metatypes.
Q_DECLARE_METATYPE(std::optional<Command>)
Q_DECLARE_METATYPE(korvane::SlotItem)

class RulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every row fits the picture into a 145 x 129 box and keeps its shape. Pictures that already
    // fit, including one exactly the box's size, come back unchanged, so nothing is enlarged. A
    // picture that is too wide is scaled by its width, so 290 x 50 becomes 145 x 25. A picture
    // that is too tall is scaled by its height, so 82 x 300 becomes 82 * 129 / 300 = 35.26, shown
    // as 35 x 129.
    void thumbnailSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        const QSize box(145, 129);
        Q_UNUSED(box);
        QTest::newRow("empty") << QSize() << QSize();
        QTest::newRow("small") << QSize(83, 10) << QSize(83, 10);
        QTest::newRow("exactly the box") << QSize(145, 129) << QSize(145, 129);
        QTest::newRow("one too wide") << QSize(146, 10) << QSize(145, 10);
        QTest::newRow("too wide") << QSize(290, 50) << QSize(145, 25);
        QTest::newRow("too tall") << QSize(82, 300) << QSize(35, 129);
        QTest::newRow("one too tall") << QSize(20, 130) << QSize(20, 129);
        // 800 / 145 is about 5.5 and 600 / 129 about 4.7, so the width binds. The height becomes
        // 600 * 145 / 800 = 108.75, which rounds to 109; for 7680 x 4320 it becomes 81.56, shown
        // as 82.
        QTest::newRow("both, width bound") << QSize(800, 600) << QSize(145, 109);
        QTest::newRow("very large") << QSize(7680, 4320) << QSize(145, 82);
        // Scaling a 1-pixel height by 145 / 10000 gives 0.0145, yet the row expects 1, so a
        // thumbnail never collapses to zero rows.
        QTest::newRow("a thin line") << QSize(10000, 1) << QSize(145, 1);
    }

    void thumbnailSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QCOMPARE(korvane::thumbnailSize(picture, QSize(145, 129)), shown);
    }

    // At factor 1 the boxes step 152 pixels apart (145 plus a 7-pixel gap) and start at y 32. The
    // client height is 32 + 129 + 1 = 162, and at factor 2 it is 32 + 258 + 1 = 291. Box sizes and
    // horizontal positions scale with the factor; the top offset and the 33 x 12 labels do not,
    // although the label's y moves from 20 to 19.
    void thumbnailLayouts()
    {
        const ThumbnailLayout designed = thumbnailLayout(1);
        QCOMPARE(designed.client, QSize(602, 162));
        QCOMPARE(designed.boxes[0], QRect(0, 32, 145, 129));
        QCOMPARE(designed.boxes[3], QRect(456, 32, 145, 129));
        QCOMPARE(designed.labels[1], QRect(160, 20, 33, 12));

        const ThumbnailLayout doubled = thumbnailLayout(2);
        QCOMPARE(doubled.client, QSize(1204, 291));
        QCOMPARE(doubled.boxes[1], QRect(304, 32, 290, 258));
        QCOMPARE(doubled.labels[3], QRect(920, 19, 33, 12));
        QCOMPARE(thumbnailLayout(3).boxes[3], QRect(1368, 32, 435, 387));

        // The fitting factor is checked to be tight to within 0.01: the layout at that factor
        // fits, and one hundredth more overflows the width, or the height in the wide, low case.
        QCOMPARE(fittingThumbnailFactor(QSize(1204, 291)), 2.0);
        const double wide = fittingThumbnailFactor(QSize(1280, 1000));
        QVERIFY(thumbnailLayout(wide).client.width() <= 1280);
        QVERIFY(thumbnailLayout(wide + 0.01).client.width() > 1280);
        const double low = fittingThumbnailFactor(QSize(4000, 420));
        QVERIFY(thumbnailLayout(low).client.height() <= 420);
        QVERIFY(thumbnailLayout(low + 0.01).client.height() > 420);
    }

    // Equality compares text and pixel content, not buffers, so a deep copy still counts as equal.
    // The rows expect isEmpty only when both text and picture are absent.
    void slotItems_data()
    {
        QTest::addColumn<SlotItem>("a");
        QTest::addColumn<SlotItem>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("aIsEmpty");
        const QImage picture = testing::patternImage(4, 3);
        // QImage shares its data implicitly, so setPixel detaches touched and leaves picture's
        // pixels as they were.
        QImage touched = picture;
        touched.setPixel(3, 2, qRgb(1, 2, 3));
        const QString text = QStringLiteral("文");
        QTest::newRow("nothing") << SlotItem{} << SlotItem{QStringLiteral(""), QImage()} << true
                                 << true;
        QTest::newRow("same pixels, another buffer")
            << SlotItem{text, picture} << SlotItem{text, picture.copy()} << true << false;
        QTest::newRow("one pixel differs")
            << SlotItem{text, picture} << SlotItem{text, touched} << false << false;
        QTest::newRow("text differs") << SlotItem{text, picture}
                                      << SlotItem{QStringLiteral("別"), picture} << false << false;
        QTest::newRow("picture alone") << SlotItem{QString(), picture} << SlotItem{} << false
                                       << false;
        QTest::newRow("text alone") << SlotItem{text, QImage()} << SlotItem{text, picture}
                                    << false << false;
    }

    void slotItems()
    {
        QFETCH(SlotItem, a);
        QFETCH(SlotItem, b);
        QFETCH(bool, equal);
        QFETCH(bool, aIsEmpty);
        // Both orders are compared, so the operator must be symmetric.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a.isEmpty(), aIsEmpty);
    }

    // The desktop name picks the tool, and an entry in a colon-separated desktop name such as
    // ubuntu:GNOME is enough. KDE picks systemsettings when it is installed (the Plasma 6 row) and
    // kcmshell5 otherwise. LXDE is recognised from the session name alone. When the desktop's own
    // tool is missing, or no desktop is named, another installed tool is chosen. Nothing installed
    // gives no command, even on a known desktop.
    void mouseSettings_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<std::optional<Command>>("expected");
        const QStringList everything{QStringLiteral("gnome-control-center"),
                                     QStringLiteral("systemsettings"),
                                     QStringLiteral("kcmshell5"),
                                     QStringLiteral("xfce4-mouse-settings"),
                                     QStringLiteral("mate-mouse-properties"),
                                     QStringLiteral("cinnamon-settings"),
                                     QStringLiteral("lxqt-config-input"),
                                     QStringLiteral("lxinput")};
        // Wrapping each Command in an optional lets these rows share a column with the empty
        // optional of the last row.
        auto cmd = [](const char *program, QStringList args = {}) {
            return std::optional<Command>(Command{QString::fromLatin1(program), args});
        };
        QTest::newRow("GNOME") << "GNOME" << "" << everything
                               << cmd("gnome-control-center", {QStringLiteral("mouse")});
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << "" << everything
                                        << cmd("gnome-control-center", {QStringLiteral("mouse")});
        QTest::newRow("Plasma 6") << "KDE" << "plasma" << everything
                                  << cmd("systemsettings", {QStringLiteral("kcm_mouse")});
        QTest::newRow("Plasma 5") << "KDE" << ""
                                  << QStringList{QStringLiteral("kcmshell5"),
                                                 QStringLiteral("xfce4-mouse-settings")}
                                  << cmd("kcmshell5", {QStringLiteral("kcm_mouse")});
        QTest::newRow("Xfce") << "XFCE" << "xfce" << everything << cmd("xfce4-mouse-settings");
        QTest::newRow("MATE") << "MATE" << "" << everything << cmd("mate-mouse-properties");
        QTest::newRow("Cinnamon") << "X-Cinnamon" << "" << everything
                                  << cmd("cinnamon-settings", {QStringLiteral("mouse")});
        QTest::newRow("LXQt") << "LXQt" << "" << everything << cmd("lxqt-config-input");
        QTest::newRow("LXDE by session name") << "" << "LXDE" << everything << cmd("lxinput");
        QTest::newRow("desktop's tool missing: another one")
            << "XFCE" << "" << QStringList{QStringLiteral("mate-mouse-properties")}
            << cmd("mate-mouse-properties");
        QTest::newRow("no desktop named") << "" << "" << QStringList{QStringLiteral("lxinput")}
                                          << cmd("lxinput");
        QTest::newRow("nothing installed") << "GNOME" << "gnome" << QStringList{}
                                           << std::optional<Command>();
    }

    void mouseSettings()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, session);
        QFETCH(QStringList, installed);
        QFETCH(std::optional<Command>, expected);
        // The predicate answers whether a program is installed, and here it only consults the
        // row's list; the third field of the environment is left empty.
        const auto chosen = linuxMouseSettings(
            {desktop, session, QString()},
            [&installed](const QString &program) { return installed.contains(program); });
        // If presence differs, QCOMPARE returns from the test here, so chosen is dereferenced
        // below only when both hold a command.
        QCOMPARE(chosen.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(chosen->program + QLatin1Char(' ') + chosen->arguments.join(QLatin1Char(' ')),
                     expected->program + QLatin1Char(' ') + expected->arguments.join(QLatin1Char(' ')));
    }
};

QTEST_GUILESS_MAIN(RulesTest)
#include "test_rules.moc"
