/*
 * Decodes mail text by charset name. Empty, UTF-8 and ASCII names are handled by Qt directly;
 * every other name goes through a GMime charset filter that writes UTF-8 into a memory stream. A
 * name GMime cannot convert from falls back to Latin-1.
 */
#include "uMailCharset.h"
#include "uGMimeInit.h"
#include "uGObjectPtr.h"
#include <gmime/gmime.h>

namespace {

bool IsUtf8Name(const QByteArray& name)
{
    const QByteArray n = name.toLower();
    return n == "utf-8" || n == "utf8" || n == "us-ascii" || n == "ascii";
}

bool IsValidUtf8(const QByteArray& bytes)
{
    return g_utf8_validate(bytes.constData(), bytes.size(), nullptr);
}

} // namespace

QString MailCharsetToUnicode(const QByteArray& bytes, const QByteArray& charset)
{
    QByteArray name = charset.trimmed();
    const qsizetype star = name.indexOf('*');
    if (star >= 0)
        name.truncate(star);
    if (name.isEmpty())
        return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    // ASCII names share this path because ASCII is a subset of UTF-8.
    if (IsUtf8Name(name))
        return QString::fromUtf8(bytes);
    // Empty bytes return here, before any GMime object is made.
    if (bytes.isEmpty())
        return {};

    EnsureGMimeInitialized();
    GMimeFilter* filter = g_mime_filter_charset_new(name.constData(), "UTF-8");
    if (!filter)
        return QString::fromLatin1(bytes);
    TGObjectPtr<GMimeStream> sink(g_mime_stream_mem_new());
    TGObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(sink.get()));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter);
    g_object_unref(filter);  // the filter stream holds its own reference
    g_mime_stream_write(filtered.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    // The flush makes the filter hand over bytes it still holds back, so the end of the text
    // reaches the memory stream.
    g_mime_stream_flush(filtered.get());
    GByteArray* out = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return QString::fromUtf8(reinterpret_cast<const char*>(out->data), static_cast<qsizetype>(out->len));
}
