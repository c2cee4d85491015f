#include "uXmlFile.h"
#include "util/uSaveFile.h"
#include "uSysUtils.h"
#include "platform/uAnsiCodePage.h"
#include "platform/uRegularFile.h"
#include "uRecodeInPlace.h"
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What the bytes of a file are, as far as the parser needs to know.
enum class SourceEncoding { Utf8, Latin1, Wide, Other };

bool StartsWith(const QByteArray& b, const char* prefix, qsizetype n)
{
    return b.size() >= n && std::memcmp(b.constData(), prefix, static_cast<size_t>(n)) == 0;
}

// The encoding named by an XML declaration at the start of the bytes, or empty. A processing
// instruction whose target only begins with "xml" (xml-stylesheet) declares nothing.
QByteArray DeclaredEncoding(const QByteArray& b)
{
    if (!b.startsWith("<?xml") || b.size() < 6 || (b[5] != ' ' && b[5] != '\t' && b[5] != '\r' && b[5] != '\n'))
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
        return SourceEncoding::Wide;
    return SourceEncoding::Other;
}

// pugixml's settings for every file: entities and DTDs are never expanded (the DOCTYPE is
// skipped), and text that is nothing but white space is kept when it is an element's only
// content, so an element holding only a line break or spaces keeps them.
const unsigned int ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

unsigned int ParseOptionsFor(TXmlParse how)
{
    return how == TXmlParse::ForWritingBack ? ParseOptions | pugi::parse_comments | pugi::parse_pi : ParseOptions;
}

// Writes pugixml's output to the file. A carriage return is written as a character reference:
// a reader turns a raw one (and CR LF) into a line feed, so only then does it read back as it was.
// Every CR in the output belongs to the text of an element or an attribute: the reader turns
// those in CDATA sections and comments into line feeds, and processing instructions, whose CRs it
// keeps, are written through WriteAsItStands.
class DeviceWriter : public pugi::xml_writer {
public:
    explicit DeviceWriter(QIODevice& file)
        : FFile(file)
    {
    }
    void write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
            Put(p, (cr ? cr : end) - p);
            if (!cr)
                break;
            Put("&#13;", 5);
            p = cr + 1;
        }
    }
    // Writes the bytes with every carriage return as it stands.
    void WriteAsItStands(const char* data, qsizetype size) { Put(data, size); }
    bool Failed() const { return FFailed; }
    int Errno() const { return FErrno; }

private:
    void Put(const char* data, qint64 size)
    {
        if (FFailed || size == 0)
            return;
        if (FFile.write(data, size) != size) {
            FFailed = true;
            FErrno = errno;
        }
    }

    QIODevice& FFile;
    bool FFailed = false;
    int FErrno = 0;
};

inline bool IsPlainAscii(const QByteArray& bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x7F || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D))
            return false;
    }
    return true;
}

// The end (one past) of the markup construct that starts at p with "<!" or "<?" and is no element:
// a comment, a CDATA section, a processing instruction or the document type. No reference inside
// it is expanded.
const char* SkipConstruct(const char* p, const char* end)
{
    const auto after = [end](const char* from, const char* token, size_t n) {
        const void* at = memmem(from, size_t(end - from), token, n);
        return at ? static_cast<const char*>(at) + n : end;
    };
    const size_t left = size_t(end - p);
    if (left >= 4 && std::memcmp(p, "<!--", 4) == 0)
        return after(p + 4, "-->", 3);
    if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
        return after(p + 9, "]]>", 3);
    if (p[1] == '?')
        return after(p + 2, "?>", 2);
    // A document type, with an internal subset in brackets when it has one.
    for (const char* q = p + 2; q < end; ++q) {
        if (*q == '>')
            return q + 1;
        if (*q == '[')
            return after(after(q + 1, "]", 1), ">", 1);
    }
    return end;
}

bool IsXmlChar(quint32 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Which kinds of byte a block of the file holds, as far as the reader's checks need to know.
enum : unsigned char {
    HoldsSpaceOrControl = 1, // a byte up to 0x20: white space, a control character or a NUL
    HoldsMarkup = 2,         // "&" or "<"
    HoldsNonAscii = 4,
    HoldsForbiddenControl = 8, // a control character that XML does not allow (all but tab, LF and CR), or a NUL
};

inline unsigned char ByteFlags(unsigned char c)
{
    return static_cast<unsigned char>((c <= 0x20) | ((c == '&' || c == '<') << 1) | ((c >= 0x80) << 2) | (IsXmlForbidden(c) << 3));
}

unsigned char BytesFlags(const unsigned char* p, const unsigned char* end)
{
    unsigned char flags = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, markup = zero, any = zero, forbidden = zero;
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        any = _mm_or_si128(any, v);
        low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_subs_epu8(v, space), zero));
        markup = _mm_or_si128(markup, _mm_or_si128(_mm_cmpeq_epi8(v, ampersand), _mm_cmpeq_epi8(v, lessThan)));
        const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(v, lastControl), zero);
        const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, carriageReturn)));
        forbidden = _mm_or_si128(forbidden, _mm_andnot_si128(allowed, control));
    }
    flags = static_cast<unsigned char>((_mm_movemask_epi8(low) ? HoldsSpaceOrControl : 0) | (_mm_movemask_epi8(markup) ? HoldsMarkup : 0)
                                       | (_mm_movemask_epi8(any) ? HoldsNonAscii : 0) | (_mm_movemask_epi8(forbidden) ? HoldsForbiddenControl : 0));
#endif
    for (; p < end; ++p)
        flags |= ByteFlags(*p);
    return flags;
}

// The bytes are looked at once, a block at a time, and every later check or search skips the
// blocks that cannot hold what it looks for: a 27 MB attachment's Base64 is then read once here
// instead of once per check.
constexpr qsizetype FlagBlock = 4096;

class TBlockFlags {
public:
    // Flags the bytes now, or (later) as they arrive, through FlagUpTo.
    TBlockFlags(const char* data, qsizetype size, bool later = false)
        : FBegin(data)
        , FEnd(data + size)
        , FFlags(size_t((size + FlagBlock - 1) / FlagBlock))
    {
        if (!later)
            FlagUpTo(size);
    }
    // Flags the blocks that lie whole within the first n bytes (all of them at the end).
    void FlagUpTo(qsizetype n)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(FBegin);
        const qsizetype size = FEnd - FBegin;
        for (; FDone < FFlags.size(); ++FDone) {
            const qsizetype stop = std::min(size, qsizetype(FDone + 1) * FlagBlock);
            if (stop > n)
                break;
            FFlags[FDone] = BytesFlags(p + qsizetype(FDone) * FlagBlock, p + stop);
            FAll |= FFlags[FDone];
        }
    }
    bool Covers(const QByteArray& bytes) const { return FBegin == bytes.constData() && FEnd == FBegin + bytes.size() && FDone == FFlags.size(); }
    unsigned char All() const { return FAll; }
    // The first byte c in [from, to) (flag: the kind it is of), or nullptr.
    const char* Find(const char* from, const char* to, char c, unsigned char flag) const
    {
        while (from < to) {
            const qsizetype block = (from - FBegin) / FlagBlock;
            const char* blockEnd = std::min(to, FBegin + (block + 1) * FlagBlock);
            if (FFlags[size_t(block)] & flag) {
                if (const void* at = std::memchr(from, c, size_t(blockEnd - from)))
                    return static_cast<const char*>(at);
            }
            from = blockEnd;
        }
        return nullptr;
    }
    const char* Find(const char* from, char c, unsigned char flag) const { return Find(from, FEnd, c, flag); }
    // Whether [from, to) holds a byte of a kind.
    unsigned char Range(const char* from, const char* to) const
    {
        unsigned char flags = 0;
        while (from < to) {
            const qsizetype block = (from - FBegin) / FlagBlock;
            const char* blockEnd = std::min(FEnd, FBegin + (block + 1) * FlagBlock);
            if (from == FBegin + block * FlagBlock && blockEnd <= to)
                flags |= FFlags[size_t(block)];
            else
                flags |= BytesFlags(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<const unsigned char*>(std::min(to, blockEnd)));
            from = blockEnd;
        }
        return flags;
    }
    // The start of the first block that holds a byte of a kind (all before it lack one), or the end.
    const char* FirstBlockWith(unsigned char flag) const
    {
        for (size_t b = 0; b < FFlags.size(); ++b)
            if (FFlags[b] & flag)
                return FBegin + qsizetype(b) * FlagBlock;
        return FEnd;
    }

private:
    const char* FBegin;
    const char* FEnd;
    std::vector<unsigned char> FFlags;
    size_t FDone = 0;
    unsigned char FAll = 0;
};

// Gives visit (offset, length) each character reference (in text or an attribute) to a character
// that XML does not allow, in the order they stand, until visit answers false. Inside a comment, a
// CDATA section, a processing instruction or the document type a reference is plain text. Only
// the bytes from the one after a reference on are looked at once it has been given.
template <class Visit>
void ForEachForbiddenReference(const QByteArray& buffer, qsizetype start, const TBlockFlags& flags, Visit visit)
{
    const char* const begin = buffer.constData();
    const char* const end = begin + buffer.size();
    const char* p = begin + start;
    while (p < end) {
        const char* amp = flags.Find(p, '&', HoldsMarkup);
        if (!amp)
            break;
        // Constructs that hold no references are stepped over as a whole; tags and text are not.
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(amp - p)));
        while (lt && lt + 1 < end && lt[1] != '!' && lt[1] != '?')
            lt = static_cast<const char*>(std::memchr(lt + 1, '<', size_t(amp - lt - 1)));
        if (lt && lt + 1 < end) {
            p = SkipConstruct(lt, end);
            continue;
        }
        p = amp + 1;
        if (p >= end || *p != '#')
            continue;
        const char* q = p + 1;
        const bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        const char* digits = q;
        quint64 value = 0;
        for (; q < end; ++q) {
            const char c = *q;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(digit), 0x110000);
        }
        if (q == digits || q >= end || *q != ';')
            continue;  // no reference: the parser keeps such text as it is
        p = q + 1;
        if (!IsXmlChar(quint32(value)) && !visit(amp - begin, p - amp))
            return;
    }
}

// Whether the UTF-8 bytes hold U+FFFE or U+FFFF, which XML does not allow.
bool HoldsNonCharacter(const QByteArray& buffer, qsizetype start, const TBlockFlags& flags)
{
    const char* const end = buffer.constData() + buffer.size();
    for (const char* p = flags.Find(buffer.constData() + start, '\xEF', HoldsNonAscii); p; p = flags.Find(p + 1, '\xEF', HoldsNonAscii))
        if (end - p >= 3 && p[1] == '\xBF' && (p[2] == '\xBE' || p[2] == '\xBF'))
            return true;
    return false;
}

} // namespace

namespace {

// The bytes made UTF-8 (or left Latin-1 where declared so) and checked, ready for the parser.
struct TPreparedBytes {
    qsizetype Start = 0; // after a byte-order mark
    pugi::xml_encoding Encoding = pugi::encoding_utf8;
    std::optional<TBlockFlags> Flags;
    bool Recoded = false; // the bytes are no longer those given (whatever their size and place)
};

// Rewrites the bytes from start on as the conversion makes them, and flags them anew.
void Recode(QByteArray& buffer, TPreparedBytes& prepared, qsizetype start, const TConversion& conversion)
{
    RecodeInPlace(buffer, start, conversion);
    prepared.Recoded = true;
    prepared.Flags.emplace(buffer.constData(), buffer.size());
}

// Replaces each reference to a character that XML does not allow by U+FFFD, in place: a reference
// takes at least four bytes, the character three, so the bytes written never reach the bytes the
// search has still to look at.
void ReplaceForbiddenReferences(QByteArray& buffer, TPreparedBytes& prepared)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD
    char* const data = buffer.data();
    qsizetype to = -1;  // where the next bytes kept go; -1 until the first reference
    qsizetype from = 0; // the first byte after the last reference
    ForEachForbiddenReference(buffer, prepared.Start, *prepared.Flags, [&](qsizetype offset, qsizetype length) {
        if (to < 0)
            to = from = offset; // the bytes before it stay where they are
        std::memmove(data + to, data + from, size_t(offset - from));
        to += offset - from;
        std::memcpy(data + to, Replacement, 3);
        to += 3;
        from = offset + length;
        return true;
    });
    if (to < 0)
        return;
    std::memmove(data + to, data + from, size_t(buffer.size() - from));
    buffer.truncate(to + buffer.size() - from);
    prepared.Recoded = true;
    prepared.Flags.emplace(buffer.constData(), buffer.size());
}

// Replaces every character that XML does not allow by U+FFFD, so that whatever is read can be
// written back and reads again the same: in UTF-8, a sequence that is no UTF-8 (as the text
// conversion finds each one; validUtf8: the bytes are known to be UTF-8 already), U+FFFE and
// U+FFFF; in every file, control characters other than tab, LF and CR (a NUL among them) and
// references to a character that XML does not allow. A Latin-1 file that holds one is made UTF-8.
// All of it is done in the buffer itself, so that a large file is never held twice.
void ReplaceForbiddenCharacters(QByteArray& buffer, TPreparedBytes& prepared, bool validUtf8)
{
    const qsizetype start = prepared.Start;
    if (prepared.Encoding == pugi::encoding_utf8 && (prepared.Flags->All() & HoldsNonAscii)) {
        const char* from = prepared.Flags->FirstBlockWith(HoldsNonAscii);
        if ((!validUtf8 && !IsValidUtf8(from, buffer.constData() + buffer.size() - from)) || HoldsNonCharacter(buffer, start, *prepared.Flags))
            Recode(buffer, prepared, start, Utf8Conversion(true));
    }
    const bool controls = prepared.Flags->All() & HoldsForbiddenControl;
    // A Latin-1 file is made UTF-8 for U+FFFD, when it needs one.
    const auto anyReference = [&] {
        bool references = false;
        ForEachForbiddenReference(buffer, start, *prepared.Flags, [&references](qsizetype, qsizetype) {
            references = true;
            return false;
        });
        return references;
    };
    if (prepared.Encoding == pugi::encoding_latin1 && (controls || anyReference())) {
        Recode(buffer, prepared, start, Latin1Conversion()); // a Latin-1 file has no byte-order mark
        prepared.Encoding = pugi::encoding_utf8;
    } else if (controls) {
        Recode(buffer, prepared, start, ForbiddenControlsReplaced()); // well-formed UTF-8 by now, without U+FFFE or U+FFFF
    }
    ReplaceForbiddenReferences(buffer, prepared);
}

// UTF-16 or UTF-32, with its byte order, when a byte-order mark or the form of the first "<" says
// so, or the zero bytes of white space before it; nothing for any other file.
std::optional<QStringConverter::Encoding> WideEncodingOf(const QByteArray& bytes)
{
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3))
        return std::nullopt;
    std::optional<QStringConverter::Encoding> wide = QStringConverter::encodingForData(bytes, u'<');
    if (!wide && bytes.size() >= 4 && (bytes[0] == 0 || bytes[1] == 0)) {
        if (bytes[0] == 0)
            wide = bytes[1] == 0 ? QStringConverter::Utf32BE : QStringConverter::Utf16BE;
        else
            wide = bytes[2] == 0 && bytes[3] == 0 ? QStringConverter::Utf32LE : QStringConverter::Utf16LE;
    }
    if (wide && (*wide == QStringConverter::Utf8 || *wide == QStringConverter::Latin1 || *wide == QStringConverter::System))
        return std::nullopt;
    return wide;
}

// Takes the encoding from a byte-order mark or a declaration, else UTF-8, else Windows-1252, makes
// buffer UTF-8 where it has to be and replaces the characters that XML does not allow. False,
// with the reason in error, when the bytes are no XML the reader accepts.
bool PrepareXmlBytes(QByteArray& buffer, TPreparedBytes& prepared, QString& error)
{
    if (buffer.isEmpty()) {
        error = QStringLiteral("The file is empty");
        return false;
    }

    // Whether buffer is known to be valid UTF-8: it was made so here, or found so.
    bool validUtf8 = false;
    // UTF-16 and UTF-32 (by their byte-order mark, or by a first "<" of their form) are made
    // UTF-8 first, so that every file is checked and parsed alike.
    if (const std::optional<QStringConverter::Encoding> wide = WideEncodingOf(buffer)) {
        Recode(buffer, prepared, 0, CodecConversion([wide = *wide] { return QStringDecoder(wide); }));
        validUtf8 = true;
    }
    SourceEncoding encoding;
    if (StartsWith(buffer, "\xEF\xBB\xBF", 3)) {
        encoding = SourceEncoding::Utf8;
        prepared.Start = 3;
    } else {
        const QByteArray declared = DeclaredEncoding(buffer);
        encoding = declared.isEmpty() ? SourceEncoding::Other : ClassifyDeclared(declared);
        if (encoding == SourceEncoding::Wide) {
            // A wide file was made UTF-8 above; one of bytes that only claims to be wide reads as UTF-8.
            encoding = SourceEncoding::Utf8;
        } else if (encoding == SourceEncoding::Other && !declared.isEmpty()) {
            if (QStringDecoder(declared.constData()).isValid()) {
                Recode(buffer, prepared, 0, CodecConversion([declared] { return QStringDecoder(declared.constData()); }));
                encoding = SourceEncoding::Utf8;
                validUtf8 = true;
            }
        }
    }
    if (!prepared.Flags || !prepared.Flags->Covers(buffer))
        prepared.Flags.emplace(buffer.constData(), buffer.size());
    if (encoding == SourceEncoding::Other) {
        // Undeclared and not UTF-8: a file written on Windows, in its code page. Everything
        // before the first block with a byte above ASCII is ASCII and needs no further look.
        if (prepared.Flags->All() & HoldsNonAscii) {
            const char* from = prepared.Flags->FirstBlockWith(HoldsNonAscii);
            // The characters that XML does not allow are replaced in the same pass: Windows-1252
            // has no U+FFFE or U+FFFF, and its control characters are those of the bytes.
            if (!IsValidUtf8(from, buffer.constData() + buffer.size() - from))
                Recode(buffer, prepared, 0, Windows1252Conversion());
        }
        encoding = SourceEncoding::Utf8;
        validUtf8 = true;
    }
    prepared.Encoding = encoding == SourceEncoding::Latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8;
    ReplaceForbiddenCharacters(buffer, prepared, validUtf8);
    return true;
}

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool ParsePrepared(char* data, size_t size, qsizetype offset, pugi::xml_encoding encoding, pugi::xml_document& doc, QString* error,
                   unsigned int options = ParseOptions)
{
    const pugi::xml_parse_result result = doc.load_buffer_inplace(data, size, options, encoding);
    if (!result)
        return Fail(error, QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(result.description())).arg(offset + result.offset));
    return true;
}

} // namespace

bool ReadingDependsOnRest(const QByteArray& head)
{
    if (StartsWith(head, "\xEF\xBB\xBF", 3) || WideEncodingOf(head))
        return false;
    const QByteArray declared = DeclaredEncoding(head);
    if (!declared.isEmpty()
        && (ClassifyDeclared(declared) != SourceEncoding::Other || QStringDecoder(declared.constData()).isValid()))
        return false;
    // Undeclared: UTF-8 when the whole file is valid UTF-8, else Windows-1252; plain ASCII reads
    // alike either way.
    return std::any_of(head.cbegin(), head.cend(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

namespace {

// The file's bytes into buffer, read at the file's size, into a buffer of exactly that size
// (growing one, or resizing an empty one, reserves up to half as much again: a mail file with a
// large attachment would cost that at the peak). Read a piece at a time, each flagged while it is
// still in the processor's cache, when flags is given. Only a regular file is read: a named pipe
// or a device under a mail file's name is refused at once, never waited on.
bool ReadFileBytes(QFile& file, QByteArray& buffer, QString* error, std::optional<TBlockFlags>* flags)
{
    buffer.clear();
    QString why;
    if (!platform::OpenRegularFileForReading(file, file.fileName(), &why))
        return Fail(error, why);
    const qint64 expected = file.size();
    buffer = QByteArray(expected, Qt::Uninitialized);
    if (flags)
        flags->emplace(buffer.constData(), buffer.size(), true);
    constexpr qint64 Piece = 64 * FlagBlock;
    qint64 got = 0;
    while (got < expected) {
        const qint64 n = file.read(buffer.data() + got, std::min(Piece, expected - got));
        if (n <= 0) {
            if (n < 0)
                got = -1;
            break;
        }
        got += n;
        if (flags)
            (*flags)->FlagUpTo(got);
    }
    if (got >= 0) {
        buffer.resize(got);
        if (!file.atEnd())
            buffer += file.readAll(); // the file grew while it was read
    }
    if (got < 0 || file.error() != QFileDevice::NoError) {
        buffer.clear();
        return Fail(error, file.errorString());
    }
    return true;
}

bool ReadFileBytes(const QString& path, QByteArray& buffer, QString* error, std::optional<TBlockFlags>* flags)
{
    QFile file(path);
    return ReadFileBytes(file, buffer, error, flags);
}

// A text this long is worth setting aside from the parser.
constexpr qsizetype LongTextBytes = 256 * 1024;

inline bool IsParserWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the tag from lt ("<") to gt (its ">") is a plain element tag, after which a text may be
// set aside: no comment or other construct ("<!", "<?"), and no quotes, which may hide a ">".
bool IsPlainTag(const char* lt, const char* gt)
{
    return lt[1] != '!' && lt[1] != '?' && !std::memchr(lt, '"', size_t(gt - lt)) && !std::memchr(lt, '\'', size_t(gt - lt));
}

// The long texts of source.Bytes that the parser would take as they are: the whole content between
// an element's tag and the next "<", without a reference or a carriage return (the parser would
// change them), not only white space. Where the tag before is no plain tag (a comment, a
// construct, quotes that may hide a ">"), the text is not set aside.
std::vector<TXmlSource::TLongText> FindLongTexts(const TXmlSource& source, qsizetype start, const TBlockFlags& flags)
{
    std::vector<TXmlSource::TLongText> found;
    const char* const begin = source.Bytes.constData();
    const char* const end = begin + source.Bytes.size();
    const char* lt = flags.Find(begin + start, '<', HoldsMarkup);
    while (lt) {
        const char* next = flags.Find(lt + 1, '<', HoldsMarkup);
        const char* stop = next ? next : end;
        if (stop - lt >= LongTextBytes && lt + 1 < end) {
            const char* gt = static_cast<const char*>(std::memchr(lt, '>', size_t(std::min<qsizetype>(stop - lt, 4096))));
            if (gt && next && IsPlainTag(lt, gt)) {
                const char* text = gt + 1;
                const char* firstNonSpace = text;
                while (firstNonSpace < next && IsParserWhiteSpace(*firstNonSpace))
                    ++firstNonSpace;
                // The text holds no "<": any markup byte in it is a reference.
                const unsigned char held = flags.Range(text, next);
                if (next - text >= LongTextBytes && firstNonSpace < next && !(held & HoldsMarkup)
                    && !((held & HoldsSpaceOrControl) && flags.Find(text, next, '\r', HoldsSpaceOrControl)))
                    found.push_back({ nullptr, text - begin, next - text, (held & HoldsSpaceOrControl) != 0 });
            }
        }
        lt = next;
    }
    return found;
}

// True when every placeholder became the whole value of a text node, as the text it stands for
// would have.
bool PlaceholdersStandAsTexts(const pugi::xml_document& doc, const TXmlSource& source)
{
    size_t claimed = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata && source.LongText(node))
            ++claimed;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return claimed == source.LongTexts.size();
}

} // namespace

bool ParseXmlBytes(QByteArray& buffer, pugi::xml_document& doc, QString* error)
{
    doc.reset();
    TPreparedBytes prepared;
    QString why;
    if (!PrepareXmlBytes(buffer, prepared, why))
        return Fail(error, why);
    return ParsePrepared(buffer.data() + prepared.Start, size_t(buffer.size() - prepared.Start), prepared.Start, prepared.Encoding, doc, error);
}

namespace {

// How many bytes at the end of bytes begin a character whose further bytes are missing: in UTF-16
// or UTF-32 where the reader takes the file for one, else in UTF-8.
qsizetype IncompleteCharacterTail(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> wide = WideEncodingOf(bytes);
    switch (wide.value_or(QStringConverter::Utf8)) {
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return bytes.size() % 4;
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE: {
        const qsizetype odd = bytes.size() % 2;
        if (bytes.size() - odd < 2)
            return odd;
        // A first unit of a pair whose second unit is missing.
        const auto* last = reinterpret_cast<const unsigned char*>(bytes.constData() + bytes.size() - odd - 2);
        const unsigned char high = *wide == QStringConverter::Utf16BE ? last[0] : last[1];
        return odd + ((high & 0xFC) == 0xD8 ? 2 : 0);
    }
    default:
        return IncompleteUtf8Tail(bytes);
    }
}

// Where the markup of bytes[start, end) stands at its end: a CDATA section still open is closed,
// so that its text counts; any other construct still open (a tag, a comment, a processing
// instruction, a document type) goes, and so does a reference at the end that is not closed.
// Read from the start, so that what lies inside a comment or a CDATA section (quotes, "<") is
// never taken for markup.
void CloseCutMarkup(QByteArray& bytes, qsizetype start)
{
    const auto after = [&bytes](qsizetype from, const char* end) {
        const qsizetype at = bytes.indexOf(end, from);
        return at < 0 ? at : at + qsizetype(std::strlen(end));
    };
    for (qsizetype lt = bytes.indexOf('<', start); lt >= 0; lt = bytes.indexOf('<', lt)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(lt);
        qsizetype end;
        if (rest.startsWith("<![CDATA[")) {
            end = after(lt + 9, "]]>");
            if (end < 0) {
                bytes.append("]]>");
                return;
            }
        } else if (rest.startsWith("<!--")) {
            end = after(lt + 4, "-->");
        } else if (rest.startsWith("<?")) {
            end = after(lt + 2, "?>");
        } else {
            // A tag, or a document type, ends at the first ">" outside quotes.
            end = -1;
            char quote = 0;
            for (qsizetype at = lt + 1; at < bytes.size() && end < 0; ++at) {
                const char c = bytes.at(at);
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    end = at + 1;
            }
        }
        if (end < 0) {
            bytes.truncate(lt);
            break;
        }
        lt = end;
    }
    const qsizetype amp = bytes.lastIndexOf('&');
    if (amp >= start && amp > bytes.lastIndexOf('>') && bytes.indexOf(';', amp) < 0)
        bytes.truncate(amp);
}

} // namespace

bool ParseXmlPrefix(QByteArray& buffer, pugi::xml_document& doc)
{
    doc.reset();
    // A character cut by the end goes first, so that it does not make UTF-8 look like another
    // encoding nor turn into a replacement character.
    buffer.truncate(buffer.size() - IncompleteCharacterTail(buffer));
    TPreparedBytes prepared;
    QString why;
    if (!PrepareXmlBytes(buffer, prepared, why))
        return false;
    // Made UTF-8 here, so that the parser's offsets are those of the buffer it is given (a Latin-1
    // file has no byte-order mark).
    if (prepared.Encoding == pugi::encoding_latin1)
        Recode(buffer, prepared, 0, Latin1Conversion());
    CloseCutMarkup(buffer, prepared.Start);
    // The parser takes the last byte of its buffer for the end mark: a blank there, so that a
    // text that runs to the end keeps its last character.
    buffer.append(' ');
    const size_t size = size_t(buffer.size() - prepared.Start);
    const pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.data() + prepared.Start, size, ParseOptions, pugi::encoding_utf8);
    // The parser keeps what it read before an error; elements still open when the bytes run out
    // are reported at their very end.
    if (result || (result.status == pugi::status_end_element_mismatch && size_t(result.offset) + 1 == size))
        return true;
    doc.reset();
    return false;
}

bool LoadXmlFile(const QString& path, pugi::xml_document& doc, QByteArray& buffer, QString* error, TXmlParse how)
{
    doc.reset();
    TPreparedBytes prepared;
    if (!ReadFileBytes(path, buffer, error, &prepared.Flags))
        return false;
    QString why;
    if (!PrepareXmlBytes(buffer, prepared, why)
        || !ParsePrepared(buffer.data() + prepared.Start, size_t(buffer.size() - prepared.Start), prepared.Start, prepared.Encoding, doc, &why,
                          ParseOptionsFor(how))) {
        doc.reset();
        buffer.clear();
        return Fail(error, why);
    }
    return true;
}

const TXmlSource::TLongText* TXmlSource::LongText(const pugi::xml_node& text) const
{
    // The placeholders lie in the markup in the order of the list.
    const char* value = text.value();
    const auto found = std::lower_bound(LongTexts.begin(), LongTexts.end(), value, [](const TLongText& longText, const char* v) {
        return std::less<const char*>()(longText.Placeholder, v);
    });
    return found != LongTexts.end() && found->Placeholder == value ? &*found : nullptr;
}

namespace {

// Parses source.Markup from start, each long text's placeholder at its place in the markup (in
// the order of source.LongTexts). False when the markup does not parse, or a placeholder does not
// stand as a text of its own: then doc, the markup and the long texts are emptied.
bool ParseMarkup(pugi::xml_document& doc, TXmlSource& source, const std::vector<qsizetype>& placeholders, qsizetype start,
                 pugi::xml_encoding encoding)
{
    char* markup = source.Markup.data();
    for (size_t i = 0; i < placeholders.size(); ++i)
        source.LongTexts[i].Placeholder = markup + placeholders[i];
    if (ParsePrepared(markup + start, size_t(source.Markup.size() - start), 0, encoding, doc, nullptr) && PlaceholdersStandAsTexts(doc, source))
        return true;
    doc.reset();
    source.Markup.clear();
    source.LongTexts.clear();
    return false;
}

// LoadXmlFile's work once the file's bytes are in source.Bytes.
bool ParseSource(pugi::xml_document& doc, TXmlSource& source, TPreparedBytes& prepared, QString* error)
{
    const auto failed = [&](const QString& why) {
        doc.reset();
        source.Bytes.clear();
        return Fail(error, why);
    };
    QString why;
    if (!PrepareXmlBytes(source.Bytes, prepared, why))
        return failed(why);
    if (prepared.Encoding == pugi::encoding_utf8)
        source.LongTexts = FindLongTexts(source, prepared.Start, *prepared.Flags);
    if (!source.LongTexts.empty()) {
        // The parser gets the markup with a one-character placeholder for each long text.
        qsizetype markupSize = source.Bytes.size() - prepared.Start;
        for (const TXmlSource::TLongText& longText : source.LongTexts)
            markupSize -= longText.Length - 1;
        source.Markup.reserve(markupSize);
        qsizetype from = prepared.Start;
        std::vector<qsizetype> placeholders;
        for (const TXmlSource::TLongText& longText : source.LongTexts) {
            source.Markup.append(source.Bytes.constData() + from, longText.Offset - from);
            placeholders.push_back(source.Markup.size());
            source.Markup.append('x');
            from = longText.Offset + longText.Length;
        }
        source.Markup.append(source.Bytes.constData() + from, source.Bytes.size() - from);
        if (ParseMarkup(doc, source, placeholders, 0, prepared.Encoding))
            return true;
        // Not as it looked: the file is parsed as it is.
    }
    if (!ParsePrepared(source.Bytes.data() + prepared.Start, size_t(source.Bytes.size() - prepared.Start), prepared.Start, prepared.Encoding, doc, &why))
        return failed(why);
    return true;
}

} // namespace

bool LoadXmlFile(const QString& path, pugi::xml_document& doc, TXmlSource& source, QString* error)
{
    doc.reset();
    source = TXmlSource();
    TPreparedBytes prepared;
    auto file = std::make_shared<QFile>(path);
    if (!ReadFileBytes(*file, source.Bytes, error, &prepared.Flags))
        return false;
    if (!ParseSource(doc, source, prepared, error))
        return false;
    // The long texts lie in the file where they lie in Bytes as long as these are its bytes as
    // read (no change of encoding or character).
    if (!source.LongTexts.empty() && !prepared.Recoded)
        source.ReadFrom = std::move(file);
    return true;
}

bool TXmlSource::LeaveLongTextsInFile()
{
    if (!ReadFrom)
        return false;
    File = std::move(ReadFrom);
    Bytes = QByteArray();
    return true;
}

bool ReadFileAt(QFile& file, qint64 offset, char* out, qint64 n)
{
    return file.seek(offset) && file.read(out, n) == n;
}

bool TXmlSource::ReadLongText(const TLongText& text, qsizetype at, char* out, qsizetype n) const
{
    if (File)
        return ReadFileAt(*File, text.Offset + at, out, n);
    std::memcpy(out, Bytes.constData() + text.Offset + at, size_t(n));
    return true;
}

namespace {

// Builds the markup of a file read a piece at a time, leaving out the long texts that are plainly
// Base64: each is a one-character placeholder in the markup, its place in the file noted. What
// such a text may hold (no "<", "&", ">", "]", carriage return, NUL or byte above ASCII) makes the
// markup's checks and parse those of the whole file: no reference, construct end, line-end
// change or encoding question lies in it.
class TLongTextScanner {
public:
    // A text this long is left in the file. Reading it later costs a seek, holding it costs its
    // size; a text under this is held while it is read, below the size at which the C library
    // maps memory for it apart (and raises that size once it is given back).
    static constexpr qsizetype LeftInFileBytes = 64 * 1024;

    TLongTextScanner()
    {
        for (unsigned char c = 'A'; c <= 'Z'; ++c)
            FKind[c] = Data;
        for (unsigned char c = 'a'; c <= 'z'; ++c)
            FKind[c] = Data;
        for (unsigned char c = '0'; c <= '9'; ++c)
            FKind[c] = Data;
        FKind['+'] = FKind['/'] = FKind['='] = Data;
        FKind[' '] = FKind['\t'] = FKind['\n'] = Space;
    }

    // The next bytes of the file; false when the file cannot be read this way.
    bool Feed(const char* begin, qsizetype n)
    {
        const char* p = begin;
        const char* const end = begin + n;
        const auto offsetOf = [this, begin](const char* at) { return FBase + (at - begin); };
        while (p < end) {
            if (FSkipping) {
                // Inside a text set aside: only its characters until the "<" that ends it.
                for (; p < end && *p != '<'; ++p)
                    if (FKind[static_cast<unsigned char>(*p)] == Other)
                        return false;
                if (p == end)
                    break;
                LongTexts.back().Length = offsetOf(p) - LongTexts.back().Offset;
                FSkipping = false;
            }
            const char c = *p++;
            Markup.append(c);
            if (c == '<') {
                FLastLt = Markup.size() - 1;
                FTagOpen = true;
                FRunStart = -1;
            } else if (c == '>' && FTagOpen) {
                FTagOpen = false;
                FRunStart = PlainTagEndsAt(Markup.size() - 1) ? Markup.size() : -1;
                FRunHasData = false;
            } else if (FRunStart >= 0) {
                const unsigned char kind = FKind[static_cast<unsigned char>(c)];
                if (kind == Other)
                    FRunStart = -1;
                else if (kind == Data)
                    FRunHasData = true;
                if (FRunStart >= 0 && FRunHasData && Markup.size() - FRunStart >= LeftInFileBytes)
                    SetRunAside(offsetOf(p));
            }
        }
        FBase += n;
        return true;
    }
    // True when the file ended outside a text set aside.
    bool Finish() const { return !FSkipping; }

    QByteArray Markup;
    std::vector<TXmlSource::TLongText> LongTexts; // Placeholder: its index in Markup, for now
    std::vector<qsizetype> Placeholders;

private:
    enum : unsigned char { Other, Data, Space };

    // Whether the ">" at markup index gt closes a plain tag whose text may be set aside, as
    // FindLongTexts judges it.
    bool PlainTagEndsAt(qsizetype gt) const
    {
        if (FLastLt < 0 || gt - FLastLt >= 4096 || gt == FLastLt + 1)
            return false;
        return IsPlainTag(Markup.constData() + FLastLt, Markup.constData() + gt);
    }

    // The run that ends just before the file offset next goes aside.
    void SetRunAside(qsizetype next)
    {
        const qsizetype held = Markup.size() - FRunStart;
        LongTexts.push_back({ nullptr, next - held, 0, true });
        Markup.truncate(FRunStart);
        Placeholders.push_back(Markup.size());
        Markup.append('x');
        Markup.squeeze();
        FRunStart = -1;
        FSkipping = true;
    }

    unsigned char FKind[256] = {};
    qsizetype FBase = 0;      // file offset of the piece being fed
    qsizetype FLastLt = -1;   // markup index of the last "<"
    bool FTagOpen = false;    // a "<" has come and no ">" after it yet
    qsizetype FRunStart = -1; // markup index where a text that may be set aside starts
    bool FRunHasData = false;
    bool FSkipping = false;
};

} // namespace

bool LoadXmlFileLeavingLongTexts(const QString& path, pugi::xml_document& doc, TXmlSource& source, QString* error)
{
    doc.reset();
    source = TXmlSource();
    auto file = std::make_shared<QFile>(path);
    QString why;
    if (!platform::OpenRegularFileForReading(*file, path, &why))
        return Fail(error, why);
    TLongTextScanner scanner;
    {
        constexpr qint64 Piece = 64 * 1024;
        QByteArray piece(Piece, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file->read(piece.data(), Piece);
            if (n < 0)
                return Fail(error, file->errorString());
            if (n == 0)
                break;
            if (!scanner.Feed(piece.constData(), n))
                return LoadXmlFile(path, doc, source, error);
        }
    }
    if (scanner.LongTexts.empty()) {
        // Nothing was left out: the markup is the file.
        source.Bytes = std::move(scanner.Markup);
        TPreparedBytes prepared;
        return ParseSource(doc, source, prepared, error);
    }
    if (!scanner.Finish())
        return LoadXmlFile(path, doc, source, error);
    // The markup stands for the file: checked and parsed as the file would be. Whatever would
    // change its bytes (another encoding) or must be reported (with its place in the file) is
    // left to the reading of the whole file.
    source.Markup = std::move(scanner.Markup);
    TPreparedBytes prepared;
    if (!PrepareXmlBytes(source.Markup, prepared, why) || prepared.Recoded || prepared.Encoding != pugi::encoding_utf8) {
        source.Markup.clear();
        return LoadXmlFile(path, doc, source, error);
    }
    source.LongTexts = std::move(scanner.LongTexts);
    if (!ParseMarkup(doc, source, scanner.Placeholders, prepared.Start, prepared.Encoding))
        return LoadXmlFile(path, doc, source, error);
    source.File = std::move(file);
    return true;
}

namespace {

const unsigned int SaveFormat = pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags;

// Collects pugixml's output in memory (for the tags of one element).
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), qsizetype(size)); }
    QByteArray Text;
};

// True when the bytes can stand in an element's text as they are: printable ASCII without the
// markup characters. Checked a block at a time without a branch per byte, so that the compiler
// can do many bytes at once (vectorized for this function also at -O2: 3 % of a 20 MB save
// instead of 15 %).
__attribute__((optimize("tree-vectorize"))) bool IsPlainText(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    constexpr qsizetype Block = 4096;
    for (qsizetype start = 0; start < n; start += Block) {
        const qsizetype stop = std::min(n, start + Block);
        unsigned char bad = 0;
        for (qsizetype i = start; i < stop; ++i) {
            const unsigned char c = p[i];
            bad |= static_cast<unsigned char>((c < 0x20) | (c >= 0x7F) | (c == '&') | (c == '<') | (c == '>'));
        }
        if (bad)
            return false;
    }
    return true;
}

// A text that follows another text in the tree: they were parted by something the parser drops
// (a processing instruction named xml, in any letter case, is never kept). Written side by side
// they would read back as one text; an empty comment between them keeps them two, as they read.
bool FollowsText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata && node.previous_sibling().type() == pugi::node_pcdata;
}

// Whether an element is written tag by tag, its children one by one: it holds an element, a
// processing instruction (which is written as it stands) or a text that follows another text.
bool HasChildOfItsOwn(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element || child.type() == pugi::node_pi || FollowsText(child))
            return true;
    return false;
}

// The start tag of an element as pugixml writes it (escaped attributes included), from an empty
// copy in shell.
QByteArray StartTag(const pugi::xml_node& element, pugi::xml_document& shell)
{
    shell.reset();
    pugi::xml_node copy = shell.append_child(element.name());
    for (const pugi::xml_attribute& attribute : element.attributes())
        copy.append_copy(attribute);
    StringWriter tags;
    shell.save(tags, "", SaveFormat, pugi::encoding_utf8);
    tags.Text.chop(qsizetype(std::strlen(element.name())) + 3); // its end tag
    return tags.Text;
}

void WriteEndTag(const pugi::xml_node& element, DeviceWriter& writer)
{
    writer.write("</", 2);
    writer.write(element.name(), std::strlen(element.name()));
    writer.write(">", 1);
}

// Writes the document as pugixml would, except that each element with streamed text, and each
// element around an element or a processing instruction, is written tag by tag. The walk keeps
// no stack of its own beyond the tree's parent links, so nesting of any depth is written. A
// processing instruction is written as it stands: the reader keeps a carriage return in it raw.
void PrintDocument(const pugi::xml_document& doc, DeviceWriter& writer, const TStreamedText& streamed)
{
    pugi::xml_document shell;
    pugi::xml_node node = doc.first_child();
    while (node) {
        const QByteArray* text = node.type() == pugi::node_element ? streamed(node) : nullptr;
        if (node.type() == pugi::node_pi) {
            StringWriter pi;
            node.print(pi, "", SaveFormat, pugi::encoding_utf8);
            writer.WriteAsItStands(pi.Text.constData(), pi.Text.size());
        } else if (node.type() != pugi::node_element || (!text && !HasChildOfItsOwn(node))) {
            if (FollowsText(node))
                writer.write("<!---->", 7);
            node.print(writer, "", SaveFormat, pugi::encoding_utf8);
        } else {
            const QByteArray start = StartTag(node, shell);
            writer.write(start.constData(), size_t(start.size()));
            if (!text) {
                node = node.first_child(); // its children next, then its end tag
                continue;
            }
            if (IsPlainText(*text)) {
                writer.write(text->constData(), size_t(text->size()));
            } else {
                pugi::xml_document escaped;
                escaped.append_child(pugi::node_pcdata).set_value(XmlSafeUtf8(*text).constData());
                escaped.save(writer, "", SaveFormat, pugi::encoding_utf8);
            }
            WriteEndTag(node, writer);
        }
        // The next node: a sibling, or the end tags of the elements that are done.
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == doc)
                return;
            WriteEndTag(node, writer);
        }
        node = node.next_sibling();
    }
}

} // namespace

void SaveXmlFile(const pugi::xml_document& doc, const QString& path)
{
    SaveXmlFile(doc, path, [](const pugi::xml_node&) { return static_cast<const QByteArray*>(nullptr); });
}

void SaveXmlFile(const pugi::xml_document& doc, const QString& path, const TStreamedText& StreamedText)
{
    SaveFileAtomically(path, [&](QIODevice& file) {
        DeviceWriter writer(file);
        PrintDocument(doc, writer, StreamedText);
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
        if (IsXmlForbidden(c) || QChar::isSurrogate(c))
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
        if (IsXmlForbidden(c) || QChar::isSurrogate(c))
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
    return XmlElementText(element, TXmlSource());
}

namespace {

// The long text a text or CDATA child stands for, or nullptr.
const TXmlSource::TLongText* LongTextOf(const pugi::xml_node& child, const TXmlSource& source)
{
    return child.type() == pugi::node_pcdata ? source.LongText(child) : nullptr;
}

// The size in bytes of an element's text: its text and CDATA children joined with one space.
qsizetype ElementTextBytes(const pugi::xml_node& element, const TXmlSource& source)
{
    qsizetype size = -1;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            const TXmlSource::TLongText* longText = LongTextOf(child, source);
            size += (longText ? longText->Length : qsizetype(std::strlen(child.value()))) + 1;
        }
    return std::max<qsizetype>(size, 0);
}

// Gives take the bytes of an element's text a piece at a time, in order, and whether a piece is
// the text's first: its text and CDATA children joined with one space, a long text left in the
// file read from there in pieces that end where a character ends.
template <class Take>
void ForEachTextPiece(const pugi::xml_node& element, const TXmlSource& source, Take take)
{
    bool textStart = true;
    const auto give = [&take, &textStart](QByteArrayView bytes) {
        take(bytes, textStart);
        textStart = false;
    };
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            continue;
        if (!textStart)
            give(" ");
        const TXmlSource::TLongText* longText = LongTextOf(child, source);
        if (!longText) {
            give(child.value());
        } else if (!source.File) {
            give(QByteArrayView(source.Bytes.constData() + longText->Offset, longText->Length));
        } else {
            // The part of a character not whole in a piece goes before the next piece.
            constexpr qsizetype Piece = 64 * 1024;
            QByteArray piece(Piece + 4, Qt::Uninitialized);
            qsizetype kept = 0;
            for (qsizetype at = 0; at < longText->Length;) {
                const qsizetype n = std::min(Piece, longText->Length - at);
                if (!source.ReadLongText(*longText, at, piece.data() + kept, n))
                    throw EInOutError(QStringLiteral("The file has changed while it was read"), 0);
                at += n;
                const qsizetype held = kept + n;
                kept = at < longText->Length ? IncompleteUtf8Tail(piece.constData(), held) : 0;
                give(QByteArrayView(piece.constData(), held - kept));
                std::memmove(piece.data(), piece.constData() + held - kept, size_t(kept));
            }
        }
    }
}

// Appends UTF-8 bytes that begin and end with whole characters to text, decoded as
// QString::fromUtf8 decodes the whole text (which drops a byte-order mark's character at its
// start only); the caller has reserved room for a character a byte.
void AppendUtf8(QString& text, QByteArrayView bytes, bool textStart)
{
    const qsizetype at = text.size();
    text.resize(at + bytes.size());
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (!textStart)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    const QChar* end = decoder.appendToBuffer(text.data() + at, bytes);
    text.truncate(end - text.constData());
}

// An element's text, measured first and made once at that size (never more characters than
// bytes): it may be a large attachment. append adds a piece to it.
template <class Text, class Append>
Text CollectElementText(const pugi::xml_node& element, const TXmlSource& source, Append append)
{
    const qsizetype size = ElementTextBytes(element, source);
    Text text;
    if (size == 0)
        return text;
    text.reserve(size);
    ForEachTextPiece(element, source, [&text, &append](QByteArrayView piece, bool textStart) { append(text, piece, textStart); });
    return text;
}

} // namespace

QString XmlElementString(const pugi::xml_node& element, const TXmlSource& source)
{
    return CollectElementText<QString>(element, source, &AppendUtf8);
}

QByteArray XmlElementText(const pugi::xml_node& element, const TXmlSource& source)
{
    return CollectElementText<QByteArray>(element, source, [](QByteArray& text, QByteArrayView piece, bool) { text.append(piece); });
}
