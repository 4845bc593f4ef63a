#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvane::app {

bool installJapaneseQtTexts()
{
    return installJapaneseQtTexts(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool installJapaneseQtTexts(const QString &directory)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // By file name, not by locale: an English or C locale gets Japanese too.
    if (!translator->load(QStringLiteral("qtbase_ja"), directory)
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        qWarning("korvane: no Japanese for Qt's dialogs (qtbase_ja.qm in %s); they stay in English",
                 qPrintable(directory));
        return false;
    }
    return true;
}

} // namespace korvane::app
