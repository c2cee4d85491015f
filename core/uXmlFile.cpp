#include "uXmlFile.h"
#include "util/uSaveFile.h"
#include "uSysUtils.h"
#include "platform/uAnsiCodePage.h"
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

namespace {

// What the bytes of a file are, as far as the parser needs to know.
enum class SourceEncoding { Utf8, Latin1, DetectedByParser, Other };

bool StartsWith(const QByteArray& b, const char* prefix, qsizetype n)
{
    return b.size() >= n && std::memcmp(b.constData(), prefix, static_cast<size_t>(n)) == 0;
}

// The encoding named by an XML declaration at the start of the bytes, or empty.
QByteArray DeclaredEncoding(const QByteArray& b)
{
    if (!b.startsWith("<?xml"))
        return {};
    const qsizetype end = b.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArray decl = b.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || decl[at] != '=')
        return {};
    ++at;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    const char quote = decl[at];
    const qsizetype close = decl.indexOf(quote, at + 1);
    if (close < 0)
        return {};
    return decl.mid(at + 1, close - at - 1).trimmed();
}

SourceEncoding ClassifyDeclared(const QByteArray& name)
{
    const QByteArray n = name.toLower();
    if (n == "utf-8" || n == "utf8")
        return SourceEncoding::Utf8;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "latin-1" || n == "l1"
        || n == "us-ascii" || n == "ascii")
        return SourceEncoding::Latin1;
    if (n.startsWith("utf-16") || n.startsWith("utf-32") || n.startsWith("ucs"))
        return SourceEncoding::DetectedByParser;
    return SourceEncoding::Other;
}

// pugixml's settings for every file: entities and DTDs are never expanded (the DOCTYPE is
// skipped), and text that is nothing but white space is kept when it is an element's only
// content, so an element holding only a line break or spaces keeps them.
const unsigned int ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

class DeviceWriter : public pugi::xml_writer {
public:
    explicit DeviceWriter(QIODevice& file)
        : FFile(file)
    {
    }
    void write(const void* data, size_t size) override
    {
        if (FFailed)
            return;
        if (FFile.write(static_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
            FFailed = true;
            FErrno = errno;
        }
    }
    bool Failed() const { return FFailed; }
    int Errno() const { return FErrno; }

private:
    QIODevice& FFile;
    bool FFailed = false;
    int FErrno = 0;
};

inline bool IsForbidden(char16_t c)
{
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

inline bool IsPlainAscii(const QByteArray& bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x7F || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D))
            return false;
    }
    return true;
}

} // namespace

bool ParseXmlBytes(QByteArray& buffer, pugi::xml_document& doc)
{
    doc.reset();
    if (buffer.isEmpty())
        return false;
    const bool utf16or32 = StartsWith(buffer, "\xFE\xFF", 2) || StartsWith(buffer, "\xFF\xFE", 2)
        || (buffer.size() >= 2 && (buffer[0] == 0 || buffer[1] == 0));
    if (utf16or32)
        return bool(doc.load_buffer(buffer.constData(), static_cast<size_t>(buffer.size()), ParseOptions, pugi::encoding_auto));

    qsizetype start = 0;
    SourceEncoding encoding;
    if (StartsWith(buffer, "\xEF\xBB\xBF", 3)) {
        encoding = SourceEncoding::Utf8;
        start = 3;
    } else {
        const QByteArray declared = DeclaredEncoding(buffer);
        encoding = declared.isEmpty() ? SourceEncoding::Other : ClassifyDeclared(declared);
        if (encoding == SourceEncoding::Other && !declared.isEmpty()) {
            QStringDecoder decoder(declared.constData());
            if (decoder.isValid()) {
                const QString text = decoder.decode(buffer);
                buffer = text.toUtf8();
                encoding = SourceEncoding::Utf8;
            }
        }
        if (encoding == SourceEncoding::Other)
            encoding = IsValidUtf8(buffer.constData(), buffer.size()) ? SourceEncoding::Utf8 : SourceEncoding::Latin1;
        if (encoding == SourceEncoding::DetectedByParser)
            return bool(doc.load_buffer(buffer.constData(), static_cast<size_t>(buffer.size()), ParseOptions, pugi::encoding_auto));
    }
    char* data = buffer.data() + start;
    const size_t size = static_cast<size_t>(buffer.size() - start);
    return bool(doc.load_buffer_inplace(data, size, ParseOptions,
                                        encoding == SourceEncoding::Latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8));
}

bool LoadXmlFile(const QString& path, pugi::xml_document& doc, QByteArray& buffer)
{
    doc.reset();
    buffer.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read at the file's size in one piece, into a buffer of exactly that size (growing one, or
    // resizing an empty one, reserves up to half as much again: a mail file with a large
    // attachment would cost that at the peak).
    const qint64 expected = file.size();
    buffer = QByteArray(expected, Qt::Uninitialized);
    const qint64 got = expected > 0 ? file.read(buffer.data(), expected) : 0;
    if (got >= 0) {
        buffer.resize(got);
        if (!file.atEnd())
            buffer += file.readAll(); // the file grew while it was read
    }
    if (got < 0 || file.error() != QFileDevice::NoError) {
        buffer.clear();
        return false;
    }
    file.close();
    if (!ParseXmlBytes(buffer, doc)) {
        doc.reset();
        buffer.clear();
        return false;
    }
    return true;
}

void SaveXmlFile(const pugi::xml_document& doc, const QString& path)
{
    SaveFileAtomically(path, [&doc, &path](QIODevice& file) {
        DeviceWriter writer(file);
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                 pugi::encoding_utf8);
        if (writer.Failed())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()), writer.Errno());
    });
}

QByteArray XmlSafeUtf8(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (IsForbidden(c) || QChar::isSurrogate(c))
            break;
    }
    if (i == n)
        return text.toUtf8();
    QString clean = text;
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            ++i;
            continue;
        }
        if (IsForbidden(c) || QChar::isSurrogate(c))
            clean[i] = QChar(QChar::ReplacementCharacter);
    }
    return clean.toUtf8();
}

QByteArray XmlSafeUtf8(const QByteArray& bytes)
{
    if (IsPlainAscii(bytes))
        return bytes;
    return XmlSafeUtf8(QString::fromUtf8(bytes));
}

QByteArray XmlElementText(const pugi::xml_node& element)
{
    // The text is measured first and made at its exact size: it may be a large attachment.
    qsizetype size = -1;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            size += qsizetype(std::strlen(child.value())) + 1;
    QByteArray text;
    if (size <= 0)
        return text;
    text.reserve(size);
    bool first = true;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            continue;
        if (!first)
            text += ' ';
        text += child.value();
        first = false;
    }
    return text;
}
