#pragma once

#include <QString>

#include <vector>

namespace korvane::controls {

// A text and where its lines start. The text is kept exactly as given: no
// line break is converted, no character replaced. Line breaks are LF, CR,
// CR LF, U+2028 and U+2029, as Qt's text widgets show them.
//
// The index is one 32-bit offset a line. Building it is a single pass over
// the text (tens of milliseconds for 50 MB); an edit rescans only the lines
// it touches and shifts the offsets after it.
class TextLines {
public:
    TextLines() { m_starts.push_back(0); }

    const QString &text() const { return m_text; }
    // Replaces the whole text and indexes it. Throws std::bad_alloc for a
    // text longer than the index can address (4 G characters).
    void setText(const QString &text);
    // Replaces `length` characters at `position` by `with`.
    void replace(qsizetype position, qsizetype length, const QString &with);

    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    qsizetype lineStart(qsizetype line) const { return m_starts[size_t(line)]; }
    // Where the line's characters end, before its line break.
    qsizetype lineEnd(qsizetype line) const;
    qsizetype lineLength(qsizetype line) const { return lineEnd(line) - lineStart(line); }
    // The line holding `position`; a position inside a line break (between
    // CR and LF) belongs to the line the break ends.
    qsizetype lineAt(qsizetype position) const;

    // The line with the most characters: what the widest line probably is.
    qsizetype longestLine() const { return m_longest; }

    // The line break a new line gets: the text's first LF, CR LF or CR, and
    // LF in a text without one.
    QString newLine() const;

private:
    // Appends the starts of the lines that begin in (from, to] to `starts`.
    void scan(qsizetype from, qsizetype to, std::vector<quint32> &starts) const;
    void noteLongest(qsizetype first, qsizetype last);
    void replaceText(qsizetype position, qsizetype length, const QString &with);
    // Whether an edit leaves every line break as it was.
    bool keepsLines(qsizetype position, qsizetype length, const QString &with) const;

    QString m_text;
    std::vector<quint32> m_starts;
    qsizetype m_longest = 0;
};

// Whether the character at `position` ends a line break, and how long that
// break is: 2 for CR LF, 1 for the others, 0 when none ends there.
int lineBreakEndingAt(const QString &text, qsizetype position);

} // namespace korvane::controls
