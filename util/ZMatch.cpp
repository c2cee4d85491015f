#include "ZMatch.h"
#include "platform/uSysUtils.h"
#include "util/Zstrrtns.h"

namespace {

const QChar AnyRun = QLatin1Char('*');
constexpr char16_t AnyOne = u'?';

// One character upper-cased as UpperCaseAscii does, for the matching loops.
inline char16_t UpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// s at pos holds the piece: every piece character but "?" equals the character under it after
// upper-casing. The piece is upper-cased already; the caller has checked the length.
inline bool PieceAt(QStringView s, qsizetype pos, const QString& upperPiece)
{
    const char16_t* text = s.utf16() + pos;
    const char16_t* piece = QStringView(upperPiece).utf16();
    for (qsizetype k = 0, n = upperPiece.size(); k < n; ++k)
        if (piece[k] != AnyOne && piece[k] != UpperAscii(text[k]))
            return false;
    return true;
}

// s begins with the upper-cased text, compared literally ("?" is a wildcard in patterns only).
bool StartsWithUpper(QStringView s, const QString& upperText)
{
    if (s.size() < upperText.size())
        return false;
    const char16_t* text = s.utf16();
    const char16_t* upper = QStringView(upperText).utf16();
    for (qsizetype k = 0, n = upperText.size(); k < n; ++k)
        if (upper[k] != UpperAscii(text[k]))
            return false;
    return true;
}

// The leftmost occurrence of the piece in middle; middle becomes the text after it.
bool FindIncludePiece(QStringView& middle, const QString& upperPiece)
{
    const qsizetype lastStart = middle.size() - upperPiece.size();
    const char16_t* text = middle.utf16();
    const char16_t first = upperPiece.isEmpty() ? AnyOne : upperPiece.front().unicode();
    for (qsizetype pos = 0; pos <= lastStart; ++pos) {
        // Most places fail on the first character: test it before the whole piece.
        if (first != AnyOne && UpperAscii(text[pos]) != first)
            continue;
        if (PieceAt(middle, pos, upperPiece)) {
            middle = middle.sliced(pos + upperPiece.size());
            return true;
        }
    }
    return false;
}

// A name or mask split at its last dot: the part before it and the part after it (without the
// dot); no dot gives the whole text and an empty extension.
// A plain backward scan: names are short, and Qt's lastIndexOf costs more than the match itself.
std::pair<QStringView, QStringView> SplitAtLastDot(QStringView name)
{
    const char16_t* text = name.utf16();
    for (qsizetype dot = name.size() - 1; dot >= 0; --dot)
        if (text[dot] == u'.')
            return { name.first(dot), name.sliced(dot + 1) };
    return { name, QStringView() };
}

} // namespace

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

    FBeginByUpper = UpperCaseAscii(FBeginBy);
    FEndByUpper = UpperCaseAscii(FEndBy);
    FIncludeListUpper.clear();
    for (const QString& piece : FIncludeList)
        FIncludeListUpper.append(UpperCaseAscii(piece));
}

bool TzWildMatch::WildMatch(QStringView xString) const
{
    if (FPattern.isEmpty() && xString.isEmpty())
        return true;
    if (FBeginBy.isEmpty() && FEndBy.isEmpty() && FIncludeList.isEmpty())
        return true;
    const qsizetype beginLength = FBeginBy.size();
    const qsizetype endLength = FEndBy.size();
    if (xString.size() < beginLength + endLength)
        return false;
    if (!PieceAt(xString, 0, FBeginByUpper))
        return false;

    const QStringView rest = xString.sliced(beginLength);
    if (endLength == 0) {
        // A pattern without "*" must cover the whole string.
        if (!rest.isEmpty() && !FAnyTail)
            return false;
    } else if (!PieceAt(rest, rest.size() - endLength, FEndByUpper)) {
        return false;
    }

    // Each piece is searched between the two fixed parts, after the previous piece.
    QStringView middle = rest.first(rest.size() - endLength);
    for (const QString& piece : FIncludeListUpper)
        if (!FindIncludePiece(middle, piece))
            return false;
    return true;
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
    FFilePathUpper = UpperCaseAscii(FFilePath);
    FFileMask = xFileMask.sliced(lastSlash + 1);
    // A mask that ends with its dot, or has none, sets no condition on the extension.
    const auto [base, extension] = SplitAtLastDot(FFileMask);
    FBaseMatch.SetPattern(base.toString());
    FExtMatch.SetPattern(extension.toString());
    const bool fixedExtension = !extension.isEmpty() && !extension.contains(AnyRun);
    FExtLength = fixedExtension ? extension.size() : -1;
}

bool TzFileMatch::FileMatch(QStringView xFilePath, QStringView xFileName) const
{
    if (!FFilePathUpper.isEmpty()) {
        // A prefix test: files in sub-folders of the mask's folder pass too.
        if (!StartsWithUpper(xFilePath, FFilePathUpper))
            return false;
    }
    if (FExtLength > 0) {
        // An extension pattern without "*" fits only extensions of its own length: the name's
        // last dot must stand just before its last FExtLength characters. Most names fail this
        // test at once, without the search for their last dot.
        const qsizetype dot = xFileName.size() - FExtLength - 1;
        if (dot < 0 || xFileName.at(dot) != QLatin1Char('.'))
            return false;
        const QStringView extension = xFileName.sliced(dot + 1);
        // A plain loop: the extension is a few characters, too short for Qt's vectorised search.
        for (const QChar c : extension)
            if (c == QLatin1Char('.'))
                return false;
        return FExtMatch.WildMatch(extension) && FBaseMatch.WildMatch(xFileName.first(dot));
    }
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
