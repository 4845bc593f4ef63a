#include "platform/code_page.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#endif

namespace korvane::platform {

QByteArray systemCodePage()
{
#ifdef Q_OS_WIN
    return "CP" + QByteArray::number(uint(GetACP()));
#else
    // The locale of the environment, as the user set it.
    const char *previous = std::setlocale(LC_CTYPE, nullptr);
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    std::setlocale(LC_CTYPE, "");
    QByteArray codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.constData());
    const QByteArray upper = codeset.toUpper();
    if (codeset.isEmpty() || upper == "ANSI_X3.4-1968" || upper == "ASCII" || upper == "US-ASCII")
        return "UTF-8";
    return codeset;
#endif
}

} // namespace korvane::platform
