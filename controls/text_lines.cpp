#include "controls/text_lines.h"

#include <algorithm>
#include <limits>
#include <new>

namespace korvane::controls {

namespace {

constexpr char16_t lineSeparator = 0x2028;
constexpr char16_t paragraphSeparator = 0x2029;

// Below '\r' or at U+2028/2029: the only characters that can break a line.
inline bool mayBreak(char16_t c)
{
    return c <= u'\r' ? (c == u'\n' || c == u'\r') : (c == lineSeparator || c == paragraphSeparator);
}

} // namespace

int lineBreakEndingAt(const QString &text, qsizetype position)
{
    const char16_t c = text.at(position).unicode();
    if (!mayBreak(c))
        return 0;
    if (c == u'\r' && position + 1 < text.size() && text.at(position + 1) == u'\n')
        return 0; // the LF that follows ends it
    return c == u'\n' && position > 0 && text.at(position - 1) == u'\r' ? 2 : 1;
}

void TextLines::scan(qsizetype from, qsizetype to, std::vector<quint32> &starts) const
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype size = m_text.size();
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = chars[i];
        if (!mayBreak(c))
            continue;
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i; // CR LF: one break
        if (i + 1 <= to)
            starts.push_back(quint32(i + 1));
    }
}

void TextLines::noteLongest(qsizetype first, qsizetype last)
{
    for (qsizetype line = first; line <= last; ++line)
        if (lineLength(line) > lineLength(m_longest))
            m_longest = line;
}

void TextLines::replaceText(qsizetype position, qsizetype length, const QString &with)
{
    const qsizetype size = m_text.size() - length + with.size();
    if (m_text.isDetached() && m_text.capacity() >= size) {
        m_text.replace(position, length, with);
        return;
    }
    // A text shared with its cell, or one that has outgrown its room, is
    // built anew with a sixteenth to spare: QString would round a 100 MB
    // text up to the next power of two.
    QString edited;
    edited.reserve(size + std::min<qsizetype>(size / 16, qsizetype(1) << 22));
    edited.append(QStringView(m_text).left(position));
    edited.append(with);
    edited.append(QStringView(m_text).mid(position + length));
    m_text = std::move(edited);
}

bool TextLines::keepsLines(qsizetype position, qsizetype length, const QString &with) const
{
    auto breaks = [](QStringView text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return mayBreak(c.unicode()); });
    };
    // Between a CR and an LF, an edit splits or joins a CR LF.
    const bool betweenCrAndLf = position > 0 && m_text.at(position - 1) == u'\r'
                                && position + length < m_text.size()
                                && m_text.at(position + length) == u'\n';
    return !betweenCrAndLf && !breaks(with) && !breaks(QStringView(m_text).mid(position, length));
}

void TextLines::setText(const QString &text)
{
    if (text.size() >= qsizetype(std::numeric_limits<quint32>::max()))
        throw std::bad_alloc();
    m_text = text;
    std::vector<quint32> starts;
    starts.push_back(0);
    scan(0, m_text.size(), starts);
    m_starts = std::move(starts);
    m_starts.shrink_to_fit();
    m_longest = 0;
    noteLongest(0, lineCount() - 1);
}

qsizetype TextLines::lineEnd(qsizetype line) const
{
    if (line + 1 >= lineCount())
        return m_text.size();
    const qsizetype next = m_starts[size_t(line + 1)];
    return next - lineBreakEndingAt(m_text, next - 1);
}

qsizetype TextLines::lineAt(qsizetype position) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), quint32(position));
    return qsizetype(after - m_starts.begin()) - 1;
}

void TextLines::replace(qsizetype position, qsizetype length, const QString &with)
{
    if (m_text.size() - length + with.size() >= qsizetype(std::numeric_limits<quint32>::max()))
        throw std::bad_alloc();
    // The lines around the edit are scanned again: from the line before it
    // (a CR there may meet an inserted LF) to two lines after its end (the
    // break that ends there is the first one the edit cannot have touched).
    if (keepsLines(position, length, with)) {
        // Typing and deleting inside a line: the lines after it only move.
        const qsizetype line = lineAt(position);
        replaceText(position, length, with);
        const qsizetype delta = with.size() - length;
        std::for_each(m_starts.begin() + line + 1, m_starts.end(),
                      [delta](quint32 &start) { start = quint32(start + delta); });
        noteLongest(line, line);
        return;
    }
    const qsizetype firstLine = std::max<qsizetype>(0, lineAt(position) - 1);
    const qsizetype lastLine = std::min(lineAt(position + length) + 2, lineCount());
    const qsizetype from = lineStart(firstLine);
    const qsizetype oldTo = lastLine < lineCount() ? lineStart(lastLine) : m_text.size();
    const qsizetype delta = with.size() - length;

    replaceText(position, length, with);

    std::vector<quint32> rescanned;
    scan(from, oldTo + delta, rescanned);
    // Offsets after the region move with the edit.
    const auto tail = m_starts.begin() + lastLine;
    std::for_each(tail, m_starts.end(), [delta](quint32 &start) { start = quint32(start + delta); });
    // A start at the region's end is already in the tail.
    if (lastLine < lineCount() && !rescanned.empty() && rescanned.back() == quint32(oldTo + delta))
        rescanned.pop_back();
    const auto first = m_starts.begin() + firstLine + 1;
    const qsizetype replaced = lastLine - (firstLine + 1);
    const qsizetype common = std::min<qsizetype>(replaced, qsizetype(rescanned.size()));
    std::copy(rescanned.begin(), rescanned.begin() + common, first);
    if (replaced > common)
        m_starts.erase(first + common, first + replaced);
    else
        m_starts.insert(first + common, rescanned.begin() + common, rescanned.end());

    // The longest line moves with the lines after the edit; inside it, the
    // longest of the lines there stands in for it.
    const qsizetype newLastLine = firstLine + 1 + qsizetype(rescanned.size());
    if (m_longest >= lastLine)
        m_longest += newLastLine - lastLine;
    else if (m_longest >= firstLine)
        m_longest = firstLine;
    noteLongest(firstLine, std::min(newLastLine, lineCount() - 1));
}

QString TextLines::newLine() const
{
    for (qsizetype line = 1; line < lineCount(); ++line) {
        const qsizetype end = lineEnd(line - 1);
        const QStringView brk = QStringView(m_text).mid(end, lineStart(line) - end);
        if (brk == u"\r\n" || brk == u"\r" || brk == u"\n")
            return brk.toString();
    }
    return QStringLiteral("\n");
}

} // namespace korvane::controls
