// Received HTML bounded for the mail view: what is past a limit is flattened into its text, all
// text stays in order, and ordinary HTML comes out as it went in.
#include "HostileHtml.h"
#include "client/uHtmlCrowdedTags.h"
#include "client/uMailHtmlBounds.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace hostilehtml;

namespace {

// The deepest nesting of elements in the written HTML (its tags are plain: values hold no ">").
int Nesting(const QString& html)
{
    int depth = 0;
    int deepest = 0;
    for (qsizetype lt = html.indexOf(QLatin1Char('<')); lt >= 0; lt = html.indexOf(QLatin1Char('<'), lt + 1)) {
        const QStringView tag = QStringView(html).mid(lt, html.indexOf(QLatin1Char('>'), lt) - lt + 1);
        if (tag.startsWith(u"</"))
            --depth;
        else if (!tag.endsWith(u"/>"))
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

qsizetype Count(const QString& html, const QString& what) { return html.count(what); }

// The text of written HTML: tags gone, the few escapes the writer makes undone.
QString Text(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.replace(tag, QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

TEST(MailHtmlBoundsTest, OrdinaryHtmlComesOutAsItWentIn)
{
    const QString html = BoundMailHtml(QStringLiteral(
        "<html><head><title>T</title><style>p.x{color:red}</style></head><body bgcolor=\"#eeeeee\">"
        "<p class=\"x\">Hello <b>bold</b> &amp; <a href=\"http://example.com/?a=1&amp;b=2\">a link</a>.</p>"
        "<table border=\"1\"><tr><td>A<table><tr><td colspan=\"2\">inner</td></tr></table></td><td>B</td></tr></table>"
        "<ul><li>one</li><li>two</li></ul><img src=\"http://example.com/a.png\" width=\"20\" height=\"10\"></body></html>"));
    EXPECT_EQ(html,
              QStringLiteral("<html><head><title>T</title><style>p.x{color:red}</style></head><body bgcolor=\"#eeeeee\">"
                             "<p class=\"x\">Hello <b>bold</b> &amp; <a href=\"http://example.com/?a=1&amp;b=2\">a link</a>.</p>"
                             "<table border=\"1\"><tr><td>A<table><tr><td colspan=\"2\">inner</td></tr></table></td><td>B</td></tr></table>"
                             "<ul><li>one</li><li>two</li></ul><img src=\"http://example.com/a.png\" width=\"20\" height=\"10\" /></body></html>"));
}

TEST(MailHtmlBoundsTest, TextFirstGetsNoParagraphOfTheParsersMaking)
{
    // A plain-text mail as the receiver writes it: the parser would put the lines into a <p>.
    const QString html = BoundMailHtml(QStringLiteral("Line one<br>\r\nLine &lt;two&gt;<br>\r\n"));
    EXPECT_FALSE(html.contains(QStringLiteral("<p"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Line one<br />"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Line &lt;two&gt;"))) << html.toStdString();
}

TEST(MailHtmlBoundsTest, DeepElementsAreFlattenedIntoTheirText)
{
    const TMailHtmlBounds bounds;
    const QString html = BoundMailHtml(NestedDivs(3 * bounds.MaxDepth), bounds);
    EXPECT_EQ(Nesting(html), bounds.MaxDepth);
    EXPECT_EQ(WordsInOrder(Text(html), 3 * bounds.MaxDepth), 3 * bounds.MaxDepth);
    // Block elements leave a space: the words stay apart.
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("w200\\s+w201\\s+w202"))));
}

TEST(MailHtmlBoundsTest, TablesPastTheirDepthAreFlattened)
{
    const TMailHtmlBounds bounds;
    const QString html = BoundMailHtml(NestedTables(bounds.MaxTableDepth + 4), bounds);
    EXPECT_EQ(Count(html, QStringLiteral("<table")), bounds.MaxTableDepth);
    EXPECT_EQ(Count(html, QStringLiteral("<table")), Count(html, QStringLiteral("</table>")));
    EXPECT_EQ(WordsInOrder(Text(html), bounds.MaxTableDepth + 4), bounds.MaxTableDepth + 4);
    // Each flattened table starts a line.
    EXPECT_TRUE(html.contains(QStringLiteral("w9 <br />w10 <br />w11")));
}

TEST(MailHtmlBoundsTest, TablesPastTheBudgetAreFlattened)
{
    TMailHtmlBounds bounds;
    bounds.LineWork = 0;
    bounds.CellWork = 1000;
    bounds.TableWork = 10 * 1000 + 100; // ten tables of a cell and a few bytes of text each
    const QString html = BoundMailHtml(SiblingTables(30, 1), bounds);
    EXPECT_EQ(Count(html, QStringLiteral("<table")), 10);
    EXPECT_EQ(WordsInOrder(Text(html), 30), 30);
}

TEST(MailHtmlBoundsTest, WorkInsideTablesDoublesWithEachTableAround)
{
    TMailHtmlBounds bounds;
    bounds.LineWork = 0;
    bounds.CellWork = 0;
    const QString text = QStringLiteral("x").repeated(1000);
    const QString nested = QStringLiteral("<table><tr><td><table><tr><td><table><tr><td>%1</td></tr></table></td></tr></table></td></tr></table>").arg(text);
    // The three tables count the text once, twice and four times.
    bounds.TableWork = 7 * 1000;
    EXPECT_EQ(Count(BoundMailHtml(nested, bounds), QStringLiteral("<table")), 3);
    bounds.TableWork = 7 * 1000 - 1;
    EXPECT_EQ(Count(BoundMailHtml(nested, bounds), QStringLiteral("<table")), 2);
}

TEST(MailHtmlBoundsTest, FlattenedCellsAndRowsKeepTheirTextApart)
{
    TMailHtmlBounds bounds;
    bounds.MaxTableDepth = 0;
    const QString html = BoundMailHtml(QStringLiteral("<p>x</p><table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>d"), bounds);
    EXPECT_TRUE(html.contains(QStringLiteral("</p>a b<br />c<br />d"))) << html.toStdString();
}

// A cell or a row inside another element of a table is flattened: the view would move it up to
// the nearest row or table, into a grid that the table's bound did not count.
TEST(MailHtmlBoundsTest, TablePartsOutOfTheirPlaceAreFlattened)
{
    const QString html = BoundMailHtml(QStringLiteral("<table><tr><td><div><td>a</td><td>b</td><tr><td>c</td></tr></div></td></tr>"
                                                      "<tbody><tr><td>d</td></tr></tbody></table>"));
    EXPECT_EQ(Count(html, QStringLiteral("<td")), 2) << html.toStdString();
    EXPECT_EQ(Count(html, QStringLiteral("<tr")), 2) << html.toStdString();
    EXPECT_EQ(Text(html).simplified(), QStringLiteral("a b c d")) << html.toStdString();
}

TEST(MailHtmlBoundsTest, SpansAreCut)
{
    const QString html = BoundMailHtml(QStringLiteral("<table><tr><td colspan=\"1000000\" rowspan=\"99999999999999999999\">x</td><td colspan=\"3\">y</td></tr></table>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<td colspan=\"1000\" rowspan=\"1000\">x</td><td colspan=\"3\">y</td>"))) << html.toStdString();
}

TEST(MailHtmlBoundsTest, LongRunsGetAPlaceToBreak)
{
    const TMailHtmlBounds bounds;
    const QString zwsp(QChar(0x200B));
    const QString run = QStringLiteral("x").repeated(2 * bounds.MaxRun + 10);
    const QString html = BoundMailHtml(QStringLiteral("<p>") + run + QStringLiteral(" short words</p>"), bounds);
    EXPECT_EQ(Count(html, zwsp), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("x").repeated(bounds.MaxRun) + zwsp + QStringLiteral("x").repeated(bounds.MaxRun) + zwsp + QStringLiteral("x").repeated(10) + QStringLiteral(" short words")));
    // A run goes on through inline elements.
    const QString split = BoundMailHtml(QStringLiteral("<p>") + QStringLiteral("y").repeated(bounds.MaxRun - 5) + QStringLiteral("<b>") + QStringLiteral("y").repeated(10) + QStringLiteral("</b></p>"), bounds);
    EXPECT_EQ(Count(split, zwsp), 1);
}

TEST(MailHtmlBoundsTest, CrowdedTagsStayText)
{
    const TMailHtmlBounds bounds;
    QString crowded = QStringLiteral("<div");
    for (int i = 0; i <= bounds.MaxAttributes; ++i)
        crowded += QStringLiteral(" a%1=1").arg(i);
    crowded += QStringLiteral(">inside</div>");
    const QString html = BoundMailHtml(crowded, bounds);
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;div a0=1 a1=1"))) << html.left(200).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("inside")));
    // One attribute fewer is a tag.
    const QString fewer = crowded.replace(QStringLiteral(" a0=1"), QString());
    EXPECT_TRUE(BoundMailHtml(fewer, bounds).contains(QStringLiteral("<div a1=\"1\"")));
}

TEST(MailHtmlBoundsTest, CrowdedTagsAreFoundWhereverTheParserSeesThem)
{
    const QByteArray many = " b";
    const QByteArray crowded = "<div" + many.repeated(5) + ">";
    // A tag that a scan from the comment's "<a" would take for part of a quoted value.
    const QByteArray hidden = "<!-- <a x=\" -->" + crowded + "\"";
    EXPECT_EQ(EscapeCrowdedTags(hidden, 4), "<!-- <a x=\" -->&lt;div" + many.repeated(5) + ">\"");
    // Names the parser splits at 100 characters count as more than one.
    const QByteArray longName = "<p " + QByteArray(450, 'n') + ">";
    EXPECT_EQ(EscapeCrowdedTags(longName, 4), "&lt;p " + QByteArray(450, 'n') + ">");
    EXPECT_EQ(EscapeCrowdedTags(longName, 5), longName);
    // Quoted values and pieces that are no names do not count.
    const QByteArray values = "<p a=\"x y z\" b='1 2 3' c=d /e %f>";
    EXPECT_EQ(EscapeCrowdedTags(values, 3), values);
}

// When reading plainly costs too much, the scan keeps where each piece ends and reads each
// attribute once; it must find the same tags. Tags in a quoted value that each read to its far end
// cost enough; what follows them is read as it is alone.
TEST(MailHtmlBoundsTest, CrowdedTagsAreFoundAlikeWhenReadingPlainlyCostsTooMuch)
{
    const QByteArray costly = "<a x='" + QByteArray("<b").repeated(2000) + "'>";
    ASSERT_EQ(EscapeCrowdedTags(costly, 2), costly);
    const QByteArray names100(100, 'a');
    const struct {
        QByteArray Html;
        QByteArray Escaped; // with more than two names crowded
    } cases[] = {
        { "<p a b c>", "&lt;p a b c>" },
        { "<p a b>", "<p a b>" },
        // Pieces that are no names, up to the blanks and over them.
        { "<p<q<r   a b c>", "&lt;p&lt;q&lt;r   a b c>" },
        { "<p<q<r   a b>", "<p<q<r   a b>" },
        { "<a <b <c x y z>", "&lt;a &lt;b &lt;c x y z>" },
        { "<p <q/> a b c>", "<p <q/> a b c>" },
        // Unquoted values over other tags, up to the blanks; after "=" and blanks the value is
        // the next word.
        { ("<" + names100 + "x=").repeated(3) + "   b c>", "&lt;" + names100 + "x=&lt;" + names100 + "x=<" + names100 + "x=   b c>" },
        { ("<" + names100 + "x=").repeated(3) + "   b>", ("<" + names100 + "x=").repeated(3) + "   b>" },
        { "<p a   =   b c d>", "&lt;p a   =   b c d>" },
        { "<p a=b/> c d>", "<p a=b/> c d>" },
        { "<p a=b/c d e>", "&lt;p a=b/c d e>" },
        // Quoted values.
        { "<p a='<q b c d' e>", "<p a='&lt;q b c d' e>" },
        { "<p a = 'x' b>", "<p a = 'x' b>" },
        { "<p a=\"b c\" d=e f>", "&lt;p a=\"b c\" d=e f>" },
        // A name of 250 letters is three names.
        { "<p " + QByteArray(250, 'n') + ">", "&lt;p " + QByteArray(250, 'n') + ">" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeCrowdedTags(c.Html, 2), c.Escaped);
        EXPECT_EQ(EscapeCrowdedTags(costly + c.Html, 2), costly + c.Escaped) << c.Html.toStdString();
    }
}

TEST(MailHtmlBoundsTest, StyleSheetsPastTheBudgetAreLeftOut)
{
    TMailHtmlBounds bounds;
    bounds.StyleWork = 6 * 10; // six rules for the ten elements (html, head, three style, body, four p)
    const QString html = BoundMailHtml(QStringLiteral("<html><head><style>a{color:red} b{color:blue}</style><style>p{margin:0}</style></head><body>"
                                                      "<style>i{color:red} u{color:red} s{color:red} q{color:red}</style><p>w0</p><p>w1</p><p>w2</p><p>w3</p></body></html>"),
                                       bounds);
    EXPECT_TRUE(html.contains(QStringLiteral("<style>a{color:red} b{color:blue}</style><style>p{margin:0}</style>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<body><style></style><p>w0</p>"))) << html.toStdString();
}

TEST(MailHtmlBoundsTest, ANulKeepsTheTextAfterIt)
{
    const QString html = BoundMailHtml(QStringLiteral("<p>before") + QChar(0) + QStringLiteral("after</p><p>more</p>"));
    EXPECT_TRUE(html.contains(QStringLiteral("before") + QChar(0xFFFD) + QStringLiteral("after</p><p>more</p>"))) << html.toStdString();
}

TEST(MailHtmlBoundsTest, ACharsetNamedInTheMailDoesNotChangeItsText)
{
    const QString html = BoundMailHtml(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                                                      "<meta charset=\"windows-1251\"></head><body>été Привет 😀</body></html>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<body>été Привет 😀</body>"))) << html.toStdString();
}

TEST(MailHtmlBoundsTest, AnEmptyBlockWithATopBorderBecomesARule)
{
    const QString html = BoundMailHtml(QStringLiteral("<br/><div style=\"border:none;border-top:solid #B5C4DF 1.0pt\"> </div><p>old</p>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<br /><hr /><p>old</p>"))) << html.toStdString();
    // With text in it, it stays a block.
    EXPECT_TRUE(BoundMailHtml(QStringLiteral("<div style=\"border-top:solid\">x</div>")).contains(QStringLiteral("<div style=\"border-top:solid\">x</div>")));
}

TEST(MailHtmlBoundsTest, NothingInNothingOut)
{
    EXPECT_TRUE(BoundMailHtml(QString()).isEmpty());
    EXPECT_EQ(Text(BoundMailHtml(QStringLiteral("   "))).trimmed(), QString());
    EXPECT_EQ(Text(BoundMailHtml(QStringLiteral("<!-- only a comment -->"))).trimmed(), QString());
}
