#pragma once

#include <QString>

namespace korvane::app {

// Qt's own texts (the file dialog's labels and buttons, message boxes'
// buttons, the question before a file is replaced) in Japanese, whatever
// the locale: korvane speaks only Japanese. Qt's catalog qtbase_ja.qm is
// read from Qt's translations folder (Debian: qt6-translations-l10n) or
// from `directory`. Without it korvane runs on, with Qt's texts in English;
// false then.
bool installJapaneseQtTexts();
bool installJapaneseQtTexts(const QString &directory);

} // namespace korvane::app
