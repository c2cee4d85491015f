// From and Subject of a mail file without reading its body and attachments: the file is read a
// piece at a time only until the body or the first attachment begins, once the "from" and the
// "subject" elements have been met before it; that part, closed, is read as the mail document
// reads a whole file. A file where that does not hold (the body first, no body, an unusual
// nesting, a part that does not close as a mail file does, texts whose encoding only the whole
// file decides) is read whole by the mail document. The texts then equal the mail document's,
// except that a "from" or "subject" repeated after the body is not seen, and that a file broken
// only after the body still gives its From and Subject.
#pragma once
#include "platform/uFileHead.h"
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

struct TMailFromSubject {
    QString From;
    QString Subject;
};

// One reader for many files in turn: its buffer and documents are reused from file to file.
class TMailHeaderReader {
public:
    TMailFromSubject Read(const QString& FullFileName);

private:
    // The part read so far, closed, into Result; false when it does not read as a mail file.
    bool ReadClosedPart(TMailFromSubject& Result);

    TFileHead FFile;
    QByteArray FBytes;
    pugi::xml_document FDocument;
};

TMailFromSubject ReadMailFromSubject(const QString& FullFileName);
