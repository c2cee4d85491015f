// From and Subject of a mail file without reading its body and attachments, and never more than
// the first MailHeaderPrefixBytes of it, whatever the file holds: the file is read a piece at a
// time until the body or the first attachment begins, once the "from" and the "subject" elements
// have been met before it; that part, closed, is read as the mail document reads a whole file. A
// file where that does not hold (the body first, no body, an unusual nesting, a part that does not
// close as a mail file does) is read whole when it ends within the bound, else as far as the bound
// goes: its texts are then those that lie there, cut where the bound cuts them.
//
// The texts equal the mail document's for every file whose texts lie within the bound, except
// that a "from" or "subject" repeated after the body is not seen, that a file broken only after
// what was read still gives its From and Subject, and that a file longer than the bound without a
// byte-order mark or a declared encoding is taken for UTF-8 or Windows-1252 by the bytes read, not
// by the whole file. One that ends within the bound is judged by all of its bytes, as the mail
// document judges it: when the texts hold a byte above ASCII, the rest is read for that alone, up
// to the first byte that is no UTF-8.
#pragma once
#include "platform/uFileHead.h"
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

// The most of a mail file that the reader reads: far more than the texts before the body of any
// usual mail (a To list of some 30,000 addresses), and a bound on what a hostile file costs.
inline constexpr qint64 MailHeaderPrefixBytes = 1024 * 1024;

struct TMailFromSubject {
    QString From;
    QString Subject;
};

// One reader for many files in turn: its buffer and documents are reused from file to file.
class TMailHeaderReader {
public:
    TMailFromSubject Read(const QString& FullFileName);

private:
    // The bytes read so far up to stop (where the body or an attachment begins), closed, into
    // Result; false when they do not read as a mail file so.
    bool ReadClosedPart(qsizetype stop, TMailFromSubject& Result);
    // Whether the bytes after stop are valid UTF-8: all the file's when it ends within the bound
    // (what is still unread is read, a piece at a time, up to the first byte that is no UTF-8),
    // else those read so far, a character cut by their end aside.
    bool RestIsValidUtf8(qsizetype stop);
    // The bytes read, the bound's worth of a longer file, into Result.
    bool ReadPrefix(TMailFromSubject& Result);

    TFileHead FFile;
    QByteArray FBytes; // what has been read of the file
    QByteArray FPart;  // the part that is parsed, closed
    pugi::xml_document FDocument;
};

TMailFromSubject ReadMailFromSubject(const QString& FullFileName);
