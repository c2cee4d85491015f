// The mail view shows ordinary HTML as the text document shows it by itself, refuses images, and
// keeps every page it shows within the layout's height limit.
#include "HostileHtml.h"
#include "client/uMailHtmlView.h"
#include "client/uMailPageHeight.h"
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Ordinary mails: tables two deep, lists, bold, links, images, what mail programs write.
const char* const OrdinaryMails[] = {
    "<html><head><style>p.x{color:red}</style></head><body><p class=\"x\">Hello <b>bold</b> and <a href=\"http://example.com/\">a link</a>.</p>"
    "<table border=\"1\" cellpadding=\"3\"><tr><td>A<table><tr><td>inner 1</td><td>inner 2</td></tr></table></td><td>B</td></tr></table>"
    "<ul><li>one</li><li>two<ol><li>sub</li></ol></li></ul><img src=\"http://example.com/a.png\" width=\"20\" height=\"10\"></body></html>",
    "Line one<br>\r\nLine &lt;two&gt;<br>\r\n",
    "<!DOCTYPE html><html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta charset=\"utf-8\"><!--[if gte mso 9]><xml>"
    "<o:OfficeDocumentSettings></o:OfficeDocumentSettings></xml><![endif]--></head><body lang=EN-US><div class=WordSection1>"
    "<p class=MsoNormal>Hi&nbsp;there &copy; 2024<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p></div></body></html>",
    "<font face=\"Arial\" size=\"4\" color=\"#ff0000\">Big <u>red</u></font><center>centered</center><pre>  pre&#10;  text</pre>",
    "<div style=\"font-size:14px;margin:10px\">a<span style=\"color:blue\">b</span></div><blockquote>quote</blockquote><h1>Head</h1><hr>"
    "<dl><dt>t<dd>d</dl><table><tr><td>a<td>b<tr><td colspan=2>c</table><p>A<br>B<br/>C</p>",
    "<a href=\"mailto:a@b.c\">mail</a> <img src=\"cid:part1\" alt=\"pic\"> <b><i>both</b> after</i>",
    "<html><head><script type=\"text/javascript\">var n = 1 & 2; if (n > 0) go();</script><style>div > p{color:#008000} "
    "p.q{font-family:\"A&B\"}</style></head><body><div><p>green</p></div><p class=\"q\">x<script>track();</script>y</p></body></html>",
};

} // namespace

TEST(MailHtmlViewTest, OrdinaryHtmlIsShownAsBefore)
{
    TMailHtmlView view;
    view.resize(700, 500);
    view.show();
    QStringList mails;
    for (const char* mail : OrdinaryMails)
        mails << QString::fromUtf8(mail);
    mails << hostilehtml::Newsletter(30000);
    for (const QString& mail : mails) {
        // The text document by itself, refusing outside resources as the view does.
        TMailTextDocument before;
        before.setDefaultFont(view.document()->defaultFont());
        before.setHtml(mail);
        view.WriteHtml(mail);
        EXPECT_EQ(view.document()->toHtml(), before.toHtml()) << mail.left(80).toStdString();
        // Laid out to its end and painted, as it is shown.
        view.document()->documentLayout()->blockBoundingRect(view.document()->lastBlock());
        view.viewport()->grab();
    }
    // Each image was asked for and refused (the newsletter's among them).
    EXPECT_GE(view.MailDocument()->RefusedResources(), 3);
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::WidgetWidth);
}

// The text of a script or a style sheet is no markup: a "<" in it hid the rest of the mail.
TEST(MailHtmlViewTest, AScriptOrAStyleSheetHidesNothingAfterIt)
{
    TMailHtmlView view;
    view.WriteHtml(QStringLiteral("<p>w0</p><script>if (a <b) x();</script><p>w1</p>"
                                  "<style>p:after{content:'<i>'} p{color:#ff0000}</style><p>w2</p>"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("w0\nw1\nw2"));
    // The style sheet is read as it stands.
    EXPECT_EQ(view.document()->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(0xff, 0, 0));
}

TEST(MailHtmlViewTest, APageTooTallForTheLayoutShowsItsTextAtAFixedWidth)
{
    TMailHtmlView view;
    QString html = QStringLiteral("<p>") + hostilehtml::Word(0) + QStringLiteral("</p>");
    for (int k = 1; k <= 500; ++k)
        html += QStringLiteral("<img src=\"a.png\" height=\"20000\"> %1<br>").arg(hostilehtml::Word(k));
    view.WriteHtml(html + QStringLiteral("<p>w501</p>"));
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::FixedPixelWidth);
    const QString text = view.toPlainText();
    EXPECT_EQ(hostilehtml::WordsInOrder(text, 502), 502);
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter)); // the images are gone
    // The next page is laid out at the window's width again.
    view.WriteHtml(QStringLiteral("<p>small</p>"));
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("small"));
}

TEST(MailHtmlViewTest, ANewPageKeepsTheViewsFontAndDocument)
{
    TMailHtmlView view;
    QFont font = view.font();
    font.setPixelSize(17);
    view.setFont(font);
    view.WriteHtml(QStringLiteral("<img src=\"a.png\">"));
    const int refused = view.MailDocument()->RefusedResources();
    EXPECT_GE(refused, 1);
    view.WriteHtml(QStringLiteral("<p>x</p>"));
    EXPECT_EQ(view.document(), view.MailDocument());
    EXPECT_EQ(view.MailDocument()->RefusedResources(), refused);
    EXPECT_EQ(view.document()->defaultFont().pixelSize(), 17);
}

TEST(MailPageHeightTest, TheBoundHoldsAtAnyWidth)
{
    const QString mails[] = {
        QString::fromUtf8(OrdinaryMails[0]),
        hostilehtml::Newsletter(20000),
        // Text pushed into a narrow column by indents, and words of one letter.
        QStringLiteral("<blockquote>").repeated(18) + QStringLiteral("x ").repeated(3000),
        QStringLiteral("<table cellpadding=\"40\" cellspacing=\"30\" border=\"5\" style=\"margin:50px\"><tr><td style=\"padding:70px\">a b c</td><td>d</td></tr>"
                       "<tr><td><img src=\"a.png\" width=\"300\"></td><td style=\"line-height:300%\">tall lines here</td></tr></table>"),
        QStringLiteral("<p style=\"font-size:60px;margin-top:80px;line-height:90px\">big text with words</p><h1>Head</h1><p style=\"font-size:30pt\">pt</p>"),
    };
    QTextOption betweenWords;
    betweenWords.setWrapMode(QTextOption::WordWrap); // as the view breaks lines
    for (const QString& mail : mails) {
        TMailTextDocument page;
        page.setDefaultTextOption(betweenWords);
        page.setHtml(mail);
        const qreal bound = MailPageHeightBound(page);
        for (const qreal width : { 20.0, 120.0, 400.0, 1200.0 }) {
            page.setTextWidth(width);
            EXPECT_LE(page.documentLayout()->documentSize().height(), bound) << width << " " << mail.left(60).toStdString();
        }
    }
}

TEST(MailPageHeightTest, TheBoundCountsWhatMakesAPageTall)
{
    const auto bound = [](const QString& html) {
        TMailTextDocument page;
        page.setHtml(html);
        return MailPageHeightBound(page);
    };
    const qreal plain = bound(QStringLiteral("<p>x</p>"));
    EXPECT_GE(bound(QStringLiteral("<p>x</p><img src=\"a.png\" height=\"20000\">")), plain + 20000);
    EXPECT_GT(bound(QStringLiteral("<img src=\"a.png\" width=\"30000\">")), 30000); // scaled in both directions
    EXPECT_GT(bound(QStringLiteral("<style>p{margin-top:20000px}</style><p>x</p><p>y</p>")), 40000);
    EXPECT_GT(bound(QStringLiteral("<p style=\"line-height:20000px\">x</p>")), 20000);
    EXPECT_GT(bound(QStringLiteral("<p style=\"font-size:20000px\">x</p>")), 20000);
    EXPECT_GT(bound(QStringLiteral("<table cellpadding=\"20000\"><tr><td>x</td></tr></table>")), 40000);
    EXPECT_GT(bound(QStringLiteral("<p>x y z</p>")), bound(QStringLiteral("<p>xyz</p>")));
}

TEST(MailPageHeightTest, PlainTextAllowsFewerLinesTheMoreCharactersItHas)
{
    QFont font;
    font.setPixelSize(16);
    const qsizetype one = PlainPageLineLimit(1, font, 760);
    EXPECT_GT(one, 100000);
    const qsizetype many = PlainPageLineLimit(1000000, font, 760);
    EXPECT_LT(many, one);
    EXPECT_GT(many, 0);
    EXPECT_EQ(PlainPageLineLimit(1000000, font, 1), 0); // the characters alone fill more
}

// However much text a page has, some width leaves room for lines besides its characters; the
// usual width serves as long as it does.
TEST(MailPageHeightTest, PlainTextWrapsWiderOnlyWhenItMust)
{
    QFont font;
    font.setPixelSize(16);
    EXPECT_EQ(PlainPageWrapWidth(1000, font, 760), 760);
    for (const qsizetype characters : { qsizetype(5000000), qsizetype(11000000), qsizetype(200000000) }) {
        const int width = PlainPageWrapWidth(characters, font, 760);
        EXPECT_GT(width, 760) << characters;
        EXPECT_GT(PlainPageLineLimit(characters, font, width), 10000) << characters;
    }
}

// A page of so much text that its characters alone would fill the layout's limit at the usual
// width, in lines enough to fill it again: it wraps wider, its lines are joined, and every word
// stays.
TEST(MailHtmlViewTest, APageOfMuchTextStaysWithinTheLayoutsLimit)
{
    TMailHtmlView view;
    QFont font = view.font();
    font.setPixelSize(160); // a large font makes the limit near, for a test of a size that runs fast
    view.setFont(font);
    QString html = QStringLiteral("<p style=\"font-size:20000px\">w0</p><pre>");
    html += QStringLiteral("abcd\n").repeated(60000);
    view.WriteHtml(html + QStringLiteral("</pre><p>wlast</p>"));
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::FixedPixelWidth);
    EXPECT_GT(view.lineWrapColumnOrWidth(), 760);
    const QString text = view.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("w0")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("wlast")));
    EXPECT_EQ(text.count(QStringLiteral("abcd")), 60000);
    EXPECT_LT(view.document()->documentLayout()->documentSize().height(), MailPageHeightLimit);
}
