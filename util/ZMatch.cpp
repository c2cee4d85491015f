#include "ZMatch.h"
#include "platform/uSysUtils.h"
#include "util/Zstrrtns.h"
#include <cstring>

namespace {

const QChar AnyRun = QLatin1Char('*');

// Four characters of text at s against four of the part at k, masked: 0 when they fit.
inline quint64 WordDiffers(const char16_t* s, const TzFoldedText& part, qsizetype k)
{
    quint64 text, want, mask;
    std::memcpy(&text, s + k, sizeof text);
    std::memcpy(&want, part.Chars.data() + k, sizeof want);
    std::memcpy(&mask, part.Masks.data() + k, sizeof mask);
    return (text & mask) ^ want;
}

// The text at s holds the prepared part: every character, ANDed with its mask, equals the
// part's character. Four characters go in one 64-bit compare (a part not a multiple of four
// long ends with four that overlap the ones before), and the differences are gathered without
// an early exit: the loops run a count fixed by the part, so the one branch on the answer is
// the only one the name's characters decide. The caller has checked the length.
inline bool FitsAt(const char16_t* s, const TzFoldedText& part)
{
    const qsizetype n = part.size();
    if (n < 4) {
        unsigned differ = 0;
        for (qsizetype k = 0; k < n; ++k)
            differ |= (s[k] & part.Masks[k]) ^ part.Chars[k];
        return differ == 0;
    }
    quint64 differ = 0;
    for (qsizetype k = 0; k + 4 <= n; k += 4)
        differ |= WordDiffers(s, part, k);
    if (n % 4 != 0)
        differ |= WordDiffers(s, part, n - 4);
    return differ == 0;
}

// None of the length characters at s is a dot.
inline bool HasNoDot(const char16_t* s, qsizetype length)
{
    bool dot = false;
    for (qsizetype k = 0; k < length; ++k)
        dot |= s[k] == u'.';
    return !dot;
}

// The leftmost occurrence of the piece between middle and end; middle moves to the text after it.
inline bool FindIncludePiece(const char16_t*& middle, const char16_t* end, const TzFoldedText& piece)
{
    const qsizetype n = piece.size();
    const qsizetype lastStart = (end - middle) - n;
    if (n >= 4) {
        // Most places fail on the piece's first four characters: one compare, the piece's
        // word kept in registers.
        quint64 want, mask;
        std::memcpy(&want, piece.Chars.data(), sizeof want);
        std::memcpy(&mask, piece.Masks.data(), sizeof mask);
        for (qsizetype pos = 0; pos <= lastStart; ++pos) {
            quint64 text;
            std::memcpy(&text, middle + pos, sizeof text);
            if ((text & mask) == want && FitsAt(middle + pos, piece)) {
                middle += pos + n;
                return true;
            }
        }
        return false;
    }
    for (qsizetype pos = 0; pos <= lastStart; ++pos) {
        if (FitsAt(middle + pos, piece)) {
            middle += pos + n;
            return true;
        }
    }
    return false;
}

// The place of the text's last dot, -1 when it has none.
// A plain backward scan: names are short, and Qt's lastIndexOf costs more than the match itself.
inline qsizetype LastDot(const char16_t* text, qsizetype length)
{
    for (qsizetype dot = length - 1; dot >= 0; --dot)
        if (text[dot] == u'.')
            return dot;
    return -1;
}

// A name or mask split at its last dot: the part before it and the part after it (without the
// dot); no dot gives the whole text and an empty extension.
std::pair<QStringView, QStringView> SplitAtLastDot(QStringView name)
{
    const qsizetype dot = LastDot(name.utf16(), name.size());
    if (dot < 0)
        return { name, QStringView() };
    return { name.first(dot), name.sliced(dot + 1) };
}

} // namespace

TzFoldedText::TzFoldedText(QStringView text, bool questionIsWild)
{
    const QString upper = UpperCaseAscii(text.toString());
    Chars.reserve(upper.size());
    Masks.reserve(upper.size());
    for (const QChar c : upper) {
        if (questionIsWild && c == QLatin1Char('?')) {
            Chars.push_back(0);
            Masks.push_back(0);
        } else {
            Chars.push_back(c.unicode());
            // Upper-cased, a letter is "A" to "Z": its lower-case twin differs only in bit 0x20.
            const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
            Masks.push_back(letter ? 0xFFDF : 0xFFFF);
        }
    }
}

TzWildMatch::TzWildMatch(const QString& xPattern)
{
    SetPattern(xPattern);
}

TzWildMatch::~TzWildMatch() = default;

void TzWildMatch::SetPattern(const QString& xPattern)
{
    FPattern = xPattern;
    FBeginBy.clear();
    FEndBy.clear();
    FIncludeList.clear();
    FAnyTail = false;

    const qsizetype firstStar = xPattern.indexOf(AnyRun);
    FBeginBy = firstStar < 0 ? xPattern : xPattern.first(firstStar);
    FAnyTail = xPattern.endsWith(AnyRun);
    if (firstStar >= 0) {
        const qsizetype lastStar = xPattern.lastIndexOf(AnyRun);
        FEndBy = xPattern.sliced(lastStar + 1);
        // The middle runs from the first "*" to the last one; runs of "*" give no empty pieces.
        const QString middle = xPattern.sliced(firstStar, lastStar - firstStar + 1);
        FIncludeList = middle.split(AnyRun, Qt::SkipEmptyParts);
    }

    FBeginByFolded = TzFoldedText(FBeginBy, true);
    FEndByFolded = TzFoldedText(FEndBy, true);
    FIncludeListFolded.clear();
    for (const QString& piece : FIncludeList)
        FIncludeListFolded.emplace_back(piece, true);
    FMatchesAll = FBeginBy.isEmpty() && FEndBy.isEmpty() && FIncludeList.isEmpty();
}

bool TzWildMatch::WildMatch(QStringView xString) const
{
    // Also the case of an empty pattern and an empty string.
    if (FMatchesAll)
        return true;
    const char16_t* text = xString.utf16();
    const qsizetype length = xString.size();
    if (length < FBeginByFolded.size() + FEndByFolded.size())
        return false;
    return FitsAt(text, FBeginByFolded) && MatchesAfterBeginBy(text, length);
}

bool TzWildMatch::MatchesAfterBeginBy(const char16_t* text, qsizetype length) const
{
    const qsizetype beginLength = FBeginByFolded.size();
    const qsizetype endLength = FEndByFolded.size();
    if (endLength == 0) {
        // A pattern without "*" must cover the whole string.
        if (length > beginLength && !FAnyTail)
            return false;
    } else if (!FitsAt(text + length - endLength, FEndByFolded)) {
        return false;
    }

    // Each piece is searched between the two fixed parts, after the previous piece.
    const char16_t* middle = text + beginLength;
    const char16_t* middleEnd = text + length - endLength;
    for (const TzFoldedText& piece : FIncludeListFolded)
        if (!FindIncludePiece(middle, middleEnd, piece))
            return false;
    return true;
}

qsizetype TzWildMatch::MinLength() const
{
    return FMatchesAll ? 0 : FBeginByFolded.size() + FEndByFolded.size();
}

TzFileMatch::TzFileMatch(const QString& xFileMask)
{
    SetMask(xFileMask);
}

TzFileMatch::~TzFileMatch() = default;

void TzFileMatch::SetMask(const QString& xFileMask)
{
    const qsizetype lastSlash = xFileMask.lastIndexOf(QLatin1Char('/'));
    FFilePath = xFileMask.first(lastSlash + 1);
    // The folder part compares literally: a "?" there is no wildcard.
    FFilePathFolded = TzFoldedText(FFilePath, false);
    FFileMask = xFileMask.sliced(lastSlash + 1);
    // A mask that ends with its dot, or has none, sets no condition on the extension.
    const auto [base, extension] = SplitAtLastDot(FFileMask);
    FBaseMatch.SetPattern(base.toString());
    FExtMatch.SetPattern(extension.toString());
    const bool fixedExtension = !extension.isEmpty() && !extension.contains(AnyRun);
    FExtLength = fixedExtension ? extension.size() : -1;
    // Such an extension is tested with its dot, which makes "*.xml" one four-character compare.
    FDotAndExtFolded = TzFoldedText(fixedExtension ? QLatin1Char('.') + extension.toString() : QString(), true);
}

bool TzFileMatch::FileMatch(QStringView xFilePath, QStringView xFileName) const
{
    // A prefix test: files in sub-folders of the mask's folder pass too.
    if (xFilePath.size() < FFilePathFolded.size() || !FitsAt(xFilePath.utf16(), FFilePathFolded))
        return false;

    const char16_t* name = xFileName.utf16();
    const qsizetype length = xFileName.size();
    // The base name is the start of the file name, so the base pattern's fixed start must fit the
    // name's first characters; a base too short for the pattern fails anyway.
    const TzFoldedText& baseStart = FBaseMatch.FBeginByFolded;
    const qsizetype baseMinLength = FBaseMatch.MinLength();

    if (FExtLength > 0) {
        // An extension pattern without "*" fits only extensions of its own length: the name's
        // last dot must stand just before its last FExtLength characters, and the pattern is
        // then its fixed start alone. The start of the name, the dot and the extension are
        // tested together, so one branch decides most names.
        const qsizetype dot = length - FExtLength - 1;
        if (dot < baseMinLength)
            return false;
        const bool fits = FitsAt(name, baseStart) & FitsAt(name + dot, FDotAndExtFolded)
            & HasNoDot(name + dot + 1, FExtLength);
        return fits && (FBaseMatch.FMatchesAll || FBaseMatch.MatchesAfterBeginBy(name, dot));
    }

    // Any other extension pattern: the fixed start is tested first, before the last dot is sought.
    if (length < baseStart.size() || !FitsAt(name, baseStart))
        return false;
    const auto [base, extension] = SplitAtLastDot(xFileName);
    // Both are pure tests; the extension's, short and the more selective, goes first.
    return FExtMatch.WildMatch(extension) && FBaseMatch.WildMatch(base);
}

TzFileMatchList::TzFileMatchList() = default;

TzFileMatchList::~TzFileMatchList()
{
    Clear();
}

void TzFileMatchList::Clear()
{
    FFileMatchList.clear();
}

void TzFileMatchList::Add(const QString& xPattern)
{
    FFileMatchList.emplace_back(xPattern, std::make_unique<TzFileMatch>(xPattern));
}

void TzFileMatchList::AssignMaskPatterns(const QString& xMasks)
{
    Clear();
    const QString separator = QStringLiteral("|");
    const quint32 count = DelimFieldCount(xMasks, separator);
    for (quint32 i = 1; i <= count; ++i) {
        // Trimmed of codes 0 to 32, not QString::trimmed (which keeps other controls and takes
        // Unicode spaces).
        const QString mask = Trim(DelimField(xMasks, separator, i));
        if (!mask.isEmpty())
            Add(mask);
    }
}

bool TzFileMatchList::IsMatchMaskList(QStringView xFilePath, QStringView xFileName) const
{
    for (const auto& entry : FFileMatchList)
        if (entry.second->FileMatch(xFilePath, xFileName))
            return true;
    return false;
}
