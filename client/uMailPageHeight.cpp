#include "uMailPageHeight.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A line is at most this many times its largest font's pixel size (fonts for scripts written
// without spaces have the tallest lines, some 1.45).
constexpr qreal LineSpacing = 1.5;
// A character is at most this many times the font's pixel size wide.
constexpr qreal CharacterWidth = 1.2;

qreal PixelsPerPoint()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return std::max<qreal>(96, screen ? screen->logicalDotsPerInchY() : 96) / 72;
}

qreal Positive(qreal value) { return std::max<qreal>(0, value); }

qreal FontPixels(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : Positive(font.pointSizeF()) * PixelsPerPoint();
}

// The pixel size of a fragment's font; larger for a relative size, which grows it up to 2.4 times.
qreal FontPixels(const QTextCharFormat& format, qreal standard)
{
    qreal pixels = standard;
    if (format.hasProperty(QTextFormat::FontPixelSize))
        pixels = format.intProperty(QTextFormat::FontPixelSize);
    else if (format.hasProperty(QTextFormat::FontPointSize))
        pixels = Positive(format.doubleProperty(QTextFormat::FontPointSize)) * PixelsPerPoint();
    if (format.intProperty(QTextFormat::FontSizeAdjustment) > 0)
        pixels *= 2.4;
    return pixels;
}

// The places in text where a line may break, counted generously: blanks, separators, every ASCII
// sign, and every character of the scripts written without spaces (and every other character
// beyond them).
qsizetype Breaks(const QString& text)
{
    qsizetype breaks = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 128 ? !((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
                    : (u == 0x200B || u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u >= 0x2E80) && !c.isLowSurrogate())
            ++breaks;
    }
    return breaks;
}

// A block's lines, at the given font size, as tall as its format lets them be.
qreal LineHeight(const QTextBlockFormat& format, qreal fontPixels)
{
    const qreal natural = LineSpacing * fontPixels;
    const qreal value = Positive(format.lineHeight());
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        return natural * std::max<qreal>(1, value / 100);
    case QTextBlockFormat::FixedHeight:
    case QTextBlockFormat::MinimumHeight:
        return std::max(natural, value);
    case QTextBlockFormat::LineDistanceHeight:
        return natural + value;
    default:
        return natural;
    }
}

qreal ImageHeight(const QTextImageFormat& image)
{
    // An image with one size given is scaled to it in both directions.
    return std::max(Positive(image.height()), Positive(image.width()));
}

qreal FixedLength(const QTextLength& length) { return length.type() == QTextLength::FixedLength ? Positive(length.rawValue()) : 0; }

// What frames (tables among them) add around their blocks: margins, borders, paddings, a fixed
// height, and each table's spacing, cell paddings and cell borders.
qreal FramesHeight(const QTextDocument& page)
{
    qreal height = 0;
    std::vector<QTextFrame*> frames { page.rootFrame() };
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        const QTextFrameFormat format = frame->frameFormat();
        height += Positive(format.topMargin()) + Positive(format.bottomMargin()) + 2 * (Positive(format.border()) + Positive(format.padding()))
            + FixedLength(format.height());
        if (const auto* table = qobject_cast<QTextTable*>(frame)) {
            const QTextTableFormat tableFormat = table->format();
            height += (table->rows() + 1) * Positive(tableFormat.cellSpacing()) + table->rows() * 2 * Positive(tableFormat.cellPadding());
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCellFormat cell = table->cellAt(row, column).format().toTableCellFormat();
                    height += Positive(cell.topPadding()) + Positive(cell.bottomPadding()) + Positive(cell.topBorder()) + Positive(cell.bottomBorder());
                }
            }
        }
        const QList<QTextFrame*> children = frame->childFrames();
        frames.insert(frames.end(), children.begin(), children.end());
    }
    return height;
}

} // namespace

qreal MailPageHeightBound(const QTextDocument& page)
{
    const qreal standard = FontPixels(page.defaultFont());
    qreal height = FramesHeight(page);
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        height += Positive(format.topMargin()) + Positive(format.bottomMargin());
        qreal font = FontPixels(block.charFormat(), standard);
        qsizetype lines = 1;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat charFormat = fragment.charFormat();
            if (charFormat.isImageFormat()) {
                height += fragment.length() * ImageHeight(charFormat.toImageFormat());
                continue;
            }
            font = std::max(font, FontPixels(charFormat, standard));
            lines += Breaks(fragment.text());
        }
        height += lines * LineHeight(format, font);
    }
    return height;
}

namespace {

// How many lines the characters of a page of plain text fill at most when they wrap at wrapWidth:
// twice what they would fill side by side (a word that does not fit goes to the next line).
qreal WrappedLines(qsizetype characters, qreal fontPixels, qreal wrapWidth)
{
    return 2 * static_cast<qreal>(characters) * CharacterWidth * fontPixels / std::max<qreal>(1, wrapWidth);
}

// The lines of the font that fit within the limit.
qreal LinesWithinLimit(qreal fontPixels) { return MailPageHeightLimit / (LineSpacing * std::max<qreal>(1, fontPixels)); }

} // namespace

qsizetype PlainPageLineLimit(qsizetype characters, const QFont& font, qreal wrapWidth)
{
    const qreal pixels = FontPixels(font);
    // Besides the characters' lines, a line for each block.
    const qreal lines = LinesWithinLimit(pixels) - WrappedLines(characters, pixels, wrapWidth);
    return lines < 1 ? 0 : static_cast<qsizetype>(lines);
}

int PlainPageWrapWidth(qsizetype characters, const QFont& font, int minWidth)
{
    const qreal pixels = FontPixels(font);
    // WrappedLines is inversely proportional to the width.
    const qreal width = std::ceil(WrappedLines(characters, pixels, 1) / (LinesWithinLimit(pixels) / 2));
    // No page of text could be wide enough to need more than the layout's limit.
    return static_cast<int>(std::clamp<qreal>(width, minWidth, MailPageHeightLimit));
}
