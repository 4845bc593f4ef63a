// Qt's own dialogs and korvane's notices speak Japanese, whatever the locale.
#include "app/translations.h"
#include "platform/notice.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;

namespace {

// True when any character is hiragana or katakana (U+3040–U+30FF) or a CJK unified ideograph
// (U+4E00–U+9FFF); a single one is enough.
bool hasJapanese(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30ff) || (u >= 0x4e00 && u <= 0x9fff))
            return true;
    }
    return false;
}

} // namespace

class JapaneseTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With an English default locale, any Japanese that appears can only come from the
        // installed catalog.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(app::installJapaneseQtTexts()); // as the program does at start
    }

    void qtDialogsSpeakJapanese_data()
    {
        QTest::addColumn<QString>("text");
        QFileDialog dialog;
        // Qt's own widget dialog is used so that its label texts can be read. AcceptSave makes the
        // Accept label the save button's.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QTest::newRow("file dialog: look in") << dialog.labelText(QFileDialog::LookIn);
        QTest::newRow("file dialog: file name") << dialog.labelText(QFileDialog::FileName);
        QTest::newRow("file dialog: file type") << dialog.labelText(QFileDialog::FileType);
        QTest::newRow("file dialog: save") << dialog.labelText(QFileDialog::Accept);
        QTest::newRow("file dialog: cancel") << dialog.labelText(QFileDialog::Reject);
        // The translation is looked up in the QFileDialog context, for the same source text as the
        // question asked before replacing a file.
        QTest::newRow("file dialog: replace question")
            << QCoreApplication::translate("QFileDialog",
                                           "%1 already exists.\nDo you want to replace it?");
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                               | QMessageBox::Save | QMessageBox::Close);
        for (const QMessageBox::StandardButton button :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Save,
              QMessageBox::Close})
            QTest::addRow("message box button %d", int(button)) << box.button(button)->text();
    }

    void qtDialogsSpeakJapanese()
    {
        QFETCH(QString, text);
        QVERIFY2(hasJapanese(text), qPrintable(text));
    }

    void noticeIsTitledInJapanese()
    {
        QWidget window;
        platform::MessageBoxNotices().show(&window, QStringLiteral("保存できませんでした。"));
        // The notice is found as a child of the window by the object name "notice". It must be
        // visible but not modal.
        auto *notice = window.findChild<QMessageBox *>(QStringLiteral("notice"));
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(notice->text(), QStringLiteral("保存できませんでした。"));
        QVERIFY(notice->isVisible() && !notice->isModal());
    }

    // Without Qt's catalog korvane runs on, its dialogs in English.
    void missingCatalogIsNotFatal_data()
    {
        QTest::addColumn<QByteArray>("catalog");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a catalog") << QByteArray("not a catalog");
    }

    void missingCatalogIsNotFatal()
    {
        QFETCH(QByteArray, catalog);
        QTemporaryDir directory;
        // A null array leaves the directory empty. "not a catalog" writes a qtbase_ja.qm file that
        // cannot be loaded.
        if (!catalog.isNull()) {
            QFile file(directory.filePath(QStringLiteral("qtbase_ja.qm")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(catalog) == catalog.size());
        }
        // A warning naming qtbase_ja.qm is expected and silenced, and the install only reports
        // false rather than stopping the program.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_ja\\.qm")));
        QVERIFY(!app::installJapaneseQtTexts(directory.path()));
    }
};

QTEST_MAIN(JapaneseTextsTest)
#include "test_japanese_texts.moc"
