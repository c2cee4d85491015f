#include "uTextFileView.h"
#include "uTextLines.h"
#include "platform/uAnsiCodePage.h"
#include "platform/uRegularFile.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

namespace {

// Bytes read per index step (small enough to stay in the processor's cache between the read and
// the scan), how long one slice of indexing may hold the event loop, and how long when a jump to
// the last line waits for the index (fewer returns to the loop, still no visible stall).
constexpr qint64 kIndexBlock = 256 * 1024;
constexpr qint64 kSliceMs = 8;
constexpr qint64 kPendingEndSliceMs = 30;
// Decoded lines kept for painting, in characters.
constexpr int kLineCacheChars = 4 * 1024 * 1024;
// The gap left of the text, in pixels.
constexpr int kMargin = 4;

} // namespace

TTextFileView::TTextFileView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , FLineCache(kLineCacheChars)
{
    FFont = QFont(QStringLiteral("Courier New"), 8);
    FFont.setStyleHint(QFont::TypeWriter);
    FFont.setFixedPitch(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Single-shot, started again after each slice: a timer restarted at the end of a slice is due
    // after every timer that fell due during it, so the index never holds other timers back.
    FIndexTimer.setSingleShot(true);
    FIndexTimer.setInterval(0);
    connect(&FIndexTimer, &QTimer::timeout, this, [this] { IndexSlice(false); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TTextFileView::~TTextFileView() = default;

bool TTextFileView::Open(const QString& fileName)
{
    Close();
    FFileName = fileName;
    // Unbuffered: the index reads whole blocks and painting reads a few lines, each straight
    // from the file into the caller's buffer. Anything but a regular file (a named pipe listed
    // among the mail files) is refused without waiting on it.
    if (!platform::OpenRegularFileForReading(FFile, fileName)) {
        viewport()->update();
        return false;
    }
    FSize = FFile.size();
    FIndexed = false;
    FIndexPos = 0;
    if (FSize > 0)
        FLineStarts.Add(0);
    // The first block now, so that the first page can be painted at once; the rest from the loop.
    IndexSlice(true);
    return true;
}

void TTextFileView::Close()
{
    FIndexTimer.stop();
    FFile.close();
    FFileName.clear();
    FSize = 0;
    FLineStarts.Clear();
    FIndexPos = 0;
    FIndexed = true;
    FLineWidth = FMaxWidth = 0;
    FPendingEnd = false;
    FBlock = QByteArray();
    FLineCache.clear();
    FAnchor = FCaret = TTextPos();
    UpdateScrollBars();
    viewport()->update();
    Q_EMIT LineCountChanged(0);
}

void TTextFileView::IndexAll()
{
    while (!FIndexed)
        IndexSlice(false);
}

void TTextFileView::IndexSlice(bool oneBlock)
{
    const qint64 linesBefore = LineCount();
    QElapsedTimer slice;
    slice.start();
    if (FBlock.size() != kIndexBlock)
        FBlock.resize(kIndexBlock);
    while (!FIndexed) {
        qint64 n = -1;
        if (FFile.seek(FIndexPos))
            n = FFile.read(FBlock.data(), std::min(kIndexBlock, FSize - FIndexPos));
        if (n <= 0) {
            // The end, or a file cut short meanwhile: what was read is the whole text.
            FSize = FIndexPos;
            FinishIndex();
            break;
        }
        ScanBlock(FBlock.constData(), n);
        FIndexPos += n;
        if (FIndexPos >= FSize) {
            FinishIndex();
            break;
        }
        if (oneBlock || slice.elapsed() >= (FPendingEnd ? kPendingEndSliceMs : kSliceMs))
            break;
    }
    if (!FIndexed)
        FIndexTimer.start();
    UpdateScrollBars();
    if (LineCount() != linesBefore) {
        viewport()->update();
        Q_EMIT LineCountChanged(LineCount());
    }
}

void TTextFileView::ScanBlock(const char* data, qint64 n)
{
    // Tabs widen a line; most blocks have none, and then no line needs its tabs counted.
    const bool tabs = std::memchr(data, '\t', size_t(n)) != nullptr;
    const char* p = data;
    const char* end = data + n;
    while (p < end) {
        // The C library's memchr compares many bytes at a time.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        // A tab takes up to TabSize columns: the width is an upper bound, enough for scrolling.
        FLineWidth += (stop - p) + (tabs ? std::count(p, stop, '\t') * (TabSize - 1) : 0);
        if (!nl)
            break;
        FMaxWidth = std::max(FMaxWidth, FLineWidth);
        const qint64 next = FIndexPos + (nl - data) + 1;
        if (next < FSize)
            FLineStarts.Add(next);
        FLineWidth = 0;
        p = nl + 1;
    }
}

void TTextFileView::FinishIndex()
{
    // The last line ends with the file.
    FMaxWidth = std::max(FMaxWidth, FLineWidth);
    FIndexed = true;
    FIndexTimer.stop();
    FBlock = QByteArray();
    UpdateScrollBars();
    Q_EMIT Indexed();
    if (FPendingEnd) {
        FPendingEnd = false;
        const qint64 last = std::max<qint64>(0, LineCount() - 1);
        MoveCaret({last, LineColumns(last)}, false);
    }
}

void TTextFileView::LineRange(qint64 line, qint64& start, qint64& end) const
{
    // Only lines whose end is known are asked for (line < LineCount()): before the next line's
    // start, or the end of the file for the last line of a complete index.
    start = FLineStarts[line];
    if (line + 1 < FLineStarts.Size())
        end = FLineStarts[line + 1] - 1;  // before the line feed
    else
        end = FSize;
}

QByteArray TTextFileView::ReadBytes(qint64 offset, qint64 count)
{
    if (count <= 0 || !FFile.isOpen() || !FFile.seek(offset))
        return QByteArray();
    QByteArray bytes = FFile.read(count);
    return bytes;
}

const QString& TTextFileView::ExpandedLine(qint64 line)
{
    if (const QString* cached = FLineCache.object(line))
        return *cached;
    qint64 start = 0, end = 0;
    LineRange(line, start, end);
    QByteArray bytes = ReadBytes(start, end - start);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QString text = ExpandTabs(Utf8OrWindows1252ToUnicode(bytes), TabSize);
    if (text.size() >= kLineCacheChars) {
        // Larger than the whole cache: held only until the next line is asked for.
        FUncachedLine = std::move(text);
        return FUncachedLine;
    }
    auto* kept = new QString(std::move(text));
    FLineCache.insert(line, kept, int(kept->size() + 1));
    return *kept;
}

QString TTextFileView::Segment(qint64 line, qint64 col, qint64 count)
{
    qint64 start = 0, end = 0;
    LineRange(line, start, end);
    if (end - start <= ExactColumnsLimit)
        return ExpandedLine(line).mid(col, count);
    // A long line: column = byte; read only the part on the screen, whole characters of it.
    if (col >= end - start)
        return QString();
    QByteArray bytes = ReadBytes(start + col, std::min(count + 4, end - start - col));
    if (start + col + bytes.size() >= end && bytes.endsWith('\r'))
        bytes.chop(1);
    return ExpandTabs(DecodeWholeCharacters(bytes), TabSize).left(count);
}

qint64 TTextFileView::LineColumns(qint64 line)
{
    if (line < 0 || line >= LineCount())
        return 0;
    qint64 start = 0, end = 0;
    LineRange(line, start, end);
    if (end - start <= ExactColumnsLimit)
        return ExpandedLine(line).size();
    return end - start;
}

QString TTextFileView::PrintableLine(qint64 line)
{
    if (line < 0 || line >= LineCount())
        return QString();
    qint64 start = 0, end = 0;
    LineRange(line, start, end);
    if (end - start <= ExactColumnsLimit)
        return ExpandedLine(line);
    QByteArray bytes = ReadBytes(start, end - start);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return ExpandTabs(Utf8OrWindows1252ToUnicode(bytes), TabSize);
}

void TTextFileView::SetTextFont(const QFont& font)
{
    FFont = font;
    UpdateScrollBars();
    viewport()->update();
}

void TTextFileView::SetTextColor(const QColor& color)
{
    FTextColor = color;
    viewport()->update();
}

int TTextFileView::CharWidth() const
{
    return std::max(1, QFontMetrics(FFont).horizontalAdvance(QLatin1Char('M')));
}

int TTextFileView::LineHeight() const
{
    return std::max(1, QFontMetrics(FFont).lineSpacing());
}

int TTextFileView::VisibleLines() const
{
    return std::max(1, viewport()->height() / LineHeight());
}

qint64 TTextFileView::TopLine() const
{
    return verticalScrollBar()->value();
}

qint64 TTextFileView::LeftColumn() const
{
    return horizontalScrollBar()->value();
}

void TTextFileView::UpdateScrollBars()
{
    const int lines = VisibleLines();
    const qint64 cols = std::max(1, (viewport()->width() - kMargin) / CharWidth());
    constexpr qint64 kMaxRange = std::numeric_limits<int>::max();
    verticalScrollBar()->setRange(0, int(std::min(kMaxRange, std::max<qint64>(0, LineCount() - lines))));
    verticalScrollBar()->setPageStep(lines);
    horizontalScrollBar()->setRange(0, int(std::min(kMaxRange, std::max<qint64>(0, FMaxWidth + 1 - cols))));
    horizontalScrollBar()->setPageStep(int(cols));
    horizontalScrollBar()->setSingleStep(1);
}

void TTextFileView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void TTextFileView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(FFont);
    const QFontMetrics fm(FFont);
    const int lh = LineHeight();
    const int cw = CharWidth();
    const qint64 top = TopLine();
    const qint64 left = LeftColumn();
    const qint64 cols = viewport()->width() / cw + 2;
    const TTextPos s = SelectionStart();
    const TTextPos e = SelectionEnd();
    const bool selection = HasSelection();
    const QPalette& pal = palette();
    for (int row = 0; row <= VisibleLines(); ++row) {
        const qint64 line = top + row;
        if (line >= LineCount())
            break;
        const int y = row * lh;
        const QString text = Segment(line, left, cols);
        const QPointF at(kMargin, y + fm.ascent());
        p.setPen(FTextColor);
        p.drawText(at, text);
        if (selection && line >= s.Line && line <= e.Line) {
            const qint64 c0 = line == s.Line ? s.Col : 0;
            const qint64 c1 = line == e.Line ? e.Col : left + cols + 1;  // on to the window's edge
            const qint64 x0 = std::max<qint64>(c0 - left, 0);
            const qint64 x1 = std::min<qint64>(c1 - left, cols);
            if (x1 > x0) {
                const QRect band(int(kMargin + x0 * cw), y, int((x1 - x0) * cw), lh);
                p.fillRect(band, pal.brush(QPalette::Highlight));
                p.save();
                p.setClipRect(band);
                p.setPen(pal.color(QPalette::HighlightedText));
                p.drawText(at, text);
                p.restore();
            }
        }
    }
    if (FCaretShown && FCaret.Line >= top && FCaret.Line <= top + VisibleLines() && FCaret.Col >= left) {
        const int x = int(kMargin + (FCaret.Col - left) * cw);
        p.fillRect(QRect(x, int((FCaret.Line - top) * lh), 2, lh), FTextColor);
    }
}

TTextPos TTextFileView::Clamp(TTextPos pos)
{
    if (LineCount() == 0)
        return {};
    pos.Line = std::clamp<qint64>(pos.Line, 0, LineCount() - 1);
    pos.Col = std::clamp<qint64>(pos.Col, 0, LineColumns(pos.Line));
    return pos;
}

void TTextFileView::Select(TTextPos start, TTextPos end)
{
    FAnchor = Clamp(start);
    FCaret = Clamp(end);
    EnsureCaretVisible();
    viewport()->update();
}

void TTextFileView::MoveCaret(TTextPos pos, bool extend)
{
    FCaret = Clamp(pos);
    if (!extend)
        FAnchor = FCaret;
    EnsureCaretVisible();
    viewport()->update();
}

void TTextFileView::EnsureCaretVisible()
{
    const qint64 lines = VisibleLines();
    QScrollBar* v = verticalScrollBar();
    if (FCaret.Line < v->value())
        v->setValue(int(FCaret.Line));
    else if (FCaret.Line >= v->value() + lines)
        v->setValue(int(FCaret.Line - lines + 1));
    const qint64 cols = std::max(1, (viewport()->width() - kMargin) / CharWidth());
    QScrollBar* h = horizontalScrollBar();
    if (FCaret.Col < h->value())
        h->setValue(int(FCaret.Col));
    else if (FCaret.Col >= h->value() + cols)
        h->setValue(int(FCaret.Col - cols + 1));
}

QString TTextFileView::SelectedText()
{
    if (!HasSelection())
        return QString();
    const TTextPos s = SelectionStart();
    const TTextPos e = SelectionEnd();
    QString text;
    for (qint64 line = s.Line; line <= e.Line; ++line) {
        const qint64 from = line == s.Line ? s.Col : 0;
        const qint64 to = line == e.Line ? e.Col : LineColumns(line);
        text += Segment(line, from, to - from);
        if (line < e.Line)
            text += QLatin1Char('\n');
    }
    return text;
}

void TTextFileView::Copy()
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

TTextPos TTextFileView::PosAt(const QPoint& pt)
{
    const qint64 line = TopLine() + std::max(0, pt.y()) / LineHeight();
    const qint64 col = LeftColumn() + std::max(0, pt.x() - kMargin + CharWidth() / 2) / CharWidth();
    return Clamp({line, col});
}

void TTextFileView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        MoveCaret(PosAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

void TTextFileView::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        MoveCaret(PosAt(e->position().toPoint()), true);
}

void TTextFileView::focusInEvent(QFocusEvent* e)
{
    FCaretShown = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TTextFileView::focusOutEvent(QFocusEvent* e)
{
    FCaretShown = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void TTextFileView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        const qint64 last = std::max<qint64>(0, LineCount() - 1);
        Select({0, 0}, {last, LineColumns(last)});
        return;
    }
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    TTextPos pos = FCaret;
    const qint64 page = VisibleLines();
    switch (e->key()) {
    case Qt::Key_Up: --pos.Line; break;
    case Qt::Key_Down: ++pos.Line; break;
    case Qt::Key_Left:
        if (pos.Col > 0)
            --pos.Col;
        else if (pos.Line > 0)
            pos = {pos.Line - 1, LineColumns(pos.Line - 1)};
        break;
    case Qt::Key_Right:
        if (pos.Col < LineColumns(pos.Line) || pos.Line + 1 >= LineCount())
            ++pos.Col;
        else
            pos = {pos.Line + 1, 0};
        break;
    case Qt::Key_PageUp: pos.Line -= page; break;
    case Qt::Key_PageDown: pos.Line += page; break;
    case Qt::Key_Home: pos = ctrl ? TTextPos{} : TTextPos{pos.Line, 0}; break;
    case Qt::Key_End:
        if (ctrl && !FIndexed) {
            // The last line is not known yet: index on at once, in longer slices, and go there as
            // soon as the index is complete.
            FPendingEnd = true;
            IndexSlice(false);
            return;
        }
        if (ctrl)
            pos.Line = LineCount() - 1;
        pos.Col = LineColumns(std::max<qint64>(0, pos.Line));
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    MoveCaret(pos, extend);
}
