// A read-only view of a text file of any size: a fixed font, tabs kept (drawn at a tab size of 8),
// a caret, a selection counted in lines and columns, and copying.
//
// The file is never loaded whole. It is read in blocks to build an index of where each line
// starts; the index grows in short slices from the event loop, so a large file shows its first
// page at once and the window never waits for the whole file. A line counts only once its end
// has been found: the line still being indexed is not shown, measured, copied or printed (nor
// kept among the decoded lines), so no line is ever seen cut where reading had got to. Painting
// reads only the lines on the screen, and of a long line only the part on the screen, so a mail
// file whose Base64 is one line of many megabytes scrolls as freely as a short one.
//
// Each line is decoded by itself: UTF-8 when its bytes are valid UTF-8, else Windows-1252 (files
// may come from Windows). Columns count the characters of the line with its tabs expanded; for a
// line longer than ExactColumnsLimit bytes a column is a byte of the line, so that no position
// needs the whole line decoded. A file that is cut short or removed while it is shown shows what
// can still be read.
#pragma once
#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include "uLineIndex.h"

struct TTextPos {
    qint64 Line = 0;
    qint64 Col = 0;
    friend bool operator==(const TTextPos&, const TTextPos&) = default;
    friend auto operator<=>(const TTextPos&, const TTextPos&) = default;
};

class TTextFileView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int TabSize = 8;
    static constexpr qint64 ExactColumnsLimit = 256 * 1024;

    explicit TTextFileView(QWidget* parent = nullptr);
    ~TTextFileView() override;

    // Opens the file and starts indexing it; false (and an empty view) when it cannot be opened
    // or is no regular file. Never waits on what the name leads to.
    bool Open(const QString& fileName);
    void Close();
    const QString& FileName() const { return FFileName; }
    bool IsOpen() const { return FFile.isOpen(); }

    // Lines indexed so far, each up to its end (the line still being indexed is not among them);
    // all of them once IsIndexed.
    qint64 LineCount() const
    {
        return FIndexed ? FLineStarts.Size() : std::max<qint64>(0, FLineStarts.Size() - 1);
    }
    bool IsIndexed() const { return FIndexed; }
    // Indexes the rest of the file now (printing needs every line).
    void IndexAll();

    // The font the text is drawn in; its colour is the text colour.
    void SetTextFont(const QFont& font);
    QFont TextFont() const { return FFont; }
    void SetTextColor(const QColor& color);
    QColor TextColor() const { return FTextColor; }

    // The line as printed: tabs expanded to spaces at the tab size.
    QString PrintableLine(qint64 line);
    // The columns of the line (its printable length).
    qint64 LineColumns(qint64 line);

    TTextPos Caret() const { return FCaret; }
    bool HasSelection() const { return FAnchor != FCaret; }
    // The selection, start before end; both at the caret when nothing is selected.
    TTextPos SelectionStart() const { return std::min(FAnchor, FCaret); }
    TTextPos SelectionEnd() const { return std::max(FAnchor, FCaret); }
    // Selects from start to end (clamped to the text) and puts the caret at end.
    void Select(TTextPos start, TTextPos end);
    void MoveCaret(TTextPos pos, bool extend);
    QString SelectedText();
    void Copy();
    // The first line shown and the first column shown.
    qint64 TopLine() const;
    qint64 LeftColumn() const;
    // Lines that fit in the window.
    int VisibleLines() const;

Q_SIGNALS:
    // Every line is indexed.
    void Indexed();
    // The number of indexed lines changed (from none to some, and as the index grows).
    void LineCountChanged(qint64 lines);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Indexes on for a slice of time, or one block only.
    void IndexSlice(bool oneBlock);
    void ScanBlock(const char* data, qint64 n);
    void FinishIndex();
    void UpdateScrollBars();
    void EnsureCaretVisible();
    TTextPos PosAt(const QPoint& p);
    TTextPos Clamp(TTextPos pos);
    // The line's byte range, its end without the line break.
    void LineRange(qint64 line, qint64& start, qint64& end) const;
    QByteArray ReadBytes(qint64 offset, qint64 count);
    // The whole line decoded and tab-expanded (lines up to ExactColumnsLimit, cached).
    const QString& ExpandedLine(qint64 line);
    // Columns [col, col + count) of the line as shown.
    QString Segment(qint64 line, qint64 col, qint64 count);
    int CharWidth() const;
    int LineHeight() const;

    QString FFileName;
    QFile FFile;
    qint64 FSize = 0;
    TLineIndex FLineStarts;  // while indexing, its last entry is the start of the line being indexed
    qint64 FIndexPos = 0;
    bool FIndexed = true;
    qint64 FLineWidth = 0;  // columns of the line being indexed so far, tabs counted at their most
    qint64 FMaxWidth = 0;   // the widest indexed line's columns, at most
    bool FPendingEnd = false;
    QTimer FIndexTimer;
    QByteArray FBlock;

    QFont FFont;
    QColor FTextColor = Qt::black;
    TTextPos FAnchor;
    TTextPos FCaret;
    bool FCaretShown = false;
    QCache<qint64, QString> FLineCache;
    QString FUncachedLine;
};
