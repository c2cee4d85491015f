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
    while (head < bytes.size() && head < 3 && continuation(bytes[head]))
        ++head;
    QByteArray whole = bytes.mid(head);
    // A character cut off at the end: back up to its lead byte and see whether it is complete.
    qsizetype lead = whole.size() - 1;
    while (lead >= 0 && whole.size() - lead <= 4 && continuation(whole[lead]))
        --lead;
    if (lead >= 0) {
        const uchar b = uchar(whole[lead]);
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (whole.size() - lead < need && IsValidUtf8(whole.constData(), lead))
            whole.truncate(lead);
    }
    if (IsValidUtf8(whole))
        return QString::fromUtf8(whole);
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
