#include "util/ZMatch.h"
#include <gtest/gtest.h>

namespace {

struct SplitCase {
    QString pattern;
    QString beginBy;
    QString endBy;
    QStringList includeList;
    bool anyTail;
};

struct MatchCase {
    QString pattern;
    QString text;
    bool matches;
};

struct FileCase {
    QString mask;
    QString folder;
    QString name;
    bool matches;
};

} // namespace

TEST(ZMatch, PatternSplitsIntoFixedStartFixedEndAndPieces)
{
    const QList<SplitCase> cases {
        { "", "", "", {}, false },
        { "*", "", "", {}, true },
        { "a?c", "a?c", "", {}, false },
        { "ab*", "ab", "", {}, true },
        { "*yz", "", "yz", {}, false },
        { "a*b*c", "a", "c", { "b" }, false },
        { "a*bc**d?*", "a", "", { "bc", "d?" }, true },
    };
    TzWildMatch match;
    for (const SplitCase& c : cases) {
        match.SetPattern(c.pattern);
        EXPECT_EQ(match.Pattern(), c.pattern);
        EXPECT_EQ(match.BeginBy(), c.beginBy) << c.pattern.toStdString();
        EXPECT_EQ(match.EndBy(), c.endBy) << c.pattern.toStdString();
        EXPECT_EQ(match.IncludeList(), c.includeList) << c.pattern.toStdString();
        EXPECT_EQ(match.AnyTail(), c.anyTail) << c.pattern.toStdString();
    }
}

TEST(ZMatch, WildMatchCases)
{
    const QList<MatchCase> cases {
        // The empty pattern and patterns of "*" only match everything, the empty string included.
        { "", "", true }, { "", "abc", true }, { "*", "", true }, { "**", "", true }, { "**", "x.y", true },
        // Without "*" the string must have exactly the pattern's length.
        { "a?c", "ABC", true }, { "a?c", "a-c", true }, { "a?c", "abcd", false }, { "a?c", "ac", false },
        { "ab*", "ab", true }, { "ab*", "AB", true }, { "ab*", "abxyz", true }, { "ab*", "a", false },
        { "*yz", "yz", true }, { "*yz", "xyz", true }, { "*yz", "yzx", false },
        // Pieces lie between the fixed start and end, never overlapping them or each other.
        { "a*b*c", "ac", false }, { "a*b*c", "aXbYc", true }, { "a*bc*c", "abc", false },
        { "*ab*ab*", "xaby", false }, { "*ab*ab*", "abab", true }, { "*ab*ab*", "aab", false },
        { "*a?c*", "xxABCxx", true }, { "*b*", "abc", true }, { "*b*", "ac", false },
        { "a*bc**d?*", "aXbcYdZ", true }, { "a*bc**d?*", "aXbcYd", false },
        // The leftmost occurrence of a piece is taken and the next piece is searched after it.
        { "*ab*b", "abab", true }, { "*aa*a", "aaa", true }, { "*aa*a", "aa", false },
        // "?" needs a character; only a to z fold.
        { "?", "", false }, { "??", "é1", true }, { "É*", "é", false }, { "é", "É", false },
        { "straße", "STRAßE", true }, { "[a]", "[A]", true }, { "*.*", "a", false },
    };
    TzWildMatch match;
    for (const MatchCase& c : cases) {
        match.SetPattern(c.pattern);
        EXPECT_EQ(match.WildMatch(c.text), c.matches) << '"' << c.pattern.toStdString() << "\" on \"" << c.text.toStdString() << '"';
    }
}

TEST(ZMatch, FileMaskCases)
{
    const QList<FileCase> cases {
        { "*.xml", "/m/", "Mail.XML", true }, { "*.xml", "/m/", "a.xml.bak", false }, { "*.xml", "/m/", "xml", false },
        { "*.xml", "/m/", ".xml", true }, { "*.xml", "/m/", "a.xmlx", false },
        { "*.*", "/m/", "README", true }, { "*.*", "/m/", "a.b.c", true }, { "*.*", "/m/", "", true },
        { "abc", "/m/", "abc", true }, { "abc", "/m/", "ABC.txt", true }, { "abc", "/m/", "abcd.txt", false },
        { "abc.", "/m/", "abc", true }, { "abc.", "/m/", "abc.txt", true }, { "abc.", "/m/", "abcd", false },
        { "a.b.c", "/m/", "A.B.C", true }, { "a.b.c", "/m/", "a.b", false },
        { "20??*MAIL*.x?l", "/m/", "20240101MAIL7.xml", true }, { "20??*MAIL*.x?l", "/m/", "2024MAIL.xsl", true },
        { "20??*MAIL*.x?l", "/m/", "20MAIL.xml", false }, { "20??*MAIL*.x?l", "/m/", "2024mail.x.l", false },
        { "", "/m/", "anything.at.all", true },
    };
    for (const FileCase& c : cases) {
        const TzFileMatch mask(c.mask);
        EXPECT_EQ(mask.FileMatch(c.folder, c.name), c.matches) << '"' << c.mask.toStdString() << "\" on \"" << c.name.toStdString() << '"';
    }
}

// The name's fixed start, its last dot and the extension are tested together, four characters at a
// time, before the base name is split off: names around those lengths and places.
TEST(ZMatch, FileMaskFixedPartsAtTheEdgesOfTheName)
{
    const QList<FileCase> cases {
        // "?" in the fixed start may take a dot that lies before the last one.
        { "20??*MAIL*.x?l", "/m/", "20.1MAIL.xml", true }, { "20??*MAIL*.x?l", "/m/", "2024MAIL.XSL", true },
        { "20??*MAIL*.x?l", "/m/", "1024MAIL.xml", false }, { "20??*MAIL*.x?l", "/m/", "2024MAILxml", false },
        { "20??*MAIL*.x?l", "/m/", "2.xml", false }, { "20??*MAIL*.x?l", "/m/", "20MAI.xml", false },
        { "20??*MAIL*.x?l", "/m/", "2024MAIL.x.l", false }, { "20??*MAIL*.x?l", "/m/", ".xml", false },
        { "20??*MAIL*.x?l", "/m/", "", false }, { "20??*MAIL*.x?l", "/m/", "2024.MAIL.xml", true },
        // The start fits the name, but the name's last dot cuts the base name short.
        { "abc?e*", "/m/", "abc.e", false }, { "abc?e*", "/m/", "abc.e.txt", true }, { "abc?e*", "/m/", "ABCXE", true },
        { "abcde*", "/m/", "abcd", false }, { "abcde*", "/m/", "abcdX", false }, { "abcde*", "/m/", "Xbcde.txt", false },
        // Extensions of one to five characters, the dot with them.
        { "*.x", "/m/", "a.X", true }, { "*.x", "/m/", ".x", true }, { "*.x", "/m/", "x", false },
        { "*.x", "/m/", "a.xx", false }, { "*.x", "/m/", "a.x.", false },
        { "*.xml", "/m/", "..xml", true }, { "*.xml", "/m/", "a.xml.", false }, { "*.xml", "/m/", "axml", false },
        { "*.html5", "/m/", "A.HTML5", true }, { "*.html5", "/m/", "a.html6", false }, { "*.html5", "/m/", "a.htm5", false },
        { "*.html5", "/m/", "ahtml5", false }, { "*.h?ml5", "/m/", "a.h.ml5", false }, { "*.h?ml5", "/m/", ".hxml5", true },
        // A fixed end of the base name right before the dot.
        { "*ab.xml", "/m/", "ab.xml", true }, { "*ab.xml", "/m/", "b.xml", false }, { "*ab.xml", "/m/", "xAB.xml", true },
        // Pieces of more than four characters, and one that ends where the fixed end begins.
        { "*mailx*.eml", "/m/", "2024MAILX1.eml", true }, { "*mailx*.eml", "/m/", "2024MAIL1X.eml", false },
        { "a*bcde*f.txt", "/m/", "abcdef.txt", true }, { "a*bcde*f.txt", "/m/", "abcdf.txt", false },
        // Only "a" to "z" fold: characters one bit 0x20 apart are otherwise different.
        { "@*.x", "/m/", "`1.x", false }, { "*[.x", "/m/", "a{.x", false }, { "a*.x", "/m/", "\u0141.x", false },
        { "a*.x", "/m/", "\u0161.x", false }, { "*.\u00c0", "/m/", "a.\u00e0", false }, { "*.\u00c0", "/m/", "a.\u00c0", true },
    };
    for (const FileCase& c : cases) {
        const TzFileMatch mask(c.mask);
        EXPECT_EQ(mask.FileMatch(c.folder, c.name), c.matches) << '"' << c.mask.toStdString() << "\" on \"" << c.name.toStdString() << '"';
        // The same name cut from a longer text whose characters around it would fit the mask:
        // nothing outside the name may be read.
        const QString around = QStringLiteral("20ab") + c.name + QStringLiteral("MAILX.xml");
        EXPECT_EQ(mask.FileMatch(c.folder, QStringView(around).sliced(4, c.name.size())), c.matches)
            << '"' << c.mask.toStdString() << "\" on \"" << c.name.toStdString() << "\" inside a longer text";
    }
}

TEST(ZMatch, FolderPartIsAnUpperCasedPrefixOfTheFilesFolder)
{
    const TzFileMatch mask(QStringLiteral("/home/Post/in?/*.xml"));
    EXPECT_EQ(mask.FilePath(), QStringLiteral("/home/Post/in?/"));
    EXPECT_EQ(mask.FileMask(), QStringLiteral("*.xml"));
    EXPECT_EQ(mask.BaseMatch().Pattern(), QStringLiteral("*"));
    EXPECT_EQ(mask.ExtMatch().Pattern(), QStringLiteral("xml"));

    EXPECT_TRUE(mask.FileMatch(QStringLiteral("/home/post/IN?/"), QStringLiteral("a.xml")));
    // Sub-folders pass the prefix test.
    EXPECT_TRUE(mask.FileMatch(QStringLiteral("/home/post/in?/2024/"), QStringLiteral("a.xml")));
    // The folder part compares literally: "?" there is no wildcard.
    EXPECT_FALSE(mask.FileMatch(QStringLiteral("/home/post/inx/"), QStringLiteral("a.xml")));
    EXPECT_FALSE(mask.FileMatch(QStringLiteral("/home/post/"), QStringLiteral("a.xml")));
    EXPECT_FALSE(mask.FileMatch(QStringLiteral("/home/post/in?/"), QStringLiteral("a.txt")));
    EXPECT_FALSE(mask.FileMatch(QString(), QStringLiteral("a.xml")));

    // A dot in the folder part does not split the mask; the name's own last dot does.
    const TzFileMatch dotted(QStringLiteral("/data.d/abc"));
    EXPECT_EQ(dotted.FilePath(), QStringLiteral("/data.d/"));
    EXPECT_TRUE(dotted.FileMatch(QStringLiteral("/DATA.D/"), QStringLiteral("abc.eml")));
    EXPECT_FALSE(dotted.FileMatch(QStringLiteral("/data.d/"), QStringLiteral("d.abc")));

    // Setting a mask again replaces the folder part.
    TzFileMatch reused(QStringLiteral("/a/*.xml"));
    reused.SetMask(QStringLiteral("*.xml"));
    EXPECT_TRUE(reused.FilePath().isEmpty());
    EXPECT_TRUE(reused.FileMatch(QStringLiteral("/b/"), QStringLiteral("x.xml")));
}

TEST(ZMatch, MaskListIsTrimmedOfCodesUpTo32AndDropsEmptyMasks)
{
    TzFileMatchList list;
    list.AssignMaskPatterns(QStringLiteral(" *.xml | | *.txt|"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), QStringLiteral("*.xml"));
    EXPECT_EQ(list.Strings(1), QStringLiteral("*.txt"));
    EXPECT_TRUE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("b.TXT")));
    EXPECT_FALSE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("b.eml")));

    // Control characters are trimmed like spaces; a no-break space is not one of them.
    list.AssignMaskPatterns(QStringLiteral("\t*.xml\x01|\x01\x1f|") + QChar(0x00A0) + QStringLiteral("*.eml"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), QStringLiteral("*.xml"));
    EXPECT_EQ(list.Strings(1), QChar(0x00A0) + QStringLiteral("*.eml"));
    EXPECT_TRUE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.xml")));
    EXPECT_FALSE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.eml")));

    // A blank text leaves the list empty, and an empty list matches nothing.
    for (const QString& blank : { QString(), QStringLiteral("|"), QStringLiteral(" \t| \r\n |") }) {
        list.AssignMaskPatterns(blank);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.xml")));
    }
}

TEST(ZMatch, AddKeepsTheMaskAsGivenAndAnEmptyMaskMatchesEveryFile)
{
    TzFileMatchList list;
    list.Add(QStringLiteral(" a.xml"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), QStringLiteral(" a.xml"));
    EXPECT_FALSE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.xml")));
    list.Add(QString());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.xml")));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.IsMatchMaskList(QStringLiteral("/m/"), QStringLiteral("a.xml")));
}
