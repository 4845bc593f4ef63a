/*
 * Finds the system's text code page and encodes text into it, with no character ever substituted.
 * systemCodePage yields a name, which CodePageEncoder takes. On Windows a "CP<n>" name is
 * converted by the system API; every other name goes through QStringEncoder. encode returns
 * nullopt as soon as the text does not fit the code page.
 */
#include "platform/code_page.h"

#include <QStringEncoder>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <clocale>
#include <langinfo.h>
#endif

namespace korvane::platform {

QByteArray systemCodePage()
{
#ifdef Q_OS_WIN
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8)
        return "UTF-8";
    // For example, code page 932 gives "CP932".
    return "CP" + QByteArray::number(uint(codePage));
#else
    // The locale of the environment, as the user set it.
    const char *previous = std::setlocale(LC_CTYPE, nullptr);
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    std::setlocale(LC_CTYPE, "");
    QByteArray codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.constData());
    const QByteArray upper = codeset.toUpper();
    // An empty answer or any ASCII name, such as the C locale's "ANSI_X3.4-1968", counts as UTF-8.
    if (codeset.isEmpty() || upper == "ANSI_X3.4-1968" || upper == "ASCII" || upper == "US-ASCII")
        return "UTF-8";
    return codeset;
#endif
}

CodePageEncoder::CodePageEncoder(const QByteArray &codePage) : m_name(codePage)
{
#ifdef Q_OS_WIN
    // The prefix test ignores case, so "cp932" is accepted. UTF-8, an unparsable number or a code
    // page the system rejects leaves m_windowsCodePage at 0, and such names are handled by
    // QStringEncoder.
    if (codePage.toUpper().startsWith("CP")) {
        bool ok = false;
        const uint number = codePage.mid(2).toUInt(&ok);
        CPINFO info;
        if (ok && number != CP_UTF8 && GetCPInfo(number, &info))
            m_windowsCodePage = number;
    }
#endif
}

bool CodePageEncoder::isValid() const
{
    if (m_windowsCodePage)
        return true;
    return QStringEncoder(m_name.constData()).isValid();
}

std::optional<QByteArray> CodePageEncoder::encode(QStringView text) const
{
#ifdef Q_OS_WIN
    if (m_windowsCodePage) {
        // Empty text returns empty bytes at once, without calling the system.
        if (text.isEmpty())
            return QByteArray();
        const auto *units = reinterpret_cast<LPCWCH>(text.utf16());
        const int length = int(text.size());
        // No best fit: "～" must not quietly become another tilde.
        const DWORD flags = WC_NO_BEST_FIT_CHARS;
        // The first call, with no buffer, only measures the size; the second fills the buffer.
        // `defaulted` reports a character replaced by the default character, which makes the
        // result nothing.
        const int size = WideCharToMultiByte(m_windowsCodePage, flags, units, length, nullptr, 0,
                                             nullptr, nullptr);
        if (size <= 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        BOOL defaulted = FALSE;
        if (WideCharToMultiByte(m_windowsCodePage, flags, units, length, bytes.data(), size,
                                nullptr, &defaulted)
                != size
            || defaulted)
            return std::nullopt;
        return bytes;
    }
#endif
    // Stateless, so each call encodes on its own. hasError catches characters the code page cannot
    // hold.
    QStringEncoder encoder(m_name.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace korvane::platform
