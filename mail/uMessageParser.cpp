/*
 * Parses a received message with GMime and sorts its leaf parts. Load builds the message from a
 * stream, and Walk visits the MIME tree depth first: unnamed, non-attached text/html and
 * text/plain parts are read into strings at once, and every other leaf and every attached message
 * is kept as an attachment pointing into the message tree. The accessors read that state
 * afterwards, so a Load must come first; TakeHtmlBodyUtf8 empties the body parts. The source
 * stream lives as long as the message, and attachments are decoded from it only when written.
 */
#include "uMessageParser.h"
#include "uGMimeInit.h"
#include "uGObjectPtr.h"
#include "uMailCharset.h"
#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <QStringList>
#include <QList>
#include <functional>
#include <gmime/gmime.h>
#include <fcntl.h>     // O_RDONLY for GMime's file stream
#include <sys/mman.h>  // PROT_READ, MAP_PRIVATE for GMime's mapped stream

namespace {

// Size of the buffer that each read of a decoded part fills.
constexpr qsizetype kChunkSize = 64 * 1024;
// Messages up to this size are mapped into memory for parsing.
constexpr gint64 kMappedMessageSize = 8 * 1024 * 1024;

QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A part without a content type counts as application/octet-stream; the name is lowered so the
// comparisons in Walk ignore letter case.
QString MimeType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    char* name = g_mime_content_type_get_mime_type(type);
    const QString result = QString::fromUtf8(name).toLower();
    g_free(name);
    return result;
}

// Feeds the transfer-decoded bytes of a leaf part to sink, chunk by chunk; false when sink refuses.
bool ReadDecoded(GMimePart* part, const std::function<bool(const char*, qsizetype)>& sink)
{
    // A part with no content or no stream yields nothing and counts as success.
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return true;
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    if (!raw)
        return true;
    // Rewinding lets a part be read again from its start, for example when the same attachment is
    // written twice.
    g_mime_stream_reset(raw);
    TGObjectPtr<GMimeStream> decoded(g_mime_stream_filter_new(raw));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    // Only these three encodings get a decoding filter; any other encoding passes through as it
    // is.
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
        || encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        GMimeFilter* filter = g_mime_filter_basic_new(encoding, FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), filter);
        g_object_unref(filter);
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = g_mime_stream_read(decoded.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        // A read error throws rather than returning false, so false only ever means the sink
        // refused.
        if (n < 0)
            throw EMessageParseError(QStringLiteral("The message part could not be read"));
        if (n == 0)
            break;
        if (!sink(buffer.constData(), static_cast<qsizetype>(n)))
            return false;
    }
    return true;
}

QString ReadText(GMimePart* part)
{
    QByteArray bytes;
    ReadDecoded(part, [&bytes](const char* data, qsizetype n) {
        bytes.append(data, n);
        return true;
    });
    // The charset parameter is optional: without one, valid UTF-8 reads as UTF-8 and anything else
    // as Latin-1.
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    return MailCharsetToUnicode(bytes, charset ? QByteArray(charset) : QByteArray());
}

void AppendAddresses(InternetAddressList* list, QStringList& out)
{
    if (!list)
        return;
    // Groups are flattened into their members by recursion, so "Team: a@x, b@y;" adds two entries
    // and no group name.
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            AppendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out);
            continue;
        }
        // GMime's own form: the address, or the display name (quoted when it holds a comma or
        // another special character, so the joined list stays unambiguous) and <address>.
        char* text = internet_address_to_string(address, nullptr, FALSE);
        out.append(FromUtf8(text));
        g_free(text);
    }
}

// What toHtmlEscaped gives for a character, or nullptr when it stays as it is.
const char* HtmlEntity(char16_t c)
{
    switch (c) {
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'&':
        return "&amp;";
    case u'"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// EscapePlainText(text).toUtf8() appended to out, without the escaped text as wide characters in
// between: the bytes are counted first and written into a block of their exact size.
void AppendEscapedPlainTextUtf8(const QString& text, QByteArray& out)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // encode runs twice: with a null target it only counts bytes, then it writes into space of
    // exactly that count, so both passes must take the same branches.
    const auto encode = [s, n](char* to) {
        qsizetype size = 0;
        const auto put = [&size, to](const char* bytes, qsizetype count) {
            if (to)
                std::memcpy(to + size, bytes, size_t(count));
            size += count;
        };
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            // Example: "a\r\nb" gives "a<br>\r\nb"; a lone CR stays a plain byte.
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                continue;  // CR LF is one line break
            if (c == u'\n') {
                put("<br>\r\n", 6);
            } else if (const char* entity = HtmlEntity(c)) {
                put(entity, qsizetype(std::strlen(entity)));
            } else if (c < 0x80) {
                const char b = char(c);
                put(&b, 1);
            } else if (c < 0x800) {
                const char b[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
                put(b, 2);
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                const char32_t u = QChar::surrogateToUcs4(c, s[++i]);
                const char b[4] = {char(0xF0 | (u >> 18)), char(0x80 | ((u >> 12) & 0x3F)), char(0x80 | ((u >> 6) & 0x3F)),
                                   char(0x80 | (u & 0x3F))};
                put(b, 4);
            } else {
                // An unpaired surrogate is written as U+FFFD, so every branch yields valid UTF-8.
                const char16_t u = QChar::isSurrogate(c) ? char16_t(QChar::ReplacementCharacter) : c;
                const char b[3] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
                put(b, 3);
            }
        }
        return size;
    };
    const qsizetype start = out.size();
    // Bytes already in out before start are kept; the second pass fills only the new space.
    out.resize(start + encode(nullptr));
    encode(out.data() + start);
}

bool HasNonSpace(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return true;
    return false;
}

QString EscapePlainText(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // CR LF becomes LF after escaping, then each LF becomes "<br>\r\n"; as in
    // AppendEscapedPlainTextUtf8, a lone CR is kept.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>\r\n"));
    return escaped;
}

} // namespace

struct TMessageParser::TImpl {
    // Kept with the message because the parser persists the stream: parts read their content from
    // it later.
    TGObjectPtr<GMimeStream> Source;
    TGObjectPtr<GMimeMessage> Message;
    QStringList HtmlParts;
    QStringList PlainParts;
    QList<GMimeObject*> Attachments;  // owned by Message

    void Load(GMimeStream* stream)
    {
        // Each Load replaces the earlier message and empties the lists, so one parser can load
        // again; Source takes over the caller's stream reference.
        Source.reset(stream);
        Message.reset();
        HtmlParts.clear();
        PlainParts.clear();
        Attachments.clear();
        TGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(Source.get()));
        g_mime_parser_set_persist_stream(parser.get(), TRUE);
        Message.reset(g_mime_parser_construct_message(parser.get(), nullptr));
        // On failure Message is null and the lists are empty, so the accessors give empty values
        // and no attachments.
        if (!Message)
            throw EMessageParseError(QStringLiteral("The message could not be parsed"));
        if (GMimeObject* body = g_mime_message_get_mime_part(Message.get()))
            Walk(body);
    }

    void Walk(GMimeObject* object)
    {
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                Walk(g_mime_multipart_get_part(multipart, i));
            return;
        }
        if (!GMIME_IS_PART(object)) {  // an attached message
            Attachments.append(object);
            return;
        }
        GMimePart* part = GMIME_PART(object);
        GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
        const bool named = g_mime_part_get_filename(part) != nullptr;
        const bool attached = disposition && g_mime_content_disposition_is_attachment(disposition);
        const QString type = MimeType(object);
        // A file name or an attachment disposition makes any part an attachment, even HTML or
        // plain text; only a bare inline text part joins the body.
        if (!named && !attached && type == QLatin1String("text/html"))
            HtmlParts.append(ReadText(part));
        else if (!named && !attached && type == QLatin1String("text/plain"))
            PlainParts.append(ReadText(part));
        else
            Attachments.append(object);
    }

    // Whether the HTML parts (joined in html) make the body: blank HTML beside plain text that
    // holds the words would store an empty mail.
    bool UseHtml(const QString& html) const
    {
        // Without HTML parts the plain text is the body. Example: an HTML part of only spaces
        // beside a plain part "Hello" gives the plain text; when both are blank the HTML is kept.
        if (HtmlParts.isEmpty())
            return false;
        if (HasNonSpace(html))
            return true;
        for (const QString& part : PlainParts)
            if (HasNonSpace(part))
                return false;
        return true;
    }

    GMimeObject* Attachment(int index) const
    {
        // Valid indexes run from 0 to AttachmentCount() - 1.
        if (index < 0 || index >= Attachments.size())
            throw EMessageParseError(QStringLiteral("index out of range!"));
        return Attachments[index];
    }
};

TMessageParser::TMessageParser()
    : d(std::make_unique<TImpl>())
{
    EnsureGMimeInitialized();
}

TMessageParser::~TMessageParser() = default;

void TMessageParser::LoadFromFile(const QString& path)
{
    GError* error = nullptr;
    GMimeStream* file = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error);
    if (!file) {
        // Without a GError the path itself names what failed.
        const QString text = error ? QString::fromUtf8(error->message) : path;
        g_clear_error(&error);
        throw EMessageParseError(QStringLiteral("The message file could not be opened: %1").arg(text));
    }
    // Mapped into memory: the parser and the attachment decoders then read the file without a
    // system call (and a copy into a buffer) per few kilobytes. A large file is read as it is, so
    // that it does not add its size to the process's memory (the calls then matter little beside
    // the bytes), and an empty one cannot be mapped.
    GMimeStream* mapped = nullptr;
    const gint64 length = g_mime_stream_length(file);
    if (length > 0 && length <= kMappedMessageSize) {
        // The mapping reads the file's own descriptor; when mapping fails, the file stream is
        // loaded instead and keeps its descriptor.
        const int fd = GMIME_STREAM_FS(file)->fd;
        mapped = g_mime_stream_mmap_new(fd, PROT_READ, MAP_PRIVATE);
        if (mapped)
            g_mime_stream_fs_set_owner(GMIME_STREAM_FS(file), FALSE);  // the mapping closes it
    }
    if (mapped) {
        g_object_unref(file);
        // From here the mapped stream is the source, and the file stream object is released.
        d->Load(mapped);
    } else {
        d->Load(file);
    }
}

void TMessageParser::LoadFromBytes(const QByteArray& message)
{
    d->Load(g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size())));
}

QString TMessageParser::FromAddress() const
{
    QStringList senders;
    if (d->Message) {
        InternetAddressList* from = g_mime_message_get_from(d->Message.get());
        const int count = from ? internet_address_list_length(from) : 0;
        // The loop stops at the first mailbox and skips groups; with no mailbox the result is an
        // empty string.
        for (int i = 0; i < count && senders.isEmpty(); ++i) {
            InternetAddress* address = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(address))
                senders.append(FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        }
    }
    return senders.value(0);
}

QString TMessageParser::ToText() const
{
    QStringList out;
    if (d->Message)
        AppendAddresses(g_mime_message_get_to(d->Message.get()), out);
    // Example: two mailboxes give "Ann <a@x>, b@y"; a message without To gives an empty string.
    return out.join(QStringLiteral(", "));
}

QString TMessageParser::CcText() const
{
    QStringList out;
    if (d->Message)
        AppendAddresses(g_mime_message_get_cc(d->Message.get()), out);
    return out.join(QStringLiteral(", "));
}

QString TMessageParser::Subject() const
{
    return d->Message ? FromUtf8(g_mime_message_get_subject(d->Message.get())) : QString();
}

QString TMessageParser::RawSubject() const
{
    if (!d->Message)
        return {};
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(d->Message.get()));
    GMimeHeader* header = headers ? g_mime_header_list_get_header(headers, "Subject") : nullptr;
    // The raw value still holds encoded words undecoded.
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    if (!raw)
        return {};
    // Undecoded 8-bit text reads as UTF-8 when valid, else as Latin-1; folded lines then join with
    // one space: "Re: long\r\n\tsubject" gives "Re: long subject".
    QString value = MailCharsetToUnicode(QByteArray(raw), QByteArray());
    static const QRegularExpression fold(QStringLiteral("\\r?\\n[ \\t]*"));
    value.replace(fold, QStringLiteral(" "));
    return value.trimmed();
}

QString TMessageParser::HtmlBody() const
{
    QString html;
    // Each part is put before those read so far, so the joined HTML holds the parts in reverse of
    // their order in the message.
    for (const QString& part : d->HtmlParts)
        html.prepend(part);
    if (d->UseHtml(html))
        return html;
    QStringList plain;
    for (const QString& part : d->PlainParts)
        plain.append(EscapePlainText(part));
    // Each plain part is escaped on its own, and the parts are joined with one more line break.
    return plain.join(QStringLiteral("<br>\r\n"));
}

QByteArray TMessageParser::TakeHtmlBodyUtf8()
{
    QString html;
    for (const QString& part : d->HtmlParts)
        html.prepend(part);
    // The choice is made before the lists are emptied; html still holds the joined text after
    // HtmlParts is cleared.
    const bool useHtml = d->UseHtml(html);
    d->HtmlParts.clear();
    QByteArray body;
    if (useHtml) {
        body = html.toUtf8();
    } else {
        html.clear();
        for (qsizetype i = 0; i < d->PlainParts.size(); ++i) {
            if (i > 0)
                body += "<br>\r\n";
            AppendEscapedPlainTextUtf8(d->PlainParts[i], body);
            d->PlainParts[i].clear();  // the wide text goes as soon as its escaped form is made
        }
    }
    // Both lists end empty, so a second call returns an empty array.
    d->PlainParts.clear();
    return body;
}

QString TMessageParser::RawTextAsHtml(const QByteArray& message)
{
    // Bytes with no charset: valid UTF-8 reads as UTF-8, anything else as Latin-1, then escaped as
    // plain text.
    return EscapePlainText(MailCharsetToUnicode(message, QByteArray()));
}

QByteArray TMessageParser::RawTextAsHtmlUtf8(const QByteArray& message)
{
    QByteArray body;
    AppendEscapedPlainTextUtf8(MailCharsetToUnicode(message, QByteArray()), body);
    return body;
}

int TMessageParser::AttachmentCount() const
{
    return static_cast<int>(d->Attachments.size());
}

QString TMessageParser::AttachmentName(int index) const
{
    // Attachment throws for an index outside the list.
    GMimeObject* object = d->Attachment(index);
    if (GMIME_IS_PART(object))
        return FromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
    // An attached message has no part file name: the disposition's filename parameter is used,
    // else the content type's name, else an empty string.
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    const char* name = disposition ? g_mime_content_disposition_get_parameter(disposition, "filename") : nullptr;
    return FromUtf8(name ? name : g_mime_object_get_content_type_parameter(object, "name"));
}

QString TMessageParser::AttachmentContentType(int index) const
{
    return MimeType(d->Attachment(index));
}

void TMessageParser::WriteAttachment(int index, QIODevice& out) const
{
    GMimeObject* object = d->Attachment(index);
    // A short write counts as a failure.
    const auto write = [&out](const char* data, qsizetype n) { return out.write(data, n) == n; };
    bool written = true;
    if (GMIME_IS_PART(object)) {
        written = ReadDecoded(GMIME_PART(object), write);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        TGObjectPtr<GMimeStream> bytes(g_mime_stream_mem_new());
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, bytes.get());
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(bytes.get()));
        written = write(reinterpret_cast<const char*>(array->data), static_cast<qsizetype>(array->len));
    }
    // A refusal by the device during ReadDecoded also lands here, with the device's own reason.
    if (!written)
        throw EMessageParseError(QStringLiteral("The attachment could not be written: %1").arg(out.errorString()));
}
