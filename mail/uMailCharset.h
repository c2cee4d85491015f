// Conversion of text in a named MIME charset (RFC 2046/2047 charset names and their aliases) to
// Unicode, for encoded words and text parts of received mail.
#pragma once
#include <QByteArray>
#include <QString>

// Decodes bytes written in the charset named by charset (any letter case, e.g. "UTF-8",
// "iso-8859-1", "Windows-1251", "KOI8-R", "GBK", "ISO-2022-JP"). An RFC 2231 language suffix
// ("utf-8*en") is ignored. A charset the system cannot convert from reads as Latin-1; an empty
// name reads as UTF-8 when the bytes are valid UTF-8 and as Latin-1 otherwise.
QString MailCharsetToUnicode(const QByteArray& bytes, const QByteArray& charset);
