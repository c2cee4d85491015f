// A received MIME message taken apart: decoded header values, the HTML body and the attachments.
// The message is read from a file (or bytes); attachment contents are streamed from there on demand,
// so a large message is never held in memory several times over.
#pragma once
#include "platform/uSysUtils.h"
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

// The message could not be read or an attachment not written.
class EMessageParseError : public Exception {
public:
    using Exception::Exception;
};

class TMessageParser {
public:
    TMessageParser();
    ~TMessageParser();
    TMessageParser(const TMessageParser&) = delete;
    TMessageParser& operator=(const TMessageParser&) = delete;

    // Parses the message in the file; the file must stay in place while attachments are written.
    void LoadFromFile(const QString& path);
    void LoadFromBytes(const QByteArray& message);

    // The address of the first sender (no display name).
    QString FromAddress() const;
    // The recipients, each as its address or as "display name <address>" (the name quoted when it
    // holds a special character such as a comma), joined with ", ".
    QString ToText() const;
    QString CcText() const;
    // The subject with its encoded words decoded.
    QString Subject() const;
    // The Subject header as written, for a decoder of the caller's own: its folded lines joined
    // with one space, encoded words left in; 8-bit text read as UTF-8 when valid, else Latin-1.
    QString RawSubject() const;
    // The HTML text of the message: its text/html parts, a later part in front of an earlier one;
    // without any (or with only white space in them beside plain text), its text/plain parts
    // HTML-escaped, each line break kept as <br>.
    QString HtmlBody() const;

    // The same text as UTF-8, made in its final size (a large plain-text body is held once,
    // escaped, and not also as wide characters); the body's parts are given up for it, so it is
    // asked for once.
    QByteArray TakeHtmlBodyUtf8();

    // A message that could not be parsed, as the HTML text of its body: the raw bytes as text
    // (UTF-8 when valid, else Latin-1), HTML-escaped, each line break kept as <br>.
    static QString RawTextAsHtml(const QByteArray& message);
    // The same as UTF-8.
    static QByteArray RawTextAsHtmlUtf8(const QByteArray& message);

    // Parts that are attachments: every part with a file name or an attachment disposition,
    // every non-text part and every attached message, in part order.
    int AttachmentCount() const;
    // The decoded file name (RFC 2231 and RFC 2047); empty when the part names none.
    QString AttachmentName(int index) const;
    // The part's MIME type, e.g. "image/png".
    QString AttachmentContentType(int index) const;
    // Writes the attachment's decoded bytes to out.
    void WriteAttachment(int index, QIODevice& out) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
