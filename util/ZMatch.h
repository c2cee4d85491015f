// Wildcard patterns ("*" any run, "?" one character, no escape) and file masks built from them.
// Characters compare equal after ASCII upper-casing only: "a" to "z" fold, every other character,
// accented letters included, must match exactly. Nothing here raises or touches the file system.
#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A fixed part of a pattern prepared for comparison in place: each character with the mask its
// text character is ANDed with before the compare (0xFFDF folds "a" to "z" onto "A" to "Z" and
// nothing else; 0 with a zero character lets a "?" match anything), so a match needs no
// upper-cased copy of the string and compares four characters at a time.
struct TzFoldedText {
    std::u16string Chars;
    std::u16string Masks;

    TzFoldedText() = default;
    // questionIsWild: "?" matches any one character (patterns) or only itself (folder parts).
    TzFoldedText(QStringView text, bool questionIsWild);
    qsizetype size() const { return static_cast<qsizetype>(Chars.size()); }
};

class TzWildMatch {
public:
    explicit TzWildMatch(const QString& xPattern = QString());
    virtual ~TzWildMatch();

    // Replaces the pattern and splits it into its fixed start, fixed end and the pieces between.
    void SetPattern(const QString& xPattern);
    // The empty pattern and a pattern of "*" only match every string.
    bool WildMatch(QStringView xString) const;

    const QString& BeginBy() const { return FBeginBy; }
    const QString& EndBy() const { return FEndBy; }
    const QStringList& IncludeList() const { return FIncludeList; }
    bool AnyTail() const { return FAnyTail; }
    const QString& Pattern() const { return FPattern; }

private:
    QString FBeginBy;          // before the first "*"; the whole pattern when it has none
    QString FEndBy;            // after the last "*"; empty when none or when the pattern ends with "*"
    QStringList FIncludeList;  // the non-empty pieces between the first and the last "*"
    bool FAnyTail = false;     // the pattern ends with "*"
    QString FPattern;

    // The same parts prepared once, so a match reads the string in place and copies nothing.
    TzFoldedText FBeginByFolded;
    TzFoldedText FEndByFolded;
    std::vector<TzFoldedText> FIncludeListFolded;
    bool FMatchesAll = true;   // empty, or "*" only

    // The match for a string at least MinLength() long whose start fits BeginBy already.
    bool MatchesAfterBeginBy(const char16_t* text, qsizetype length) const;
    // A string shorter than this fails at once: the fixed start and end need their characters.
    qsizetype MinLength() const;

    friend class TzFileMatch;
};

// One file mask: an optional folder part (up to and including its last "/"), a pattern for the
// name before its last dot and one for the text after it.
class TzFileMatch {
public:
    explicit TzFileMatch(const QString& xFileMask = QString());
    virtual ~TzFileMatch();

    void SetMask(const QString& xFileMask);
    // xFilePath is the folder the file lies in (the folder part is a prefix test on it, so
    // sub-folders pass too); xFileName is the bare name.
    bool FileMatch(QStringView xFilePath, QStringView xFileName) const;

    const TzWildMatch& BaseMatch() const { return FBaseMatch; }
    const TzWildMatch& ExtMatch() const { return FExtMatch; }
    const QString& FileMask() const { return FFileMask; }
    const QString& FilePath() const { return FFilePath; }

private:
    TzWildMatch FBaseMatch;
    TzWildMatch FExtMatch;
    QString FFileMask;
    QString FFilePath;
    TzFoldedText FFilePathFolded;
    // The length of the extension pattern when it holds no "*" and is not empty, else -1.
    qsizetype FExtLength = -1;
    // That extension pattern with the dot before it, prepared.
    TzFoldedText FDotAndExtFolded;
};

// File masks in the order they were added; a file matches the list when one of them matches.
class TzFileMatchList {
public:
    TzFileMatchList();
    virtual ~TzFileMatchList();
    TzFileMatchList(const TzFileMatchList&) = delete;
    TzFileMatchList& operator=(const TzFileMatchList&) = delete;

    void Clear();
    // Appends the mask as given: not trimmed, and an empty one matches every file.
    void Add(const QString& xPattern);
    // Replaces the list by the masks of a "|"-separated text, each trimmed of the characters of
    // codes 0 to 32; empty ones are dropped, so a blank text leaves the list empty.
    void AssignMaskPatterns(const QString& xMasks);
    // False for an empty list.
    bool IsMatchMaskList(QStringView xFilePath, QStringView xFileName) const;

    int Count() const { return static_cast<int>(FFileMatchList.size()); }
    // The mask text of entry index, as it was added.
    const QString& Strings(int index) const { return FFileMatchList.at(index).first; }

private:
    std::vector<std::pair<QString, std::unique_ptr<TzFileMatch>>> FFileMatchList;
};
