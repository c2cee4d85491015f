// Builds an outgoing HTML mail with its attachments as a MIME message and writes it out as a stream,
// ready for an SMTP transfer. The files of the attachments are read while the message is written, so
// a message with large attachments never lies whole in memory.
#pragma once
#include "platform/uSysUtils.h"
#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

// One outgoing mail as the sender hands it over.
struct TOutgoingMail {
    QString FromName;     // display name of the From header (may be empty)
    QString FromAddress;  // address of the From header, also the envelope sender
    // Each entry is an address ("a@b.example") or a name with an address ("Name <a@b.example>");
    // blank entries are left out. Bcc addresses reach the envelope only, never a header.
    QStringList To;
    QStringList Cc;
    QStringList Bcc;
    QString Subject;
    QString Html;  // the HTML body
    // Files sent as attachments, each under its bare file name.
    QStringList AttachmentFiles;
};

// The mail cannot be made into a message: an address that is not one, an attachment file that
// cannot be read. The message says which.
class EMessageBuildError : public Exception {
public:
    using Exception::Exception;
};

// Receives the message chunk by chunk; returns false to stop the writing.
using TMessageSink = std::function<bool(const char* data, qsizetype size)>;

// The MIME form of one mail: without attachments one text/html part in UTF-8; with attachments a
// multipart/alternative of a short text/plain note and a multipart/related holding the HTML part
// and the files. Header texts are encoded words in UTF-8; lines end with CR LF.
class TMimeMessage {
public:
    // Raises EMessageBuildError.
    explicit TMimeMessage(const TOutgoingMail& mail);
    ~TMimeMessage();
    TMimeMessage(const TMimeMessage&) = delete;
    TMimeMessage& operator=(const TMimeMessage&) = delete;

    // The address for MAIL FROM and the addresses for RCPT TO (To, Cc and Bcc, in that order).
    const QString& EnvelopeSender() const;
    const QStringList& EnvelopeRecipients() const;

    // Writes the whole message into sink; false when the sink stopped it. Raises
    // EMessageBuildError when an attachment file cannot be read meanwhile.
    bool WriteTo(const TMessageSink& sink) const;
    // The whole message in memory (for small messages and for tests).
    QByteArray ToByteArray() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The text of the plain-text alternative of a message with attachments.
extern const char* const HtmlViewerRequiredText;
