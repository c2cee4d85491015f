#include "uHtmlCrowdedTags.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The parser's limit on a name: longer names go on as a next name.
constexpr qsizetype NameChunk = 100;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == ':' || c == '.'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

// Reads start tags as the parser does. Tags can lie inside other tags' values, so the same bytes
// may be read from many starts; a first pass reads plainly and gives up after a few times the
// input's size, the second looks at each byte a bounded number of times: it reads each attribute
// only once, keeping how many names follow from each attribute on, and keeps for every byte where
// the parser goes on after skipping from it (a piece it cannot read, an unquoted value, blanks).
class TTagScanner {
public:
    TTagScanner(const QByteArray& html, int maxAttributes, bool remember)
        : FText(html.constData())
        , FSize(html.size())
        , FMax(maxAttributes)
        , FRemember(remember)
        , FWorkLeft(remember ? -1 : 4 * html.size() + 65536)
    {
        if (FRemember) {
            FJump.resize(FSize + 1);
            FJump[FSize] = FSize;
            for (qsizetype i = FSize - 1; i >= 0; --i) {
                if (IsBlank(FText[i]))
                    FJump[i] = i + 1 < FSize && IsBlank(FText[i + 1]) ? FJump[i + 1] : i + 1;
                else
                    FJump[i] = AtTagEnd(i) ? i : FJump[i + 1];
            }
            FCount.assign(FSize + 1, -1);
        }
    }

    // The names read in the tag whose "<" is at lt, counted up to the limit and one more; -1 when
    // the plain pass ran out of work.
    int CountAttributes(qsizetype lt)
    {
        qsizetype pos = NameEnd(lt + 1);
        pos = SkipBlanks(pos);
        if (!FRemember)
            return CountPlainly(pos);
        // The chain of attribute starts up to the tag's end or one already counted.
        FChain.clear();
        while (!AtTagEnd(pos) && FCount[pos] < 0) {
            FChain.push_back(pos);
            const qsizetype next = NextAttribute(pos);
            if (next == pos)
                break;
            pos = next;
        }
        int count = AtTagEnd(pos) || FCount[pos] < 0 ? 0 : FCount[pos];
        for (auto it = FChain.rbegin(); it != FChain.rend(); ++it) {
            if (IsNameStart(FText[*it]) && count <= FMax)
                ++count;
            FCount[*it] = count;
        }
        return count;
    }

private:
    int CountPlainly(qsizetype pos)
    {
        int count = 0;
        while (!AtTagEnd(pos) && count <= FMax) {
            if (IsNameStart(FText[pos]))
                ++count;
            const qsizetype next = NextAttribute(pos);
            if (next == pos || FWorkLeft < 0)
                break;
            pos = next;
        }
        return FWorkLeft < 0 ? -1 : count;
    }

    bool AtTagEnd(qsizetype pos) const
    {
        return pos >= FSize || FText[pos] == '>' || (FText[pos] == '/' && pos + 1 < FSize && FText[pos + 1] == '>');
    }
    // The first position from pos on, before last, where holds(position) is false.
    template <typename Holds>
    qsizetype SkipWhile(qsizetype pos, qsizetype last, Holds&& holds)
    {
        const qsizetype from = pos;
        while (pos < last && holds(pos))
            ++pos;
        Spend(pos - from);
        return pos;
    }

    qsizetype SkipBlanks(qsizetype pos)
    {
        if (FRemember)
            return pos < FSize && IsBlank(FText[pos]) ? FJump[pos] : pos;
        return SkipWhile(pos, FSize, [this](qsizetype at) { return IsBlank(FText[at]); });
    }

    // Past what starts at pos and the blanks after it: a piece that is no name ends at a blank or
    // the tag's end, an unquoted value at a blank or ">" (over the "/" of a "/>"). The second pass
    // keeps one answer for both: where they differ, both end the tag.
    qsizetype SkipPiece(qsizetype pos, bool value)
    {
        if (FRemember)
            return FJump[pos];
        return SkipBlanks(SkipWhile(pos, FSize, [this, value](qsizetype at) {
            return !IsBlank(FText[at]) && FText[at] != '>' && (value || !AtTagEnd(at));
        }));
    }

    // The end of a name that starts at pos (at most one chunk).
    qsizetype NameEnd(qsizetype pos)
    {
        return SkipWhile(pos, std::min(FSize, pos + NameChunk), [this](qsizetype at) { return IsNameChar(FText[at]); });
    }

    // The start of the next attribute after the one at pos (pos itself when the parser is stuck).
    qsizetype NextAttribute(qsizetype pos)
    {
        if (!IsNameStart(FText[pos]))
            return SkipPiece(pos, false);
        pos = SkipBlanks(NameEnd(pos));
        if (pos >= FSize || FText[pos] != '=')
            return pos;
        pos = SkipBlanks(pos + 1);
        if (pos < FSize && (FText[pos] == '"' || FText[pos] == '\'')) {
            // When each attribute is read once, each opening quote is reached once, and no byte
            // is searched more than once for each kind of quote.
            const void* close = std::memchr(FText + pos + 1, FText[pos], static_cast<size_t>(FSize - pos - 1));
            const qsizetype end = close ? static_cast<const char*>(close) - FText + 1 : FSize;
            Spend(end - pos);
            return SkipBlanks(end);
        }
        return SkipPiece(pos, true);
    }

    void Spend(qsizetype bytes)
    {
        if (FWorkLeft >= 0)
            FWorkLeft -= bytes + 1;
    }

    const char* FText;
    qsizetype FSize;
    int FMax;
    bool FRemember;
    qsizetype FWorkLeft;
    std::vector<qsizetype> FJump;  // from each byte: SkipBlanks from a blank, else SkipPiece
    std::vector<int> FCount;       // from each attribute start: the names up to the tag's end
    std::vector<qsizetype> FChain;
};

// The starts of the crowded tags, or false when the plain pass ran out of work.
bool FindCrowded(const QByteArray& html, int maxAttributes, bool remember, std::vector<qsizetype>& crowded)
{
    TTagScanner scanner(html, maxAttributes, remember);
    const char* text = html.constData();
    const qsizetype size = html.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (text[i] != '<' || !IsLetter(text[i + 1]))
            continue;
        const int count = scanner.CountAttributes(i);
        if (count < 0)
            return false;
        if (count > maxAttributes)
            crowded.push_back(i);
    }
    return true;
}

} // namespace

QByteArray EscapeCrowdedTags(const QByteArray& html, int maxAttributes)
{
    std::vector<qsizetype> crowded;
    if (!FindCrowded(html, maxAttributes, false, crowded)) {
        crowded.clear();
        FindCrowded(html, maxAttributes, true, crowded);
    }
    if (crowded.empty())
        return html;
    QByteArray out;
    out.reserve(html.size() + 3 * static_cast<qsizetype>(crowded.size()));
    qsizetype from = 0;
    for (qsizetype lt : crowded) {
        out.append(html.constData() + from, lt - from);
        out.append("&lt;");
        from = lt + 1;
    }
    out.append(html.constData() + from, html.size() - from);
    return out;
}
