// Printing lines of text in a fixed font, page after page; a line wider than the page goes on
// over as many printed lines as it needs, so nothing of it is lost.
#pragma once
#include <QFont>
#include <QString>
#include <functional>

class QPagedPaintDevice;

// Prints lines 0 to count - 1, each given by lineText, on the device (a printer or a PDF writer)
// in the font and its colour. Raises Exception when the device cannot be painted on.
void PrintTextLines(QPagedPaintDevice& device, const QFont& font, const QColor& color, qint64 count,
                    const std::function<QString(qint64 index)>& lineText);
