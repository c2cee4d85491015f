// The desktop's ANSI code page, Windows-1252, for the byte texts the programs write in it (the
// operation log files).
#pragma once
#include <QByteArray>
#include <QString>

// The text in Windows-1252. A character the code page lacks becomes one "?". Raises Exception when
// the system offers no Windows-1252 conversion.
QByteArray UnicodeToAnsi(const QString& text);
