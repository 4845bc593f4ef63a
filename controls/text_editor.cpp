/*
 * Implements a plain-text editor on a scroll area: m_lines holds the text, m_history the undo
 * steps, and every change runs edit, then applyReplace, then textReplaced and ensureVisible, while
 * caret moves run through moveCaret. Each line is drawn as chunks of at most chunkLength
 * characters, each laid out as a one-line QTextLayout (a Piece), with recently used pieces kept in
 * m_pieces up to a character budget. For lines of more than one chunk, a LongLine stores estimated
 * chunk widths that are replaced by measured ones as chunks get laid out; m_widest, the widest
 * line known, sets the horizontal scroll range. Input method preedit text is drawn by laying out
 * the caret's chunk afresh with a preedit area, and clipboard work goes through TextEditing.
 */
#include "controls/text_editor.h"

#include "controls/accessibility.h"
#include "controls/accessible_text_editor.h"
#include "controls/text_editing.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace korvane::controls {

namespace {

// Layouts kept for repainting and caret moves, counted in characters: a
// screenful of short lines, or a few stretches of a long one.
constexpr qsizetype keptLayoutCharacters = 200000;
// How far word and character moves look around the caret.
constexpr qsizetype wordWindow = 4096;
// A grapheme cluster longer than this is cut at the window's end by character moves.
constexpr qsizetype graphemeWindow = 64;
// The widest layout line Qt's fixed-point geometry handles with room to spare.
constexpr qreal unlimitedLineWidth = 16e6;
// The largest horizontal scroll bar range before its steps grow beyond a pixel.
constexpr double scrollBarPixels = 1e9;

// True when at is the second half of a surrogate pair, so splitting the text there would cut a
// code point; false at 0 and at or past the end.
bool isLowSurrogate(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate()
           && text.at(at - 1).isHighSurrogate();
}

// Decides whether a key inserts its text: Ctrl without Alt and any Meta mark a shortcut, and
// control characters other than tab, or DEL, reject the whole text. For example, Backspace carries
// a control character and is refused here.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))
        return false; // a shortcut, not text (Ctrl+Alt is AltGr on some keyboards)
    if (mods & Qt::MetaModifier)
        return false;
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
            return false;
    return true;
}

} // namespace

// Builds prefix sums of the chunk widths lazily, again whenever leftValid has been cleared. left
// holds one more entry than width, so left[count] is the line's total: widths 10, 20 and 5 give
// left 0, 10, 30 and 35. chunk must lie in 0..count.
double TextEditor::LongLine::leftOf(qsizetype chunk) const
{
    if (!leftValid) {
        left.resize(width.size() + 1);
        double x = 0;
        for (size_t i = 0; i < width.size(); ++i) {
            left[i] = x;
            x += width[i];
        }
        left[width.size()] = x;
        leftValid = true;
    }
    return left[size_t(chunk)];
}

double TextEditor::LongLine::total() const { return leftOf(qsizetype(width.size())); }

// Metrics come before the scroll bars, whose ranges depend on m_lineHeight and m_widest.
TextEditor::TextEditor(QWidget *parent) : QAbstractScrollArea(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateMetrics();
    updateScrollBars();
    installAccessibility(); // its text, caret and selection for screen readers
}

TextEditor::~TextEditor() = default;

// --- the text ---------------------------------------------------------------

void TextEditor::setPlainText(const QString &text)
{
    const QString old = m_lines.text(); // shared, not copied
    m_lines.setText(text);
    // A screen reader is told that the whole old text at offset 0 was replaced by the new one.
    announceTextChange(this, 0, old, text);
    m_caret = m_anchor = 0;
    m_desiredX = -1;
    m_preedit.clear();
    m_preeditFormats.clear();
    // A new text starts a fresh history, so undo cannot go back across setPlainText.
    m_history.clear();
    m_mergeOpen = false;
    // Cached layouts and long-line geometry describe the old text; m_widest is then measured again
    // from the line m_lines reports as longest.
    forgetLayout();
    m_longLines.clear();
    m_widest = lineWidth(m_lines.longestLine());
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    textReplaced();
    Q_EMIT textSet();
    Q_EMIT historyChanged();
}

// Unlike setPlainText this is one undoable Other step and the history survives; the caret is then
// put at the start instead of after the new text, where edit leaves it.
void TextEditor::replaceAll(const QString &text)
{
    edit(0, m_lines.text().size(), text, Edit::Kind::Other);
    moveCaret(0, false);
}

// Replaces the selection, or inserts at the caret when there is none, as an Other edit, so it
// never merges with typing.
void TextEditor::insertText(const QString &text)
{
    const qsizetype from = std::min(m_caret, m_anchor);
    edit(from, std::abs(m_caret - m_anchor), text, Edit::Kind::Other);
}

void TextEditor::removeSelectedText()
{
    if (hasSelection())
        insertText(QString());
}

QString TextEditor::selectedText() const
{
    const qsizetype from = std::min(m_caret, m_anchor);
    return m_lines.text().mid(from, std::abs(m_caret - m_anchor));
}

// Both ends are clamped to the text; keepAnchor makes moveCaret keep the anchor set just before.
void TextEditor::setSelection(qsizetype anchor, qsizetype caret)
{
    const qsizetype size = m_lines.text().size();
    m_anchor = std::clamp<qsizetype>(anchor, 0, size);
    moveCaret(std::clamp<qsizetype>(caret, 0, size), true);
}

// Unlike moveCaret this neither scrolls to the caret nor restarts blinking; ending the merge makes
// the next keystroke a new undo step.
void TextEditor::selectAll()
{
    m_anchor = 0;
    m_caret = m_lines.text().size();
    m_mergeOpen = false;
    viewport()->update();
    announceCaretMove();
}

// Every edit goes through here: it records an undo step, possibly merged into the last one,
// applies it, collapses the selection after the inserted text and scrolls to it. Replacing nothing
// with nothing is dropped, so it leaves no history entry.
void TextEditor::edit(qsizetype position, qsizetype length, const QString &with, Edit::Kind kind)
{
    if (length == 0 && with.isEmpty())
        return;
    // The step keeps the removed text and the selection as it was before, which undo restores.
    Edit step{position, m_lines.text().mid(position, length), with, m_anchor, m_caret, kind};
    // Typing, and deleting key after key, continue the last edit: one undo
    // takes back the whole run, as in any editor.
    bool merged = false;
    Edit *last = m_history.last();
    // Merging needs an open run of the same kind. Typing continues right after the last insertion:
    // "ab" typed at 5 lets the next typing at 7 merge. Backspace must end where the last one
    // began: a step at 10 that removed "c" absorbs the removal of 9..10, becoming "bc" at 9.
    // Delete repeats the same position, appending what it removes.
    if (m_mergeOpen && last && last->kind == kind) {
        if (kind == Edit::Kind::Typing && length == 0
            && position == last->position + last->inserted.size()) {
            last->inserted += with;
            merged = true;
        } else if (kind == Edit::Kind::Backspace && with.isEmpty()
                   && position + length == last->position) {
            last->position = position;
            last->removed.prepend(step.removed);
            merged = true;
        } else if (kind == Edit::Kind::Delete && with.isEmpty() && position == last->position) {
            last->removed += step.removed;
            merged = true;
        }
    }
    // The text is changed before the history is touched, with step.removed already copied.
    applyReplace(position, length, with);
    if (merged)
        m_history.trim();
    else
        m_history.push(std::move(step));
    // An Other edit closes the run, so typing after a paste or Enter starts a new undo step.
    m_mergeOpen = kind != Edit::Kind::Other;
    m_caret = m_anchor = position + with.size();
    m_desiredX = -1;
    textReplaced();
    ensureVisible(m_caret);
    Q_EMIT historyChanged();
}

// Changes the text and keeps the caches in step with it: layouts, long-line geometry and m_widest.
// Undo and redo call it directly, bypassing the history.
void TextEditor::applyReplace(qsizetype position, qsizetype length, const QString &with)
{
    // The line count, and whether the replaced range stays inside one line, must be taken before
    // the text changes.
    const qsizetype lines = m_lines.lineCount();
    const qsizetype line = m_lines.lineAt(position);
    const bool withinLine = m_lines.lineAt(position + length) == line;
    // The removed text is copied only for a screen reader that listens, and
    // only as much as it is told.
    const bool announced = QAccessible::isActive() && length <= announcedChangeLimit
                           && with.size() <= announcedChangeLimit;
    const QString removed = announced ? m_lines.text().mid(position, length) : QString();
    m_lines.replace(position, length, with);
    if (announced)
        announceTextChange(this, position, removed, with);
    forgetLayout();
    // When lines appear or vanish, or the range spans lines, line numbers shift, so all long-line
    // geometry is dropped; otherwise only the edited line's entry goes.
    if (m_lines.lineCount() != lines || !withinLine)
        m_longLines.clear();
    else
        m_longLines.erase(line);
    // A replacement of the whole text sets m_widest anew, so it can shrink; otherwise m_widest
    // only grows, to the widths of the lines the new text now covers.
    if (position == 0 && with.size() == m_lines.text().size()) {
        m_widest = lineWidth(m_lines.longestLine()); // a new text: its own width
        return;
    }
    const qsizetype lastTouched = m_lines.lineAt(position + with.size());
    for (qsizetype l = line; l <= lastTouched; ++l)
        m_widest = std::max(m_widest, lineWidth(l));
}

// Reverses a step by putting the removed text back in place of the inserted text, then restores
// the selection from before the edit, clamped to the new size.
void TextEditor::undo()
{
    const auto step = m_history.undo();
    if (!step)
        return;
    applyReplace(step->position, step->inserted.size(), step->removed);
    const qsizetype size = m_lines.text().size();
    m_anchor = std::min(step->anchorBefore, size);
    m_caret = std::min(step->caretBefore, size);
    m_mergeOpen = false;
    textReplaced();
    ensureVisible(m_caret);
    Q_EMIT historyChanged();
}

// Applies the step again and leaves the caret after the inserted text, as edit did.
void TextEditor::redo()
{
    const auto step = m_history.redo();
    if (!step)
        return;
    applyReplace(step->position, step->removed.size(), step->inserted);
    m_caret = m_anchor = step->position + step->inserted.size();
    m_mergeOpen = false;
    textReplaced();
    ensureVisible(m_caret);
    Q_EMIT historyChanged();
}

void TextEditor::clearHistory()
{
    m_history.clear();
    m_mergeOpen = false;
    Q_EMIT historyChanged();
}

void TextEditor::textReplaced()
{
    updateScrollBars();
    restartBlinking();
    announceCaretMove();
    Q_EMIT textChanged();
}

// Nothing is announced when caret and anchor are unchanged. A selection counts as changed when one
// exists now or existed at the last announcement, so collapsing a selection is reported too.
void TextEditor::announceCaretMove()
{
    if (m_caret == m_announcedCaret && m_anchor == m_announcedAnchor)
        return;
    const bool selectionChanged = hasSelection() || m_announcedCaret != m_announcedAnchor;
    m_announcedCaret = m_caret;
    m_announcedAnchor = m_anchor;
    announceCaret(this, m_caret, selectionChanged,
                  {std::min(m_caret, m_anchor), std::max(m_caret, m_anchor)});
}

// m_desiredX is left to the callers. Any caret move ends a merge run, so typing after a click
// starts a new undo step.
void TextEditor::moveCaret(qsizetype position, bool keepAnchor)
{
    m_caret = position;
    if (!keepAnchor)
        m_anchor = position;
    m_mergeOpen = false;
    ensureVisible(position);
    restartBlinking();
    announceCaretMove();
}

// --- geometry ---------------------------------------------------------------

void TextEditor::updateMetrics()
{
    const QFontMetricsF metrics(font());
    m_lineHeight = std::ceil(metrics.height());
    m_ascent = metrics.ascent();
    m_advances.assign(0x10000, -1.f);
    forgetLayout();
    m_longLines.clear();
    m_widest = lineWidth(m_lines.longestLine());
}

void TextEditor::forgetLayout() { m_pieces.clear(); }

// At least one line, so even a viewport shorter than one line scrolls line by line.
int TextEditor::visibleLines() const
{
    return std::max(1, int((viewport()->height() - documentMargin) / m_lineHeight));
}

// The vertical scroll bar counts lines, not pixels.
qsizetype TextEditor::firstVisibleLine() const { return verticalScrollBar()->value(); }

QPointF TextEditor::viewportOrigin() const
{
    return {documentMargin - m_xOffset, documentMargin - firstVisibleLine() * m_lineHeight};
}

// The vertical range lets the last line reach the bottom of the view. The horizontal range is in
// pixels divided by m_hScale, which keeps it inside an int: a total of 3e9 pixels gives m_hScale
// 3, so each scroll bar unit is 3 pixels; totals up to 1e9 keep a scale of 1.
void TextEditor::updateScrollBars()
{
    const int shown = visibleLines();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, int(std::max<qsizetype>(0, m_lines.lineCount() - shown)));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);

    const double total = m_widest + 2 * documentMargin + 1;
    const int width = viewport()->width();
    m_hScale = std::max(1.0, total / scrollBarPixels);
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, int(std::max(0.0, std::ceil((total - width) / m_hScale))));
    horizontal->setPageStep(std::max(1, int(width / m_hScale)));
    horizontal->setSingleStep(std::max(1, int(20 / m_hScale)));
    // setRange may have clamped the bar's value, so the offset is read back from it.
    m_xOffset = horizontal->value() * m_hScale;
}

// The deltas are ignored: painting always starts from viewportOrigin, so the whole viewport is
// repainted at the bar's new value.
void TextEditor::scrollContentsBy(int, int)
{
    m_xOffset = horizontalScrollBar()->value() * m_hScale;
    viewport()->update();
}

// Sums cached per-unit advances over [from, to) without shaping or kerning: each surrogate unit
// counts as the average character width and a tab as a full tab stop wherever it stands. The range
// must lie within the text.
double TextEditor::estimatedWidth(qsizetype from, qsizetype to) const
{
    const QFontMetricsF metrics(font());
    const char16_t *chars = reinterpret_cast<const char16_t *>(m_lines.text().constData());
    double width = 0;
    for (qsizetype i = from; i < to; ++i) {
        float &advance = m_advances[chars[i]];
        if (advance < 0) {
            const QChar c(chars[i]);
            advance = c == u'\t'             ? float(tabStopDistance)
                      : c.isSurrogate()      ? float(metrics.averageCharWidth())
                                             : float(metrics.horizontalAdvance(c));
        }
        width += advance;
    }
    return width;
}

// Stretches up to 16384 characters are measured fully. Longer ones take 64 samples of 256
// characters spread evenly, the first starting at from and the last ending at to: for a length of
// 1,000,000, sample i starts at from + 999744 * i / 63.
double TextEditor::averageAdvance(qsizetype from, qsizetype to) const
{
    // Samples spread over the stretch: an estimate in constant time.
    constexpr qsizetype samples = 64, sampleLength = 256;
    const qsizetype length = to - from;
    if (length <= samples * sampleLength)
        return length > 0 ? estimatedWidth(from, to) / double(length) : 0;
    double width = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const qsizetype at = from + (length - sampleLength) * i / (samples - 1);
        width += estimatedWidth(at, at + sampleLength);
    }
    return width / double(samples * sampleLength);
}

// For a line of several chunks this is the LongLine total, estimates included, which becomes more
// exact as its chunks get laid out.
double TextEditor::lineWidth(qsizetype line) const
{
    if (chunkCount(line) > 1)
        return longLine(line).total();
    return estimatedWidth(m_lines.lineStart(line), m_lines.lineEnd(line));
}

// Rounds up, and an empty line still has one chunk: a line of 2.5 chunkLength has 3.
qsizetype TextEditor::chunkCount(qsizetype line) const
{
    const qsizetype length = m_lines.lineLength(line);
    return length <= chunkLength ? 1 : (length + chunkLength - 1) / chunkLength;
}

// Chunk 0 starts at the line start and any chunk past the last at its end; other boundaries move
// one forward off a low surrogate, so a chunk can be one character longer or shorter than
// chunkLength.
qsizetype TextEditor::chunkStart(qsizetype line, qsizetype chunk) const
{
    if (chunk <= 0)
        return m_lines.lineStart(line);
    if (chunk >= chunkCount(line))
        return m_lines.lineEnd(line);
    const qsizetype at = m_lines.lineStart(line) + chunk * chunkLength;
    return isLowSurrogate(m_lines.text(), at) ? at + 1 : at; // never between a surrogate pair
}

// Division gives the nominal chunk, capped at the last one; it then steps back one when a
// surrogate shift puts the real start of that chunk after position.
qsizetype TextEditor::chunkAt(qsizetype line, qsizetype position) const
{
    const qsizetype count = chunkCount(line);
    if (count == 1)
        return 0;
    qsizetype chunk = std::min((position - m_lines.lineStart(line)) / chunkLength, count - 1);
    if (chunk > 0 && position < chunkStart(line, chunk))
        --chunk;
    return chunk;
}

// Returns the line's geometry, creating it on first use. A new entry gives every chunk the line's
// sampled average advance times its length, all marked unmeasured, so the line has a plausible
// total before any of it is laid out.
TextEditor::LongLine &TextEditor::longLine(qsizetype line) const
{
    auto found = m_longLines.find(line);
    if (found != m_longLines.end())
        return found->second;
    LongLine &created = m_longLines[line];
    const qsizetype count = chunkCount(line);
    const double average = averageAdvance(m_lines.lineStart(line), m_lines.lineEnd(line));
    created.width.resize(size_t(count));
    created.measured.assign(size_t(count), false);
    for (qsizetype k = 0; k < count; ++k)
        created.width[size_t(k)] = float(average * double(chunkStart(line, k + 1) - chunkStart(line, k)));
    return created;
}

// Lays out [start, end) as a single unwrapped line, with the preedit inserted at preeditAt and its
// formats shifted there. Trailing spaces count in widths and caret positions, and the line width
// gives Qt's geometry room without wrapping.
std::shared_ptr<QTextLayout> TextEditor::layoutOf(qsizetype start, qsizetype end,
                                                  const QString &preedit, qsizetype preeditAt) const
{
    auto layout = std::make_shared<QTextLayout>(m_lines.text().mid(start, end - start), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStopDistance);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (!preedit.isEmpty()) {
        layout->setPreeditArea(int(preeditAt), preedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &range : formats)
            range.start += int(preeditAt);
        layout->setFormats(formats);
    }
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(unlimitedLineWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Returns the layout for one chunk. Recent pieces are reused from m_pieces, most recent first;
// while preedit text exists, the caret's chunk is laid out afresh on every call and never stored,
// since its layout differs from the text.
TextEditor::Piece TextEditor::piece(qsizetype line, qsizetype chunk) const
{
    const bool withPreedit = !m_preedit.isEmpty() && m_lines.lineAt(m_caret) == line
                             && chunkAt(line, m_caret) == chunk;
    if (!withPreedit) {
        for (auto it = m_pieces.begin(); it != m_pieces.end(); ++it) {
            if (it->line == line && it->chunk == chunk) {
                m_pieces.splice(m_pieces.begin(), m_pieces, it);
                Piece found = m_pieces.front();
                // The left edge is read again, since other chunks of the line may have been
                // measured since the piece was stored.
                found.left = chunkCount(line) > 1 ? longLine(line).leftOf(chunk) : 0;
                return found;
            }
        }
    }
    Piece made;
    made.line = line;
    made.chunk = chunk;
    made.start = chunkStart(line, chunk);
    made.end = chunkStart(line, chunk + 1);
    made.layout = layoutOf(made.start, made.end, withPreedit ? m_preedit : QString(),
                           m_caret - made.start);
    const double width = made.layout->lineCount() ? made.layout->lineAt(0).naturalTextWidth() : 0;
    if (chunkCount(line) > 1) {
        LongLine &geometry = longLine(line);
        // The first real layout of a chunk replaces its estimate and invalidates the prefix sums;
        // a width taken with preedit text is not stored, since that text is not in the line.
        if (!withPreedit && !geometry.measured[size_t(chunk)]) {
            geometry.width[size_t(chunk)] = float(width);
            geometry.measured[size_t(chunk)] = true;
            geometry.leftValid = false;
        }
        made.left = geometry.leftOf(chunk);
    }
    // A line found wider than known widens the horizontal scroll range, once
    // the painting that found it is over.
    const double lineWidth = chunkCount(line) > 1 ? longLine(line).total() : width;
    if (lineWidth > m_widest) {
        m_widest = lineWidth;
        // piece is const, so the queued call needs a non-const pointer to this.
        QMetaObject::invokeMethod(const_cast<TextEditor *>(this), &TextEditor::updateScrollBars,
                                  Qt::QueuedConnection);
    }
    if (withPreedit)
        return made;
    // Pieces are kept from the front until their characters pass keptLayoutCharacters, and the
    // rest is dropped; the newest always stays. Pieces of 100k, 80k and 50k characters total 230k
    // at the third, so the third and any after it go.
    m_pieces.push_front(made);
    qsizetype kept = 0;
    for (auto it = m_pieces.begin(); it != m_pieces.end(); ++it) {
        kept += it->end - it->start;
        if (kept > keptLayoutCharacters && it != m_pieces.begin()) {
            m_pieces.erase(it, m_pieces.end());
            break;
        }
    }
    return made;
}

TextEditor::Piece TextEditor::pieceAt(qsizetype position) const
{
    const qsizetype line = m_lines.lineAt(position);
    return piece(line, chunkAt(line, position));
}

// The x of position from the line's start. In the caret's chunk with preedit, the caret itself
// lies inside the preedit at m_preeditCursor, and later positions shift by the preedit's length:
// with the caret at 3 and preedit "ab", position 5 is measured at offset 7 from the chunk start.
double TextEditor::xOf(qsizetype position) const
{
    const Piece p = pieceAt(position);
    qsizetype offset = position - p.start;
    const bool withPreedit = !m_preedit.isEmpty() && p.layout->preeditAreaText() == m_preedit;
    if (withPreedit && position == m_caret)
        offset += m_preeditCursor;
    else if (withPreedit && position > m_caret)
        offset += m_preedit.size();
    if (!p.layout->lineCount())
        return p.left;
    return p.left + p.layout->lineAt(0).cursorToX(int(offset));
}

// One pixel wide and a full line high, in viewport coordinates.
QRect TextEditor::caretRectangle(qsizetype position) const
{
    const QPointF origin = viewportOrigin();
    const qsizetype line = m_lines.lineAt(position);
    return QRectF(origin.x() + xOf(position), origin.y() + line * m_lineHeight, 1, m_lineHeight)
        .toAlignedRect();
}

// Points above or below the text fall on the first or last line. On a long line the chunk is found
// by binary search over the left edges, excluding the total.
qsizetype TextEditor::positionAt(QPointF point) const
{
    const QPointF origin = viewportOrigin();
    const qsizetype line = std::clamp<qsizetype>(
        qsizetype(std::floor((point.y() - origin.y()) / m_lineHeight)), 0, m_lines.lineCount() - 1);
    const double x = point.x() - origin.x();
    qsizetype chunk = 0;
    if (chunkCount(line) > 1) {
        const LongLine &geometry = longLine(line);
        // Forces the prefix sums to be rebuilt before left is read directly.
        geometry.leftOf(0);
        const auto after = std::upper_bound(geometry.left.begin(), geometry.left.end() - 1, x);
        chunk = std::max<qsizetype>(0, qsizetype(after - geometry.left.begin()) - 1);
    }
    const Piece p = piece(line, chunk);
    if (!p.layout->lineCount())
        return p.start;
    const int offset = p.layout->lineAt(0).xToCursor(x - p.left, QTextLine::CursorBetweenCharacters);
    return std::clamp<qsizetype>(p.start + offset, p.start, p.end);
}

// Scrolls vertically just enough to bring the line in. Horizontally, a caret left of the view ends
// a quarter of the width in and one right of it three quarters in: with room 400, offset 500 and
// caret x 1000, the offset becomes 700.
void TextEditor::ensureVisible(qsizetype position)
{
    updateScrollBars();
    const qsizetype line = m_lines.lineAt(position);
    QScrollBar *vertical = verticalScrollBar();
    if (line < vertical->value())
        vertical->setValue(int(line));
    else if (line >= vertical->value() + visibleLines())
        vertical->setValue(int(line - visibleLines() + 1));

    const double x = xOf(position);
    const double room = viewport()->width() - 2 * documentMargin - 1;
    double offset = m_xOffset;
    if (x < offset)
        offset = std::max(0.0, x - room / 4);
    else if (x > offset + room)
        offset = x - room * 3 / 4;
    if (offset != m_xOffset) {
        updateScrollBars(); // the caret's stretch may have widened the line
        horizontalScrollBar()->setValue(int(std::lround(offset / m_hScale)));
        // The bar rounds and clamps, so the offset is taken back from its value.
        m_xOffset = horizontalScrollBar()->value() * m_hScale;
    }
    viewport()->update();
}

// --- painting ---------------------------------------------------------------

void TextEditor::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPointF origin = viewportOrigin();
    const bool active = hasFocus();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    painter.setPen(palette().color(group, QPalette::Text));

    const qsizetype selectionStart = std::min(m_caret, m_anchor);
    const qsizetype selectionEnd = std::max(m_caret, m_anchor);
    const qsizetype first = firstVisibleLine();
    const qsizetype last = std::min(m_lines.lineCount() - 1, first + visibleLines() + 1);
    // The visible x range in line coordinates, where x 0 is the start of every line.
    const double fromX = m_xOffset - documentMargin;
    const double toX = fromX + viewport()->width();
    const double spaceWidth = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));

    for (qsizetype line = first; line <= last; ++line) {
        const double y = origin.y() + double(line) * m_lineHeight;
        if (y > area.bottom() || y + m_lineHeight < area.top())
            continue;
        qsizetype firstChunk = 0, lastChunk = 0;
        if (chunkCount(line) > 1) {
            const LongLine &geometry = longLine(line);
            geometry.leftOf(0);
            auto chunkOf = [&](double x) {
                const auto after = std::upper_bound(geometry.left.begin(), geometry.left.end() - 1, x);
                return std::max<qsizetype>(0, qsizetype(after - geometry.left.begin()) - 1);
            };
            firstChunk = chunkOf(fromX);
            lastChunk = chunkOf(toX);
        }
        for (qsizetype chunk = firstChunk; chunk <= lastChunk; ++chunk) {
            const Piece p = piece(line, chunk);
            QList<QTextLayout::FormatRange> selections;
            if (selectionStart < p.end && selectionEnd > p.start) {
                QTextLayout::FormatRange range;
                // The selection is clipped to this chunk and given in chunk-local offsets.
                range.start = int(std::max(selectionStart, p.start) - p.start);
                range.length = int(std::min(selectionEnd, p.end) - p.start) - range.start;
                range.format.setBackground(highlight);
                range.format.setForeground(highlightedText);
                selections.append(range);
            }
            p.layout->draw(&painter, QPointF(origin.x() + p.left, y), selections);
        }
        // A selected line break shows as a selected space after the line.
        const qsizetype end = m_lines.lineEnd(line);
        if (line + 1 < m_lines.lineCount() && selectionStart <= end && selectionEnd > end) {
            const double x = origin.x() + xOf(end);
            painter.fillRect(QRectF(x, y, spaceWidth, m_lineHeight), highlight);
        }
    }

    // Without preedit the caret follows the blink; with preedit it follows only the input method's
    // cursor visibility. Either way it shows only while focused.
    if (active && (m_caretShown || !m_preedit.isEmpty())
        && (m_preedit.isEmpty() || m_preeditCursorVisible))
        painter.fillRect(caretRectangle(m_caret), palette().color(group, QPalette::Text));
}

void TextEditor::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextEditor::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font invalidates line height, advance cache, layouts and widths, all rebuilt by
    // updateMetrics.
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        updateScrollBars();
        viewport()->update();
    }
}

// The caret shows at once and the timer toggles it every half flash period; with no focus, or a
// flash time of 0, the timer stops and the caret stays on.
void TextEditor::restartBlinking()
{
    m_caretShown = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && period > 0)
        m_blink.start(period / 2, this);
    else
        m_blink.stop();
    viewport()->update();
}

void TextEditor::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    // Only the caret's strip, one pixel wider on each side, is repainted on each toggle.
    viewport()->update(caretRectangle(m_caret).adjusted(-1, 0, 1, 0));
}

void TextEditor::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void TextEditor::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The repaint hides the caret, since paintEvent draws it only while focused.
    m_blink.stop();
    viewport()->update();
}

// --- movement ---------------------------------------------------------------

qsizetype TextEditor::nextCharacter(qsizetype position) const
{
    const qsizetype line = m_lines.lineAt(position);
    const qsizetype end = m_lines.lineEnd(line);
    if (position >= end)
        return line + 1 < m_lines.lineCount() ? m_lines.lineStart(line + 1) : position;
    const qsizetype to = std::min(end, position + graphemeWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_lines.text().mid(position, to - position));
    const qsizetype next = finder.toNextBoundary();
    return next > 0 ? position + next : to;
}

// Mirrors nextCharacter: from a line start it goes to the end of the line before, and within a
// line to the last grapheme boundary before position.
qsizetype TextEditor::previousCharacter(qsizetype position) const
{
    const qsizetype line = m_lines.lineAt(position);
    const qsizetype start = m_lines.lineStart(line);
    if (position <= start)
        return line > 0 ? m_lines.lineEnd(line - 1) : position;
    const qsizetype from = std::max(start, position - graphemeWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_lines.text().mid(from, position - from));
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous >= 0 ? from + previous : from;
}

// Returns the next boundary that starts a word within the window; with none, it returns the
// window's end, which is the line end on lines shorter than wordWindow.
qsizetype TextEditor::nextWord(qsizetype position) const
{
    const qsizetype line = m_lines.lineAt(position);
    const qsizetype end = m_lines.lineEnd(line);
    if (position >= end)
        return nextCharacter(position);
    const qsizetype to = std::min(end, position + wordWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_lines.text().mid(position, to - position));
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (at >= to - position)
            break;
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            return position + at;
    }
    return to;
}

// Returns the nearest start of a word before position within the window, or the window's start;
// from a line start it crosses the line break.
qsizetype TextEditor::previousWord(qsizetype position) const
{
    const qsizetype line = m_lines.lineAt(position);
    const qsizetype start = m_lines.lineStart(line);
    if (position <= start)
        return previousCharacter(position);
    const qsizetype from = std::max(start, position - wordWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_lines.text().mid(from, position - from));
    finder.toEnd();
    for (qsizetype at = finder.toPreviousBoundary(); at > 0; at = finder.toPreviousBoundary())
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            return from + at;
    return from;
}

// Positive counts move up and negative ones down, clamped to the text. The target is found at
// m_desiredX in the middle of the target line, so callers must have set m_desiredX first.
qsizetype TextEditor::lineAbove(qsizetype position, int lines) const
{
    const qsizetype line = m_lines.lineAt(position);
    const qsizetype target = std::clamp<qsizetype>(line - lines, 0, m_lines.lineCount() - 1);
    if (target == line)
        return position;
    const QPointF origin = viewportOrigin();
    return positionAt(QPointF(origin.x() + m_desiredX, origin.y() + (double(target) + 0.5) * m_lineHeight));
}

// Returns true when the key is a movement, selection or select-all key. Plain Left or Right with a
// selection collapses it to its far end instead of moving.
bool TextEditor::handleMovement(QKeyEvent *event)
{
    const qsizetype low = std::min(m_caret, m_anchor), high = std::max(m_caret, m_anchor);
    auto to = [&](qsizetype position, bool select) {
        m_desiredX = -1;
        moveCaret(position, select);
        return true;
    };
    // m_desiredX survives moveCaret, so a run of up and down keys keeps its first column across
    // short lines; to() resets it for every other move.
    auto vertically = [&](int lines, bool select) {
        if (m_desiredX < 0)
            m_desiredX = xOf(m_caret);
        const double keep = m_desiredX;
        moveCaret(lineAbove(m_caret, lines), select);
        m_desiredX = keep;
        return true;
    };
    using K = QKeySequence;
    if (event->matches(K::MoveToNextChar))
        return to(hasSelection() ? high : nextCharacter(m_caret), false);
    if (event->matches(K::MoveToPreviousChar))
        return to(hasSelection() ? low : previousCharacter(m_caret), false);
    if (event->matches(K::SelectNextChar))
        return to(nextCharacter(m_caret), true);
    if (event->matches(K::SelectPreviousChar))
        return to(previousCharacter(m_caret), true);
    if (event->matches(K::MoveToNextWord) || event->matches(K::SelectNextWord))
        return to(nextWord(m_caret), event->matches(K::SelectNextWord));
    if (event->matches(K::MoveToPreviousWord) || event->matches(K::SelectPreviousWord))
        return to(previousWord(m_caret), event->matches(K::SelectPreviousWord));
    if (event->matches(K::MoveToNextLine) || event->matches(K::SelectNextLine))
        return vertically(-1, event->matches(K::SelectNextLine));
    if (event->matches(K::MoveToPreviousLine) || event->matches(K::SelectPreviousLine))
        return vertically(1, event->matches(K::SelectPreviousLine));
    if (event->matches(K::MoveToNextPage) || event->matches(K::SelectNextPage)) {
        // The view scrolls a page before the caret moves the same number of lines.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + visibleLines());
        return vertically(-visibleLines(), event->matches(K::SelectNextPage));
    }
    if (event->matches(K::MoveToPreviousPage) || event->matches(K::SelectPreviousPage)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - visibleLines());
        return vertically(visibleLines(), event->matches(K::SelectPreviousPage));
    }
    const qsizetype line = m_lines.lineAt(m_caret);
    if (event->matches(K::MoveToStartOfLine) || event->matches(K::MoveToStartOfBlock)
        || event->matches(K::SelectStartOfLine) || event->matches(K::SelectStartOfBlock))
        return to(m_lines.lineStart(line),
                  event->matches(K::SelectStartOfLine) || event->matches(K::SelectStartOfBlock));
    if (event->matches(K::MoveToEndOfLine) || event->matches(K::MoveToEndOfBlock)
        || event->matches(K::SelectEndOfLine) || event->matches(K::SelectEndOfBlock))
        return to(m_lines.lineEnd(line),
                  event->matches(K::SelectEndOfLine) || event->matches(K::SelectEndOfBlock));
    if (event->matches(K::MoveToStartOfDocument) || event->matches(K::SelectStartOfDocument))
        return to(0, event->matches(K::SelectStartOfDocument));
    if (event->matches(K::MoveToEndOfDocument) || event->matches(K::SelectEndOfDocument))
        return to(m_lines.text().size(), event->matches(K::SelectEndOfDocument));
    if (event->matches(K::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

bool TextEditor::handleEditing(QKeyEvent *event)
{
    using K = QKeySequence;
    const QKeyCombination key = event->keyCombination();
    // Redo is tested before undo, so a combination that matches both redoes.
    const bool redoKey = event->matches(K::Redo)
                         || key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
                         || key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    if (redoKey) {
        redo();
        return true;
    }
    if (event->matches(K::Undo)) {
        undo();
        return true;
    }
    const qsizetype low = std::min(m_caret, m_anchor);
    // Backspace counts only with no modifier or Shift; it always reports the key as handled, even
    // at the text's start.
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        if (hasSelection()) {
            edit(low, std::abs(m_caret - m_anchor), QString(), Edit::Kind::Other);
        } else if (m_caret > 0) {
            // One code point back, as editors do, so that a mark typed
            // after a letter can be taken back alone; a line break whole.
            const qsizetype line = m_lines.lineAt(m_caret);
            qsizetype from = m_caret - (isLowSurrogate(m_lines.text(), m_caret - 1) ? 2 : 1);
            // At a line start the removal is the previous line's break, whatever its length.
            if (m_caret == m_lines.lineStart(line))
                from = m_lines.lineEnd(line - 1);
            edit(from, m_caret - from, QString(), Edit::Kind::Backspace);
        }
        return true;
    }
    if (event->matches(K::Delete)) {
        if (hasSelection())
            edit(low, std::abs(m_caret - m_anchor), QString(), Edit::Kind::Other);
        else if (m_caret < m_lines.text().size())
            edit(m_caret, nextCharacter(m_caret) - m_caret, QString(), Edit::Kind::Delete);
        return true;
    }
    if (event->matches(K::DeleteEndOfWord) || event->matches(K::DeleteStartOfWord)) {
        if (!hasSelection()) {
            const qsizetype other = event->matches(K::DeleteEndOfWord) ? nextWord(m_caret)
                                                                       : previousWord(m_caret);
            // Without a selection the anchor is moved to the word boundary, so the same removal
            // covers both cases.
            m_anchor = other;
        }
        edit(std::min(m_caret, m_anchor), std::abs(m_caret - m_anchor), QString(),
             Edit::Kind::Other);
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Inserts the line break m_lines reports, and as an Other edit it ends any typing run.
        edit(low, std::abs(m_caret - m_anchor), m_lines.newLine(), Edit::Kind::Other);
        return true;
    }
    if (isTypedText(event)) {
        edit(low, std::abs(m_caret - m_anchor), event->text(), Edit::Kind::Typing);
        return true;
    }
    return false;
}

// --- events -----------------------------------------------------------------

bool TextEditor::event(QEvent *event)
{
    // Accepting a ShortcutOverride makes Qt deliver the key here as a key press instead of firing
    // a window shortcut. The keypad modifier is ignored so keypad keys count as plain; Tab and the
    // page keys are not claimed.
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's own keys reach it even where a window shortcut uses them.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        using K = QKeySequence;
        const bool plain = mods == Qt::NoModifier || mods == Qt::ShiftModifier;
        const bool ours =
            (plain && (isTypedText(key) || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                       || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                       || key->key() == Qt::Key_Home || key->key() == Qt::Key_End
                       || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
                       || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
            || key->matches(K::Copy) || key->matches(K::Cut) || key->matches(K::Paste)
            || key->matches(K::Undo) || key->matches(K::Redo) || key->matches(K::SelectAll)
            || key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
            || key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)
            || key->matches(K::MoveToNextWord) || key->matches(K::MoveToPreviousWord)
            || key->matches(K::SelectNextWord) || key->matches(K::SelectPreviousWord)
            || key->matches(K::MoveToStartOfDocument) || key->matches(K::MoveToEndOfDocument)
            || key->matches(K::SelectStartOfDocument) || key->matches(K::SelectEndOfDocument)
            || key->matches(K::DeleteEndOfWord) || key->matches(K::DeleteStartOfWord);
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Clipboard keys come first, then movement, then editing, then Tab; any other key is ignored so it
// reaches the parent.
void TextEditor::keyPressEvent(QKeyEvent *event)
{
    if (handleClipboardKey(this, event, editing()))
        return;
    if (handleMovement(event) || handleEditing(event)) {
        event->accept();
        return;
    }
    // Shift+Tab inserts a tab as well.
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & ~Qt::ShiftModifier)) {
        edit(std::min(m_caret, m_anchor), std::abs(m_caret - m_anchor), QStringLiteral("\t"),
             Edit::Kind::Typing);
        event->accept();
        return;
    }
    event->ignore();
}

bool TextEditor::focusNextPrevChild(bool) { return false; } // Tab is a character here

// Shift-click extends the selection from the current anchor; other buttons are accepted and do
// nothing.
void TextEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept(); // the middle button pastes nothing: see mouseReleaseEvent
        return;
    }
    m_selectingWords = false;
    m_desiredX = -1;
    moveCaret(positionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void TextEditor::mouseMoveEvent(QMouseEvent *event)
{
    // After a double-click, dragging is ignored so the word selection stands until the button is
    // released.
    if (!(event->buttons() & Qt::LeftButton) || m_selectingWords)
        return;
    m_desiredX = -1;
    moveCaret(positionAt(event->position()), true);
}

void TextEditor::mouseReleaseEvent(QMouseEvent *event)
{
    // No paste of the X selection with the middle button: it would be read
    // on the window thread without a deadline.
    m_selectingWords = false;
    event->accept();
}

// Selects the word under the point, searching only within wordWindow of it on its line. The start
// goes back to the previous boundary unless the point already starts a word, and the end is the
// next boundary, or the window's end when there is none.
void TextEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype at = positionAt(event->position());
    const qsizetype line = m_lines.lineAt(at);
    const qsizetype from = std::max(m_lines.lineStart(line), at - wordWindow);
    const qsizetype to = std::min(m_lines.lineEnd(line), at + wordWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_lines.text().mid(from, to - from));
    finder.setPosition(at - from);
    qsizetype start = at - from, end = at - from;
    if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(at - from);
    end = finder.toNextBoundary();
    if (end < 0)
        end = to - from;
    m_anchor = from + start;
    moveCaret(from + end, true);
    m_selectingWords = true;
}

void TextEditor::contextMenuEvent(QContextMenuEvent *event) { showEditMenu(this, event, editing()); }

// Each callback captures this, so the struct must not outlive the editor; readOnly keeps its
// default of false.
TextEditing TextEditor::editing()
{
    TextEditing e;
    e.selectedText = [this] { return selectedText(); };
    e.deleteSelection = [this] { removeSelectedText(); };
    e.insertText = [this](const QString &text) { insertText(text); };
    e.undo = [this] { undo(); };
    e.redo = [this] { redo(); };
    e.selectAll = [this] { selectAll(); };
    e.canUndo = [this] { return canUndo(); };
    e.canRedo = [this] { return canRedo(); };
    return e;
}

// --- input methods ------------------------------------------------------------

void TextEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // A commit replaces the selection, or a range relative to the caret when the input method
    // gives one, clamped to the text. The old preedit is cleared first so the edit's layouts and
    // scrolling do not include it.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        qsizetype from = std::min(m_caret, m_anchor);
        qsizetype length = std::abs(m_caret - m_anchor);
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = std::clamp<qsizetype>(m_caret + event->replacementStart(), 0, m_lines.text().size());
            length = std::clamp<qsizetype>(event->replacementLength(), 0, m_lines.text().size() - from);
        }
        m_preedit.clear();
        edit(from, length, event->commitString(), Edit::Kind::Typing);
    }
    m_preedit = event->preeditString();
    // The preedit cursor defaults to the end of the preedit; a Cursor attribute of length 0 hides
    // it.
    m_preeditCursor = m_preedit.size();
    m_preeditCursorVisible = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp<qsizetype>(attribute.start, 0, m_preedit.size());
            m_preeditCursorVisible = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({attribute.start, attribute.length, format});
        }
    }
    forgetLayout();
    ensureVisible(m_caret);
    event->accept();
}

// Positions are reported relative to the start of a window of at most 512 characters on each side
// of the caret, within its line. The anchor is clamped into that window, a selection longer than
// 2048 characters is reported as empty, and rectangles are moved from viewport to widget
// coordinates.
QVariant TextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The caret's line, or as much of it as lies near the caret, is what the
    // input method sees around the caret.
    constexpr qsizetype around = 512;
    const qsizetype line = m_lines.lineAt(m_caret);
    const qsizetype from = std::max(m_lines.lineStart(line), m_caret - around);
    const qsizetype to = std::min(m_lines.lineEnd(line), m_caret + around);
    const QPoint offset = viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRectangle(m_caret).translated(offset);
    case Qt::ImAnchorRectangle:
        return caretRectangle(m_anchor).translated(offset);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(m_caret - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImSurroundingText:
        return m_lines.text().mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return m_lines.text().mid(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_lines.text().mid(m_caret, to - m_caret);
    case Qt::ImCurrentSelection:
        return std::abs(m_caret - m_anchor) <= 4 * around ? selectedText() : QString();
    case Qt::ImAbsolutePosition:
        return qlonglong(m_caret);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace korvane::controls
