/*
 * Decodes and lays out pieces of lines for the viewer and its printing: tabs are expanded by
 * column, a byte slice that may start or end inside a character is decoded, and the columns before
 * a selection's start are blanked.
 */
#include "uTextLines.h"
#include "platform/uAnsiCodePage.h"

QString ExpandTabs(QStringView text, int tabSize)
{
    if (!text.contains(QLatin1Char('\t')))
        return text.toString();
    QString out;
    out.reserve(text.size() + tabSize * 4);
    for (QChar c : text) {
        if (c == QLatin1Char('\t'))
            out.append(QString(tabSize - out.size() % tabSize, QLatin1Char(' ')));
        else
            out.append(c);
    }
    return out;
}

QString DecodeWholeCharacters(QByteArray bytes)
{
    auto continuation = [](char b) { return (uchar(b) & 0xC0) == 0x80; };
    qsizetype head = 0;
    // At most three leading continuation bytes are skipped.
    while (head < bytes.size() && head < 3 && continuation(bytes[head]))
        ++head;
    QByteArray whole = bytes.mid(head);
    // A character cut off at the end goes when what comes before it is UTF-8.
    const qsizetype tail = IncompleteUtf8Tail(whole);
    if (tail > 0 && IsValidUtf8(whole.constData(), whole.size() - tail))
        whole.truncate(whole.size() - tail);
    if (IsValidUtf8(whole))
        return QString::fromUtf8(whole);
    // The fallback decodes the original bytes, the skipped head included.
    return Windows1252ToUnicode(bytes);
}

QString SelectionPrintLine(const QString& printable, qint64 line, qint64 startLine, qint64 startCol,
                           qint64 endLine, qint64 endCol)
{
    QString text = printable;
    if (line == endLine)
        text.truncate(qsizetype(std::max<qint64>(0, endCol)));
    if (line == startLine) {
        const qsizetype blank = qsizetype(std::min<qint64>(std::max<qint64>(0, startCol), text.size()));
        text.replace(0, blank, QString(blank, QLatin1Char(' ')));
    }
    return text;
}
