/*
 * Prints each line in rows of a fixed number of characters, starting a new page when the rows of a
 * page are used up.
 */
#include "uTextPrint.h"
#include "platform/uSysUtils.h"
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

void PrintTextLines(QPagedPaintDevice& device, const QFont& font, const QColor& color, qint64 count,
                    const std::function<QString(qint64 index)>& lineText)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(QStringLiteral("The printer could not be started."));
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics fm = painter.fontMetrics();
    const int lineHeight = std::max(1, fm.lineSpacing());
    const QRect page = painter.viewport();
    // Columns are counted by the width of 'M'. Each max(1, …) keeps a very narrow page or a
    // zero-width font at one column and one row, and keeps the divisions from dividing by zero.
    const int columns = std::max(1, page.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('M'))));
    const int rows = std::max(1, page.height() / lineHeight);
    int row = 0;
    auto emitRow = [&](const QString& text) {
        // A new page is started only when a further row is needed, so no blank page follows the
        // last row.
        if (row == rows) {
            device.newPage();
            row = 0;
        }
        // Rows are placed by their baseline: row 2 with lineHeight 20 and ascent 15 is drawn at y
        // 55.
        painter.drawText(QPointF(0, row * lineHeight + fm.ascent()), text);
        ++row;
    };
    for (qint64 i = 0; i < count; ++i) {
        const QString text = lineText(i);
        // An empty line still takes a row, because the loop below would emit none for it.
        if (text.isEmpty()) {
            emitRow(QString());
            continue;
        }
        for (qsizetype at = 0; at < text.size(); at += columns)
            emitRow(text.mid(at, columns));
    }
    painter.end();
}
