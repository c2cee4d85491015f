// The library's free functions around the user interface and the configuration files.
#pragma once
#include <QString>

// The value of Key in Section of the INI file FileName, "" when the file, section or key is
// missing. Section and Key are trimmed (characters up to U+0020) first.
QString ReadIniStr(const QString& FileName, const QString& Section, const QString& Key);
// Stores Value (untrimmed) under the trimmed Key in the trimmed Section, creating the file and
// the section when missing. A failed write raises EIniFileException "Unable to write to <file>".
void WriteIniStr(const QString& FileName, const QString& Section, const QString& Key, const QString& Value);
