// Reads a built message back with GMime, for the checks of the message tests.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

struct TReadBackPart {
    QString ContentType;  // "type/subtype", lower case
    QString Charset;
    QString Encoding;     // Content-Transfer-Encoding as written
    QString Disposition;
    QString FileName;     // the disposition's filename
    QString TypeName;     // the content type's name parameter
    QString TypeParam;    // the content type's "type" parameter (multipart/related)
    QByteArray Content;   // decoded bytes of a leaf part
    QList<TReadBackPart> Children;
};

struct TReadBackMessage {
    bool Parsed = false;
    QString FromName, FromAddress;
    QString To, Cc;       // the header lists, decoded, as GMime shows them
    QStringList ToNames, ToAddresses;
    QString Subject;      // decoded
    QString RawSubject;   // as written, before decoding
    QStringList HeaderNames;
    TReadBackPart Body;
};

TReadBackMessage ReadBack(const QByteArray& bytes);
