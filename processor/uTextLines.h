// Text helpers of the file viewer and its printing: tab expansion, decoding a piece cut out of a
// line, and the printed form of a selection.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

// The text with each tab replaced by the spaces up to the next multiple of tabSize columns.
QString ExpandTabs(QStringView text, int tabSize);

// Bytes cut out of the middle of a line, decoded: continuation bytes at the start and a character
// cut off at the end are dropped (when the rest is UTF-8), then UTF-8, else Windows-1252.
QString DecodeWholeCharacters(QByteArray bytes);

// One line of a printed selection from (startLine, startCol) to (endLine, endCol), the line being
// printable (tabs expanded): on the first line the columns before startCol print as spaces, the
// last line stops before endCol; a one-line selection gets both.
QString SelectionPrintLine(const QString& printable, qint64 line, qint64 startLine, qint64 startCol,
                           qint64 endLine, qint64 endCol);
