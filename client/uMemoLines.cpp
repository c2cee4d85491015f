#include "uMemoLines.h"
#include "util/uLinePieces.h"
#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace {

// The breaks between the pieces of the long lines a memo holds: the positions of their separators
// in its document, in order, kept up to date through every change of the document's text. A break
// that a change removes (or replaces) is gone; every break the user types is a line break. The
// memo's undo is off while it holds pieces: an undone deletion would bring a separator back as a
// line break.
class TMemoPieces : public QObject {
public:
    explicit TMemoPieces(QPlainTextEdit* memo)
        : QObject(memo)
    {
        setObjectName(Name);
        connect(memo->document(), &QTextDocument::contentsChange, this, &TMemoPieces::Changed);
    }
    // The helper is found by its name (it is a plain QObject to the meta-object system).
    static constexpr const char* Name = "MemoPieces";
    std::vector<int> Breaks;

    bool IsBreak(int position) const { return std::binary_search(Breaks.begin(), Breaks.end(), position); }

private:
    void Changed(int from, int removed, int added)
    {
        const auto first = std::lower_bound(Breaks.begin(), Breaks.end(), from);
        auto last = std::lower_bound(first, Breaks.end(), from + removed);
        for (auto it = last; it != Breaks.end(); ++it)
            *it += added - removed;
        Breaks.erase(first, last);
    }
};

TMemoPieces* PiecesOf(const QPlainTextEdit* memo)
{
    return static_cast<TMemoPieces*>(memo->findChild<QObject*>(QLatin1String(TMemoPieces::Name), Qt::FindDirectChildrenOnly));
}

// Whether block starts a piece of the line of the block before it.
bool IsPiece(const TMemoPieces* pieces, const QTextBlock& block)
{
    return pieces && block.position() > 0 && pieces->IsBreak(block.position() - 1);
}

// How far inside the prefix a row must start for the prefix to stand for the whole line there: the
// shaping of the characters at the prefix's cut may differ from the whole line's.
constexpr qsizetype PrefixMargin = 16;

// Whether a block of the document starts after character i of a text given to setPlainText, and
// how many characters the break takes (CR LF is one break).
qsizetype BlockBreak(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\r')
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
    return c == u'\n' || c == QChar::ParagraphSeparator || c == 0xfdd0 || c == 0xfdd1 ? 1 : 0;
}

} // namespace

int LineRows(const std::function<QString(qsizetype)>& Prefix, const QFont& Font, const QTextOption& Option, qreal Width,
             int Limit, qsizetype FirstPrefix)
{
    if (Limit <= 0)
        return 0;
    for (qsizetype size = std::max<qsizetype>(FirstPrefix, 1);; size *= 2) {
        QString text = Prefix(size);
        const bool whole = text.size() < size;
        if (!whole && text.back().isHighSurrogate())
            text.chop(1);
        QTextLayout layout(text, Font);
        layout.setTextOption(Option);
        layout.beginLayout();
        int rows = 0;
        qsizetype lastStart = 0;
        // No row past the limit is made: a row that is made is laid out, up to the end of its word.
        while (rows < Limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max<qreal>(Width, 1));
            lastStart = line.textStart();
            ++rows;
        }
        layout.endLayout();
        if (whole)
            return std::max(rows, 1);
        if (rows == Limit && lastStart + PrefixMargin <= text.size())
            return Limit;
    }
}

int MemoLines(const QPlainTextEdit* memo, int Limit)
{
    const QTextDocument* doc = memo->document();
    const TMemoPieces* pieces = PiecesOf(memo);
    const qreal width = memo->width() - 2 * memo->frameWidth() - 2 * doc->documentMargin();
    int n = 0;
    QTextBlock block = doc->begin();
    while (block.isValid() && n < Limit) {
        const QTextBlock first = block;
        const auto prefix = [&first, pieces](qsizetype size) {
            QString text;
            for (QTextBlock b = first; b.isValid() && text.size() < size && (b == first || IsPiece(pieces, b)); b = b.next())
                text += b.text();
            if (text.size() > size)
                text.truncate(size);
            return text;
        };
        n += LineRows(prefix, memo->font(), doc->defaultTextOption(), width, Limit - n);
        block = block.next();
        while (block.isValid() && IsPiece(pieces, block))
            block = block.next();
    }
    return n;
}

static_assert(MemoPieceLength < LongMemoLine);

namespace {

// Whether a line of Text (a run between the breaks setPlainText makes blocks at) is longer than
// a memo lays out whole.
bool HoldsLongLine(const QString& Text)
{
    qsizetype lineStart = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const qsizetype breakLength = i < n ? BlockBreak(Text, i) : 1;
        if (breakLength == 0)
            continue;
        if (i - lineStart > LongMemoLine)
            return true;
        lineStart = i + breakLength;
        i += breakLength - 1;
    }
    return false;
}

} // namespace

void SetMemoText(QPlainTextEdit* memo, const QString& Text)
{
    TMemoPieces* memoPieces = PiecesOf(memo);
    if (!HoldsLongLine(Text)) {
        memo->setPlainText(Text);
        memo->setUndoRedoEnabled(true);
        return;
    }
    if (!memoPieces)
        memoPieces = new TMemoPieces(memo);
    // The text with a break between the pieces of each long line, and for every block the
    // document will have whether it is such a piece.
    const qsizetype n = Text.size();
    QString shown;
    shown.reserve(n + n / MemoPieceLength + 1);
    std::vector<bool> pieces { false };
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        const qsizetype breakLength = i < n ? BlockBreak(Text, i) : 1;
        if (breakLength == 0)
            continue;
        for (qsizetype from = lineStart; from < i;) {
            const qsizetype to = i - lineStart > LongMemoLine ? LinePieceEnd(Text, from, i, MemoPieceLength, u" ;") : i;
            if (from != lineStart) {
                shown += u'\n';
                pieces.push_back(true);
            }
            shown += QStringView(Text).mid(from, to - from);
            from = to;
        }
        if (i < n) {
            shown += QStringView(Text).mid(i, breakLength);
            pieces.push_back(false);
        }
        lineStart = i + breakLength;
        i += breakLength - 1;
    }
    memo->setPlainText(shown);
    if (memo->document()->blockCount() != qsizetype(pieces.size())) {
        // Not broken where expected: the text as it is.
        memo->setPlainText(Text);
        return;
    }
    memo->setUndoRedoEnabled(false);
    memoPieces->Breaks.clear();
    for (QTextBlock block = memo->document()->begin().next(); block.isValid(); block = block.next())
        if (pieces[size_t(block.blockNumber())])
            memoPieces->Breaks.push_back(block.position() - 1);
}

QString MemoText(const QPlainTextEdit* memo)
{
    const TMemoPieces* pieces = PiecesOf(memo);
    QString all = memo->toPlainText();
    if (!pieces || pieces->Breaks.empty())
        return all;
    QString text;
    text.reserve(all.size() - qsizetype(pieces->Breaks.size()));
    qsizetype from = 0;
    for (const int at : pieces->Breaks) {
        if (at < from || at >= all.size())
            continue;
        text += QStringView(all).mid(from, at - from);
        from = at + 1;
    }
    text += QStringView(all).mid(from);
    return text;
}
