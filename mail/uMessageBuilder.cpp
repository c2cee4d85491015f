/*
 * Turns a TOutgoingMail into a GMime message tree once, in the constructor, and writes it out on
 * demand through a custom GObject stream type that passes each chunk to the caller's sink. The
 * constructor checks every address, collects the envelope recipients in To, Cc, Bcc order and
 * builds the MIME layout. Attachment files are opened there but read only when WriteTo writes the
 * message, which is why a read error surfaces from WriteTo. ToByteArray is WriteTo with a sink
 * that appends to a buffer.
 */
#include "uMessageBuilder.h"
#include "uGMimeInit.h"
#include "uGObjectPtr.h"
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSysInfo>
#include <fcntl.h>
#include <gmime/gmime.h>

const char* const HtmlViewerRequiredText = "An HTML viewer is required to see this message";

namespace {

// A GMime output stream that hands every chunk to a TMessageSink. GMime writes a message only by
// pushing it into a stream, so this is the seam through which a message leaves without being
// collected first.
struct TSinkStream {
    // The GMimeStream must come first so that a pointer to the stream can be cast to the whole
    // struct, as SinkStreamWrite and WriteTo do.
    GMimeStream parent;
    // Borrowed from WriteTo for the length of one write, never owned.
    const TMessageSink* sink;
    // Set once the sink refuses, so later writes fail at once and WriteTo can tell a refusal from
    // a read error.
    bool stopped;
};
struct TSinkStreamClass {
    GMimeStreamClass parent_class;
};

// Defines sink_stream_get_type, which registers the type on first use and relies on the two init
// functions below.
G_DEFINE_TYPE(TSinkStream, sink_stream, GMIME_TYPE_STREAM)

ssize_t SinkStreamWrite(GMimeStream* stream, const char* buf, size_t len)
{
    auto* self = reinterpret_cast<TSinkStream*>(stream);
    if (self->stopped)
        return -1;
    // A zero-length write never reaches the sink. A refusal returns -1, which makes GMime's write
    // of the message fail.
    if (len > 0 && !(*self->sink)(buf, qsizetype(len))) {
        self->stopped = true;
        return -1;
    }
    // position counts the bytes passed on so far.
    stream->position += gint64(len);
    return ssize_t(len);
}

// Nothing is buffered, so flush and close have nothing to do; eos is never true because the stream
// is only written to.
int SinkStreamFlush(GMimeStream*) { return 0; }
int SinkStreamClose(GMimeStream*) { return 0; }
gboolean SinkStreamEos(GMimeStream*) { return FALSE; }

// Only these four entries are replaced; the rest stay as GMimeStreamClass has them.
void sink_stream_class_init(TSinkStreamClass* klass)
{
    GMimeStreamClass* streamClass = GMIME_STREAM_CLASS(klass);
    streamClass->write = SinkStreamWrite;
    streamClass->flush = SinkStreamFlush;
    streamClass->close = SinkStreamClose;
    streamClass->eos = SinkStreamEos;
}

// sink stays null until WriteTo sets it, before any write.
void sink_stream_init(TSinkStream* self)
{
    self->sink = nullptr;
    self->stopped = false;
}

// Subject and display names are single header lines: line breaks and other control characters
// become spaces, so no text of a mail file can add a header of its own.
QString OneLine(const QString& text)
{
    // Example: "Hi\r\nBcc: x" becomes "Hi  Bcc: x", one space each for CR and LF.
    QString s = text;
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return s;
}

bool HasControlChar(const QString& text)
{
    // Used for addresses, which are refused outright instead of being flattened as OneLine does.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// A text part in UTF-8, quoted-printable. The text is stored with bare LF line ends; the CR LF
// form of the output puts the CR back.
TGObjectPtr<GMimeObject> MakeTextPart(const char* subtype, const QString& text)
{
    // A lone CR is kept as it is; only CR LF pairs collapse to LF.
    QString unix = text;
    unix.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray utf8 = unix.toUtf8();
    TGObjectPtr<GMimePart> part(GMIME_PART(g_mime_text_part_new_with_subtype(subtype)));
    TGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
    // DEFAULT marks the stream as holding raw bytes; the part's own encoding, set below, is what
    // the writer applies.
    TGObjectPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(mem.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_text_part_set_charset(GMIME_TEXT_PART(part.get()), "utf-8");
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    // release hands the one reference over to the returned pointer.
    return TGObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// One attachment: the file's bytes in base64, read from the file only while the message is written.
TGObjectPtr<GMimeObject> MakeFilePart(const QString& path)
{
    const QFileInfo info(path);
    GError* error = nullptr;
    // A descriptor stream, not a stdio one: GMime's stdio stream takes a read error for "no data
    // yet" and would read on for ever; this one fails the write of the message instead.
    TGObjectPtr<GMimeStream> file(g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0, &error));
    if (!file) {
        const QString detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw EMessageBuildError(QStringLiteral("Cannot read the attachment %1: %2").arg(path, detail));
    }
    // The type comes from the file name's extension only, never the contents; an unknown extension
    // gives application/octet-stream, split below at the first slash.
    const QString mimeType = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    const QByteArray type = mimeType.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QByteArray subtype = mimeType.section(QLatin1Char('/'), 1).toLatin1();
    TGObjectPtr<GMimePart> part(g_mime_part_new_with_type(type.constData(), subtype.constData()));
    // The data wrapper keeps the open file stream, so the bytes are read only when the message is
    // written.
    TGObjectPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(file.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    // Sets both the disposition's filename and the content type's name.
    g_mime_part_set_filename(part.get(), info.fileName().toUtf8().constData());
    return TGObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

} // namespace

// Message owns the GMime tree; Sender and Recipients are what EnvelopeSender and
// EnvelopeRecipients return.
struct TMimeMessage::TImpl {
    TGObjectPtr<GMimeMessage> Message;
    QString Sender;
    QStringList Recipients;

    // Adds the mailbox of one entry to a header list (when given) and its address to the envelope.
    void AddAddress(InternetAddressList* header, const QString& entry)
    {
        // A blank entry adds nothing, so an empty line in a list is harmless.
        const QString text = entry.trimmed();
        if (text.isEmpty())
            return;
        if (HasControlChar(text))
            throw EMessageBuildError(QStringLiteral("The address %1 holds a line break or a control character").arg(text));
        TGObjectPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, text.toUtf8().constData()));
        InternetAddress* address = parsed && internet_address_list_length(parsed.get()) == 1
            ? internet_address_list_get_address(parsed.get(), 0)
            : nullptr;
        const char* addr = address && INTERNET_ADDRESS_IS_MAILBOX(address)
            ? internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))
            : nullptr;
        if (!addr || !*addr)
            throw EMessageBuildError(QStringLiteral("%1 is not a valid e-mail address").arg(text));
        // The envelope takes the bare address; a header list takes the parsed mailbox with its
        // display name.
        Recipients.append(QString::fromUtf8(addr));
        if (header) {
            internet_address_set_charset(address, "utf-8");
            internet_address_list_add(header, address);
        }
    }
};

TMimeMessage::TMimeMessage(const TOutgoingMail& mail)
    : FImpl(std::make_unique<TImpl>())
{
    EnsureGMimeInitialized();
    const QString fromAddress = mail.FromAddress.trimmed();
    // The sender is only trimmed and checked for control characters, not parsed as recipients are.
    if (fromAddress.isEmpty() || HasControlChar(fromAddress))
        throw EMessageBuildError(QStringLiteral("%1 is not a valid sender address").arg(mail.FromAddress));
    FImpl->Sender = fromAddress;

    FImpl->Message.reset(g_mime_message_new(TRUE));
    GMimeMessage* message = FImpl->Message.get();

    TGObjectPtr<InternetAddress> from(internet_address_mailbox_new(OneLine(mail.FromName).toUtf8().constData(), fromAddress.toUtf8().constData()));
    internet_address_set_charset(from.get(), "utf-8");
    internet_address_list_add(g_mime_message_get_from(message), from.get());

    for (const QString& to : mail.To)
        FImpl->AddAddress(g_mime_message_get_to(message), to);
    for (const QString& cc : mail.Cc)
        FImpl->AddAddress(g_mime_message_get_cc(message), cc);
    for (const QString& bcc : mail.Bcc)
        FImpl->AddAddress(nullptr, bcc);

    g_mime_message_set_subject(message, OneLine(mail.Subject).toUtf8().constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    // The Message-ID domain is the text after the last '@'. section returns the whole text when
    // there is no '@', so "postmaster" uses the machine's host name instead, as does an address
    // ending in '@'.
    const QString domain = fromAddress.section(QLatin1Char('@'), -1);
    char* messageId = g_mime_utils_generate_message_id(
        (domain.isEmpty() || domain == fromAddress ? QSysInfo::machineHostName() : domain).toUtf8().constData());
    g_mime_message_set_message_id(message, messageId);
    g_free(messageId);

    TGObjectPtr<GMimeObject> html = MakeTextPart("html", mail.Html);
    // Without attachments the HTML part alone is the body.
    if (mail.AttachmentFiles.isEmpty()) {
        g_mime_message_set_mime_part(message, html.get());
        return;
    }
    // With two files the tree is: alternative [ plain note, related [ html, file1, file2 ] ].
    TGObjectPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", "text/html");
    g_mime_multipart_add(related.get(), html.get());
    for (const QString& path : mail.AttachmentFiles) {
        // MakeFilePart throws for a file that cannot be opened; the smart pointers made so far let
        // go of their objects as the exception passes.
        TGObjectPtr<GMimeObject> file = MakeFilePart(path);
        g_mime_multipart_add(related.get(), file.get());
    }
    TGObjectPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
    TGObjectPtr<GMimeObject> plain = MakeTextPart("plain", QString::fromLatin1(HtmlViewerRequiredText));
    g_mime_multipart_add(alternative.get(), plain.get());
    g_mime_multipart_add(alternative.get(), GMIME_OBJECT(related.get()));
    g_mime_message_set_mime_part(message, GMIME_OBJECT(alternative.get()));
}

TMimeMessage::~TMimeMessage() = default;

const QString& TMimeMessage::EnvelopeSender() const { return FImpl->Sender; }
const QStringList& TMimeMessage::EnvelopeRecipients() const { return FImpl->Recipients; }

bool TMimeMessage::WriteTo(const TMessageSink& sink) const
{
    // A fresh stream for each call, so a stopped flag never carries over to the next write.
    TGObjectPtr<GMimeStream> stream(GMIME_STREAM(g_object_new(sink_stream_get_type(), nullptr)));
    auto* sinkStream = reinterpret_cast<TSinkStream*>(stream.get());
    sinkStream->sink = &sink;
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(FImpl->Message.get()), options, stream.get());
    g_mime_format_options_free(options);
    // stopped is checked first: a refusal also makes the write return a negative count, and that
    // case is reported as false, not thrown.
    if (sinkStream->stopped)
        return false;
    // The sink stream fails only once stopped, so any other failure is put down to an attachment
    // file that could not be read.
    if (written < 0)
        throw EMessageBuildError(QStringLiteral("The message could not be written: an attachment file could not be read"));
    return true;
}

QByteArray TMimeMessage::ToByteArray() const
{
    QByteArray bytes;
    // This sink never refuses, so WriteTo here either returns true or throws.
    WriteTo([&bytes](const char* data, qsizetype size) {
        bytes.append(data, size);
        return true;
    });
    return bytes;
}
