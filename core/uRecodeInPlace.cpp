#include "uRecodeInPlace.h"
#include "platform/uAnsiCodePage.h"
#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Writes the UTF-8 of text to out as QString::toUtf8 makes it (a surrogate that is not half of a
// pair as "?"), each character that XML forbids as U+FFFD when replaceForbidden; returns its size.
// out has room for three bytes a character.
qsizetype WriteUtf8(QStringView text, bool replaceForbidden, char* out)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    char* const begin = out;
    const auto put = [&out](char32_t b) { *out++ = static_cast<char>(b); };
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (replaceForbidden && IsXmlForbidden(char16_t(c)))
            c = QChar::ReplacementCharacter;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[++i]);
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put('?');
        }
    }
    return out - begin;
}

// What each byte of a code page of one character a byte becomes: one to three bytes of UTF-8
// (padded to four, so that each is copied in one move).
struct TByteTable {
    std::array<std::array<char, 4>, 256> Bytes {};
    std::array<unsigned char, 256> Length {};
};

std::shared_ptr<const TByteTable> CodePageTable(const std::function<QChar(unsigned char)>& character)
{
    auto table = std::make_shared<TByteTable>();
    for (int b = 0; b < 256; ++b) {
        const QChar c = character(static_cast<unsigned char>(b));
        table->Length[size_t(b)] = static_cast<unsigned char>(WriteUtf8(QStringView(&c, 1), true, table->Bytes[size_t(b)].data()));
    }
    return table;
}

TConversion ByteConversion(std::shared_ptr<const TByteTable> table)
{
    return [table] {
        return TConvertPiece([table](QByteArrayView piece, bool, bool, QByteArray& utf8) {
            const qsizetype at = utf8.size();
            utf8.resize(at + 3 * piece.size() + 1); // the last character's padding included
            char* out = utf8.data() + at;
            for (const char b : piece) {
                const auto c = static_cast<unsigned char>(b);
                std::memcpy(out, table->Bytes[c].data(), 4);
                out += table->Length[c];
            }
            utf8.truncate(out - utf8.constData());
            return piece.size();
        });
    };
}

} // namespace

TConversion Utf8Conversion(bool dropInitialBom)
{
    // What a byte becomes where no character of several bytes begins: itself, or U+FFFD for a
    // control character that XML forbids and for a byte that can begin no character. Length 0:
    // the byte may begin a character of several bytes, to be looked at with those that follow.
    static const std::shared_ptr<const TByteTable> table = [] {
        auto t = std::make_shared<TByteTable>();
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const bool replaced = b < 0x80 ? IsXmlForbidden(char16_t(b)) : b < 0xC2 || b > 0xF4;
            t->Length[size_t(b)] = b >= 0xC2 && b <= 0xF4 ? 0 : replaced ? 3 : 1;
            std::memcpy(t->Bytes[size_t(b)].data(), replaced ? Replacement : &byte, replaced ? 3 : 1);
        }
        return std::shared_ptr<const TByteTable>(t);
    }();
    return [dropInitialBom] {
        return TConvertPiece([dropInitialBom](QByteArrayView piece, bool first, bool last, QByteArray& utf8) {
            // A character cut by the piece's end goes with the next piece. Every byte before it
            // reads as in the whole bytes: a byte whose character would reach past the cut meets
            // a byte that cannot continue it before the cut.
            const qsizetype taken = last ? piece.size() : piece.size() - IncompleteUtf8Tail(piece.data(), piece.size());
            const char* const s = piece.data();
            qsizetype i = first && dropInitialBom && taken >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
            const qsizetype at = utf8.size();
            utf8.resize(at + 3 * (taken - i) + 1); // the last byte's padding included
            char* out = utf8.data() + at;
            while (i < taken) {
                const auto c = static_cast<unsigned char>(s[i]);
                if (const int length = table->Length[c]) {
                    std::memcpy(out, table->Bytes[c].data(), 4);
                    out += length;
                    ++i;
                    continue;
                }
                // A byte that begins no well-formed character is one U+FFFD; U+FFFE and U+FFFF
                // are U+FFFD too.
                const int length = Utf8SequenceLength(s + i, taken - i);
                const bool nonCharacter = length == 3 && c == 0xEF && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF');
                if (length == 0 || nonCharacter) {
                    std::memcpy(out, Replacement, 3);
                    out += 3;
                    i += std::max(length, 1);
                } else {
                    std::memcpy(out, s + i, size_t(length));
                    out += length;
                    i += length;
                }
            }
            utf8.truncate(out - utf8.constData());
            return taken;
        });
    };
}

TConversion Windows1252Conversion()
{
    static const std::shared_ptr<const TByteTable> table =
        CodePageTable([](unsigned char b) { return Windows1252ToUnicode(QByteArrayView(reinterpret_cast<const char*>(&b), 1)).at(0); });
    return ByteConversion(table);
}

TConversion Latin1Conversion()
{
    static const std::shared_ptr<const TByteTable> table = CodePageTable([](unsigned char b) { return QChar(b); });
    return ByteConversion(table);
}

TConversion ForbiddenControlsReplaced()
{
    static const std::shared_ptr<const TByteTable> table = [] {
        auto t = std::make_shared<TByteTable>();
        for (int b = 0; b < 256; ++b) {
            // A byte above ASCII stays, as the part of a character it is.
            const char byte = static_cast<char>(b);
            const bool forbidden = b < 0x80 && IsXmlForbidden(char16_t(b));
            t->Length[size_t(b)] = forbidden ? 3 : 1;
            std::memcpy(t->Bytes[size_t(b)].data(), forbidden ? Replacement : &byte, t->Length[size_t(b)]);
        }
        return std::shared_ptr<const TByteTable>(t);
    }();
    return ByteConversion(table);
}

TConversion CodecConversion(std::function<QStringDecoder()> make)
{
    return [make] {
        struct TState {
            QStringDecoder Decoder; // keeps what a piece's end cuts (a half character, a shift state)
            QString Text;
            QChar Held; // the first half of a surrogate pair whose second half is in the next piece
            bool Holding = false;
        };
        auto state = std::make_shared<TState>(TState { make(), {}, {}, false });
        return TConvertPiece([state](QByteArrayView piece, bool, bool last, QByteArray& utf8) {
            QString& text = state->Text;
            text.resize(0);
            if (state->Holding)
                text.append(state->Held);
            state->Holding = false;
            text.append(QString(state->Decoder.decode(piece)));
            // A pair is written whole or not at all: its first half alone would become "?".
            if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
                state->Held = text.back();
                state->Holding = true;
                text.chop(1);
            }
            const qsizetype at = utf8.size();
            utf8.resize(at + 3 * text.size());
            utf8.truncate(at + WriteUtf8(text, false, utf8.data() + at));
            return piece.size();
        });
    };
}

namespace {

// The fewest bytes the last piece holds when there are that many: a piece never ends this close
// to the end. A stateful decoder (ICU's, behind GB18030 and ISO-2022) that a piece's end cuts
// inside a sequence, which the next bytes then break, holds the bytes after the break until a
// later call; at the end of the bytes no call comes, and QStringDecoder (Qt 6.4) has none that
// flushes. With the sequence and the bytes after it in one call, it gives them back as a
// conversion of the whole bytes does. Sequences of those codecs take at most four bytes.
constexpr qsizetype LastPieceMinBytes = 16;

// Converts the n bytes a piece at a time and gives emit each piece's UTF-8, with the number of
// bytes taken so far; all of a piece is converted before its UTF-8 is given.
template <class Emit>
void EachPiece(const char* bytes, qsizetype n, const TConvertPiece& convert, qsizetype pieceBytes, Emit emit)
{
    QByteArray utf8;
    qsizetype at = 0;
    for (bool first = true; at < n; first = false) {
        qsizetype size = std::min(pieceBytes, n - at);
        if (n - at - size < LastPieceMinBytes)
            size = n - at;
        utf8.resize(0);
        at += convert(QByteArrayView(bytes + at, size), first, at + size == n, utf8);
        emit(at, utf8);
    }
}

} // namespace

void RecodeInPlace(QByteArray& bytes, qsizetype start, const TConversion& conversion, qsizetype pieceBytes)
{
    pieceBytes = std::max<qsizetype>(pieceBytes, 4); // a piece always has a whole character in it
    const qsizetype n = bytes.size() - start;
    if (n <= 0)
        return;
    // Measured: the size of each piece's result, and how far the result of the bytes read ever
    // gets ahead of them (the bytes not yet read must lie that far on).
    std::vector<qsizetype> sizes;
    qsizetype size = 0;
    qsizetype ahead = 0;
    EachPiece(bytes.constData() + start, n, conversion(), pieceBytes, [&](qsizetype taken, const QByteArray& utf8) {
        sizes.push_back(utf8.size());
        size += utf8.size();
        ahead = std::max(ahead, size - taken);
    });
    // The room grows at its end (a large block is remapped, not copied).
    bytes.reserve(start + n + ahead);
    bytes.resize(start + n + ahead);
    char* const base = bytes.data() + start;
    std::memmove(base + ahead, base, size_t(n));
    qsizetype written = 0;
    size_t piece = 0;
    EachPiece(base + ahead, n, conversion(), pieceBytes, [&](qsizetype taken, const QByteArray& utf8) {
        // The same conversion gives the same pieces as when measured; were it not so, a write
        // past the bytes read would destroy bytes still to be read.
        if (piece >= sizes.size() || utf8.size() != sizes[piece++] || written + utf8.size() > ahead + taken) {
            std::fprintf(stderr, "RecodeInPlace: a piece converted differently the second time\n");
            std::abort();
        }
        std::memcpy(base + written, utf8.constData(), size_t(utf8.size()));
        written += utf8.size();
    });
    bytes.resize(start + written);
    if (written < n + ahead)
        bytes.squeeze(); // the room the bytes took beyond the result goes back
}
