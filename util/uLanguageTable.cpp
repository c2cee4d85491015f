#include "uLanguageTable.h"
#include "platform/uAnsiCodePage.h"
#include "platform/uSysUtils.h"
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <cstring>
#include <limits>

namespace {

bool StartsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

QString DecodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes).sliced(2));
}

bool IsSeparatorAt(const QChar* chars, qsizetype i, qsizetype end)
{
    return i + 2 < end && chars[i] == u'~' && chars[i + 1] == u'|' && chars[i + 2] == u'~';
}

// The text case-folded onto the end of out. Plain ASCII, what nearly every source text is, is
// folded here (A to Z become a to z, as Unicode folds them); any other text by Qt's folding.
template <class Buffer>
void AppendFolded(QStringView text, Buffer& out)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    auto* dst = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            const QString folded = text.toString().toCaseFolded();
            out.resize(at + folded.size());
            std::memcpy(out.data() + at, folded.constData(), size_t(folded.size()) * sizeof(char16_t));
            return;
        }
        dst[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
}

// A fast hash of the UTF-16 units, eight bytes at a time, with a per-table seed.
quint64 HashOf(QStringView text, quint64 seed)
{
    constexpr quint64 K = 0x9E3779B97F4A7C15ULL;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = size_t(text.size()) * sizeof(char16_t);
    quint64 h = seed ^ (n * K);
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    quint64 tail = 0;
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * K;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 32);
}

} // namespace

QString DecodeLanguageFile(const QByteArray& bytes)
{
    if (StartsWith(bytes, { 0xEF, 0xBB, 0xBF }))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    if (StartsWith(bytes, { 0xFF, 0xFE }))
        return DecodeUtf16(bytes, QStringConverter::Utf16LE);
    if (StartsWith(bytes, { 0xFE, 0xFF }))
        return DecodeUtf16(bytes, QStringConverter::Utf16BE);
    return Utf8OrWindows1252ToUnicode(bytes);
}

void TzLanguageTable::Clear()
{
    FText.clear();
    FKeys.clear();
    FEntries.clear();
    FTranslations.clear();
    FSlots.clear();
}

void TzLanguageTable::Load(const QString& text)
{
    Clear();
    FText = text;
    FSeed = QRandomGenerator::global()->generate64();
    const QChar* chars = FText.constData();
    const qsizetype n = FText.size();
    // An estimate of the line count from the first few kilobytes spares the lists their growing
    // steps on a large file.
    const qsizetype sample = qMin<qsizetype>(n, 8192);
    const qsizetype expected = sample > 0 ? (QStringView(FText).first(sample).count(u'\n') + 1) * (n / sample) + 1 : 0;
    FEntries.reserve(size_t(expected));
    FKeys.reserve(n);

    // Each line's hash is taken while its folded key is fresh in the cache.
    std::vector<quint64> hashes;
    hashes.reserve(size_t(expected));
    // One pass over the lines. The line breaks and the separators' first characters are found by
    // Qt's vectorised search; a LF found beyond a line that ends at a CR is kept for later lines.
    const QStringView all(FText);
    qsizetype start = 0;
    qsizetype lf = -1;
    while (start < n) {
        if (lf < start) {
            lf = all.indexOf(u'\n', start);
            if (lf < 0)
                lf = n;
        }
        qsizetype end = all.first(lf).indexOf(u'\r', start);
        if (end < 0)
            end = lf;
        qsizetype first = -1, second = -1;
        for (qsizetype at = start; (at = all.first(end).indexOf(u'~', at)) >= 0;) {
            if (!IsSeparatorAt(chars, at, end)) {
                ++at;
                continue;
            }
            if (first >= 0) {
                second = at;
                break;
            }
            first = at;
            at += 3; // separators do not overlap
        }
        hashes.push_back(AddLine(start, end, first, second));
        start = end;
        if (start < n) // past the line break: CR LF, or one CR or LF
            start += chars[start] == u'\r' && start + 1 < n && chars[start + 1] == u'\n' ? 2 : 1;
    }

    if (quint64(FText.size()) > std::numeric_limits<quint32>::max() || quint64(FKeys.size()) > std::numeric_limits<quint32>::max()) {
        Clear();
        throw Exception(QStringLiteral("The language file is too large: %1 characters").arg(n));
    }
    FTranslations.resize(FEntries.size());

    // The index: a power of two at least twice the entries, so probes stay short.
    size_t size = 16;
    while (size < FEntries.size() * 2)
        size *= 2;
    FSlots.assign(size, TSlot { 0, 0, 0, 0 });
    // Each entry goes to its slot while the slot of an entry a few places on is already being
    // fetched from memory.
    constexpr size_t Ahead = 8;
    for (size_t e = 0; e < FEntries.size(); ++e) {
        if (e + Ahead < FEntries.size())
            __builtin_prefetch(&FSlots[size_t(hashes[e + Ahead]) & (size - 1)], 1);
        Index(quint32(e), hashes[e]);
    }
}

quint64 TzLanguageTable::AddLine(qsizetype start, qsizetype end, qsizetype first, qsizetype second)
{
    // The source text: up to the first separator, spaces trimmed.
    qsizetype from = start;
    qsizetype to = first < 0 ? end : first;
    while (from < to && FText[from] == u' ')
        ++from;
    while (to > from && FText[to - 1] == u' ')
        --to;
    // The translation: from the first separator to the second one or the line's end.
    const qsizetype translationStart = first < 0 ? end : first + 3;
    const qsizetype translationEnd = second < 0 ? end : second;

    TEntry entry { from, to - from, translationStart, translationEnd - translationStart, -1 };
    if (to > from) {
        // The key's length goes before it in two UTF-16 units.
        entry.keyPos = FKeys.size();
        FKeys.append(QChar(0)).append(QChar(0));
        AppendFolded(QStringView(FText).sliced(from, to - from), FKeys);
        const quint32 size = quint32(FKeys.size() - entry.keyPos - 2);
        FKeys[entry.keyPos] = QChar(char16_t(size & 0xFFFF));
        FKeys[entry.keyPos + 1] = QChar(char16_t(size >> 16));
    }
    FEntries.push_back(entry);
    return entry.keyPos < 0 ? 0 : HashOf(KeyAt(entry.keyPos), FSeed);
}

QStringView TzLanguageTable::KeyAt(qsizetype pos) const
{
    const QChar* at = FKeys.constData() + pos;
    const qsizetype size = qsizetype(at[0].unicode()) | (qsizetype(at[1].unicode()) << 16);
    return QStringView(at + 2, size);
}

size_t TzLanguageTable::Probe(QStringView folded, quint64 hash) const
{
    const size_t mask = FSlots.size() - 1;
    const quint32 tag = quint32(hash >> 32);
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const TSlot& slot = FSlots[i];
        if (slot.entry == 0)
            return i;
        if (slot.tag != tag)
            continue;
        // Most keys with this tag are the key: what a hit reads next is fetched from memory
        // while the key is compared, not after it.
        const quint32 entry = slot.entry - 1;
        __builtin_prefetch(FText.constData() + slot.translationStart);
        __builtin_prefetch(&FTranslations[entry]);
        __builtin_prefetch(&FEntries[entry]);
        if (KeyAt(slot.keyPos) == folded)
            return i;
    }
}

void TzLanguageTable::Index(quint32 entry, quint64 hash)
{
    const qsizetype pos = FEntries[entry].keyPos;
    if (pos < 0)
        return; // an empty source text never matches
    const QStringView key = KeyAt(pos);
    TSlot& slot = FSlots[Probe(key, hash)];
    if (slot.entry == 0) // else an earlier line has this text: the first one decides
        slot = TSlot { quint32(pos), quint32(hash >> 32), entry + 1, quint32(FEntries[entry].translationStart) };
}

const QString* TzLanguageTable::Find(QStringView key) const
{
    if (key.isEmpty() || FSlots.empty())
        return nullptr;
    QVarLengthArray<char16_t, 256> folded;
    AppendFolded(key, folded);
    const QStringView view(folded.data(), folded.size());
    const TSlot& slot = FSlots[Probe(view, HashOf(view, FSeed))];
    if (slot.entry == 0)
        return nullptr;
    QString& translation = FTranslations[slot.entry - 1];
    if (translation.isNull()) {
        const TEntry& e = FEntries[slot.entry - 1];
        if (e.translationSize > 0)
            translation = FText.mid(e.translationStart, e.translationSize);
    }
    return &translation; // null for an empty translation, which equals ""
}

QStringList TzLanguageTable::TextsAt(qsizetype TEntry::*start, qsizetype TEntry::*size) const
{
    QStringList texts;
    texts.reserve(qsizetype(FEntries.size()));
    for (const TEntry& e : FEntries)
        texts.append(FText.mid(e.*start, e.*size));
    return texts;
}

QStringList TzLanguageTable::SourceTexts() const { return TextsAt(&TEntry::sourceStart, &TEntry::sourceSize); }
QStringList TzLanguageTable::TranslatedTexts() const { return TextsAt(&TEntry::translationStart, &TEntry::translationSize); }
