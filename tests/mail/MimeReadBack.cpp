/*
 * Parses a message with GMime and copies what the tests check into plain Qt structs. ReadBack
 * builds the message from a memory stream, copies the From, To and Cc lists, the subject and the
 * header names, then hands the root part to ReadPart, which walks the MIME tree recursively. GMime
 * objects are held by TGObjectPtr. Strings from GMime getters are copied at once, and only those
 * the caller owns are freed with g_free. Bytes that do not parse leave Parsed false and everything
 * else empty.
 */
#include "MimeReadBack.h"
#include "mail/uGMimeInit.h"
#include "mail/uGObjectPtr.h"
#include <gmime/gmime.h>

namespace {

// GMime getters give null for an absent parameter or header, which reads here as an empty QString.
QString Utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

TReadBackPart ReadPart(GMimeObject* object)
{
    TReadBackPart part;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    char* mimeType = g_mime_content_type_get_mime_type(type); // the caller's to free
    part.ContentType = Utf8(mimeType).toLower();
    g_free(mimeType);
    part.Charset = Utf8(g_mime_content_type_get_parameter(type, "charset"));
    part.TypeName = Utf8(g_mime_content_type_get_parameter(type, "name"));
    part.TypeParam = Utf8(g_mime_content_type_get_parameter(type, "type"));
    part.Encoding = Utf8(g_mime_object_get_header(object, "Content-Transfer-Encoding"));
    // A part without Content-Disposition leaves Disposition and FileName empty.
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object)) {
        part.Disposition = Utf8(g_mime_content_disposition_get_disposition(disposition));
        part.FileName = Utf8(g_mime_content_disposition_get_parameter(disposition, "filename"));
    }
    // Children are read in order. Objects that are neither multipart nor leaf part (such as an
    // attached message) get no Children and no Content.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            part.Children.append(ReadPart(g_mime_multipart_get_part(multipart, i)));
    } else if (GMIME_IS_PART(object)) {
        TGObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
        // The data wrapper writes the content with its transfer encoding undone, so Content holds
        // decoded bytes.
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), out.get());
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
        // The byte array belongs to the memory stream, so it is copied here, before `out` releases
        // the stream.
        part.Content = QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    }
    return part;
}

} // namespace

TReadBackMessage ReadBack(const QByteArray& bytes)
{
    // GMime has to be set up before any stream or parser is made.
    EnsureGMimeInitialized();
    TReadBackMessage result;
    TGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    TGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    TGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return result;
    result.Parsed = true;
    InternetAddressList* from = g_mime_message_get_from(message.get());
    // Only the first From entry is read. A group gives a name but leaves FromAddress empty.
    if (internet_address_list_length(from) > 0) {
        InternetAddress* a = internet_address_list_get_address(from, 0);
        result.FromName = Utf8(internet_address_get_name(a));
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            result.FromAddress = Utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    InternetAddressList* to = g_mime_message_get_to(message.get());
    for (int i = 0; i < internet_address_list_length(to); ++i) {
        InternetAddress* a = internet_address_list_get_address(to, i);
        result.ToNames.append(Utf8(internet_address_get_name(a)));
        // One entry per To entry, empty for a group, so ToAddresses lines up index for index with
        // ToNames.
        result.ToAddresses.append(INTERNET_ADDRESS_IS_MAILBOX(a) ? Utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))) : QString());
    }
    char* toText = internet_address_list_to_string(to, nullptr, FALSE);
    result.To = Utf8(toText);
    g_free(toText);
    char* ccText = internet_address_list_to_string(g_mime_message_get_cc(message.get()), nullptr, FALSE);
    result.Cc = Utf8(ccText);
    g_free(ccText);
    result.Subject = Utf8(g_mime_message_get_subject(message.get()));
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        result.HeaderNames.append(Utf8(g_mime_header_get_name(header)));
        // Names are matched regardless of case. With several Subject headers the last one wins,
        // and trimming removes only the blanks and line break at the ends, not the folds inside.
        if (QString::compare(Utf8(g_mime_header_get_name(header)), QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
            result.RawSubject = Utf8(g_mime_header_get_raw_value(header)).trimmed();
    }
    result.Body = ReadPart(g_mime_message_get_mime_part(message.get()));
    return result;
}
