// HTML bodies for the mail view's tests and bench: deep and many tables, deep blocks, tags that
// the parser reads over and over, and an ordinary newsletter. Every piece of text is a word of its
// own ("w" and a number, counted from 0 in document order), so that a reader can check that all of
// it is shown, in order.
#pragma once
#include <QString>
#include <QStringList>

namespace hostilehtml {

inline QString Word(int k) { return QStringLiteral("w%1").arg(k); }

// How many of the words w0, w1, ... text holds one after the other (count when it holds them all).
inline int WordsInOrder(const QString& text, int count)
{
    qsizetype at = 0;
    for (int k = 0; k < count; ++k) {
        const QString word = Word(k);
        qsizetype found = text.indexOf(word, at);
        while (found >= 0 && found + word.size() < text.size() && text.at(found + word.size()).isDigit())
            found = text.indexOf(word, found + 1); // "w1" is no part of "w10"
        if (found < 0)
            return k;
        at = found + word.size();
    }
    return count;
}

// depth tables, each in the only cell of the one before, a word in every cell.
inline QString NestedTables(int depth, int firstWord = 0)
{
    QString html;
    html.reserve(depth * 40);
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<table><tr><td>") + Word(firstWord + i) + QLatin1Char(' ');
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("</td></tr></table>");
    return html;
}

// count nests of depth tables side by side, one after the other.
inline QString SiblingTables(int count, int depth)
{
    QString html;
    html.reserve(count * depth * 40);
    for (int k = 0; k < count; ++k)
        html += NestedTables(depth, k * depth);
    return html;
}

// depth <div>s, each in the one before, a word in each; closed at the end or never.
inline QString NestedDivs(int depth, bool closed = true)
{
    QString html;
    html.reserve(depth * 14);
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<div>") + Word(i) + QLatin1Char(' ');
    if (closed)
        for (int i = 0; i < depth; ++i)
            html += QStringLiteral("</div>");
    return html;
}

// depth bare <div>s without text, never closed, then one word: the smallest way to nest deeply.
inline QString BareDivs(int depth)
{
    return QStringLiteral("<div>").repeated(depth) + Word(0);
}

// depth lists one inside the other, never closed, each item a word.
inline QString NestedLists(int depth)
{
    QString html;
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<ul><li>") + Word(i) + QLatin1Char(' ');
    return html;
}

// A style sheet of count rules, each for a class, and count paragraphs, one of each class, each a
// word: the view matches every rule with every element.
inline QString ManyStyleRules(int count)
{
    QString rules;
    QString paragraphs;
    for (int i = 0; i < count; ++i) {
        rules += QStringLiteral(".c%1{color:#%2}").arg(i).arg(i % 0x1000000, 6, 16, QLatin1Char('0'));
        paragraphs += QStringLiteral("<p class=\"c%1\">%2</p>").arg(i).arg(Word(i));
    }
    return QStringLiteral("<style>") + rules + QStringLiteral("</style>") + paragraphs;
}

// A div whose start tag has count attributes, holding "x".
inline QString ManyAttributes(int count)
{
    QString tag = QStringLiteral("<div");
    for (int i = 0; i < count; ++i)
        tag += QStringLiteral(" a%1").arg(i);
    return tag + QStringLiteral(">x</div>");
}

// A paragraph, element holding markup as its text (a script, a style sheet), a paragraph.
inline QString MarkupIn(const QString& element, const QString& markup)
{
    return QStringLiteral("<p>%1</p><%2>%3</%2><p>%4</p>").arg(Word(0), element, markup, Word(1));
}

// count open spans, then count end tags that match none of them.
inline QString UnmatchedEndTags(int count)
{
    return QStringLiteral("<span>").repeated(count) + QStringLiteral("</div>").repeated(count);
}

// count start tags one inside the other ("<a<a<a..."), then twice as many blanks and the one ">"
// that ends them all: the parser reads each tag past the other tags and over all the blanks.
inline QString TagsBeforeManyBlanks(int count)
{
    return QStringLiteral("<a").repeated(count) + QString(2 * count, QLatin1Char(' ')) + QLatin1Char('>');
}

// count pieces, each opening with opening ("<" makes a start tag of them), a name of 100 letters
// (the parser's longest) and "b=", then ">": in each tag, b's unquoted value runs on over all the
// pieces after it.
inline QString TagsInUnquotedValues(int count, QChar opening = QLatin1Char('<'))
{
    return (opening + QStringLiteral("a").repeated(100) + QStringLiteral("b=")).repeated(count) + QLatin1Char('>');
}

// The next n numbered words, each call going on where the last one ended.
class TWordRun {
public:
    QString operator()(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << Word(FNext++);
        return out.join(QLatin1Char(' '));
    }

private:
    int FNext = 0;
};

// A newsletter as mailing programs write them, of about bytes bytes: a style sheet, a layout table
// three deep holding articles with a heading, paragraphs with bold text and links, a list and an
// image, a footer. The words are numbered throughout.
inline QString Newsletter(qsizetype bytes)
{
    TWordRun words;
    QString html = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\r\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<title>Weekly news</title><style type=\"text/css\">body{font-family:Arial,sans-serif;color:#333}"
        "h2{color:#0b4f8a;font-size:18px}.note{color:#777;font-size:11px}a{color:#0b4f8a}</style></head>\r\n"
        "<body bgcolor=\"#f2f2f2\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#f2f2f2\"><tr><td align=\"center\">\r\n"
        "<table width=\"600\" cellpadding=\"10\" cellspacing=\"0\" bgcolor=\"#ffffff\">\r\n");
    html.reserve(bytes + 4096);
    int article = 0;
    while (html.size() < bytes) {
        // One word list after the other, so that the numbers run in document order.
        const QString alt = QStringLiteral("picture");
        const QString heading = words(5);
        const QString lead = words(40);
        const QString bold = words(4);
        const QString rest = words(30);
        const QString link = words(3);
        QStringList items;
        for (int i = 0; i < 3; ++i)
            items << words(8);
        const QString note = words(12);
        html += QStringLiteral("<tr><td><table width=\"100%\" cellpadding=\"4\"><tr>"
                               "<td width=\"120\" valign=\"top\"><img src=\"https://news.example.com/img/%1.png\" width=\"120\" height=\"80\" alt=\"%2\"></td>"
                               "<td valign=\"top\"><h2>%3</h2>\r\n<p>%4 <b>%5</b> %6 <a href=\"https://news.example.com/a/%1\">%7</a>.</p>\r\n"
                               "<ul><li>%8</li><li><i>%9</i></li><li>%10</li></ul>\r\n<p class=\"note\">%11</p></td></tr></table></td></tr>\r\n")
                    .arg(article++)
                    .arg(alt, heading, lead, bold, rest, link, items[0], items[1], items[2], note);
    }
    const QString footer = words(20);
    const QString unsubscribe = words(1);
    html += QStringLiteral("<tr><td class=\"note\" align=\"center\">%1 <a href=\"https://news.example.com/unsubscribe\">%2</a></td></tr>"
                           "</table>\r\n</td></tr></table></body></html>\r\n")
                .arg(footer, unsubscribe);
    return html;
}

// A reply as office clients write it: a conditional style block, lists whose numbers stand between
// conditional marks (<![if !supportLists]>), a quoted earlier mail under a rule.
inline QString OfficeReply()
{
    QString items;
    for (int i = 0; i < 3; ++i)
        items += QStringLiteral("<p class=MsoListParagraph style='text-indent:-.25in;mso-list:l0 level1 lfo1'><![if !supportLists]>"
                                "<span style='mso-list:Ignore'>%1.<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;</span></span>"
                                "<![endif]>%2<o:p></o:p></p>\r\n")
                     .arg(i + 1)
                     .arg(Word(1 + i));
    return QStringLiteral(
               "<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
               "<head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"><!--[if !mso]><style>v\\:* {behavior:url(#default#VML);}"
               "</style><![endif]--><style><!-- p.MsoNormal{margin:0in;font-size:11.0pt;font-family:\"Calibri\",sans-serif} "
               "p.MsoListParagraph{margin-left:.5in} --></style><!--[if gte mso 9]><xml><o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" />"
               "</xml><![endif]--></head><body lang=EN-US link=\"#0563C1\"><div class=WordSection1><p class=MsoNormal>%1<o:p></o:p></p>\r\n")
               .arg(Word(0))
        + items
        + QStringLiteral("<div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0in 0in 0in'><p class=MsoNormal><b>From:</b> "
                         "%1<br><b>Sent:</b> Monday<o:p></o:p></p></div><p class=MsoNormal>%2<o:p></o:p></p></div></body></html>")
              .arg(Word(4), Word(5));
}

// A weekly digest as newsletter tools make them: count article boxes, each in layout tables six
// deep, with a button (white text on a coloured cell), an events table and a footer.
inline QString Digest(int count)
{
    TWordRun words;
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>.btn a{color:#ffffff;text-decoration:none}"
                                  "@media only screen and (max-width:600px){.col{width:100%!important}}</style></head><body style=\"margin:0\">"
                                  "<table role=\"presentation\" width=\"100%\"><tr><td align=\"center\"><table width=\"640\"><tr><td>");
    for (int i = 0; i < count; ++i) {
        const QString heading = words(4);
        const QString text = words(30);
        const QString button = words(2);
        html += QStringLiteral("<table width=\"100%\"><tr><td class=\"col\"><table width=\"100%\"><tr><td style=\"padding:12px\">"
                               "<table width=\"100%\"><tr><td><table><tr><td><h3 style=\"margin:0\">%1</h3><p>%2</p>"
                               "<table class=\"btn\"><tr><td bgcolor=\"#1a73e8\" style=\"padding:8px 14px;border-radius:4px\">"
                               "<a href=\"https://digest.example.com/%3\">%4</a></td></tr></table>"
                               "</td></tr></table></td></tr></table></td></tr></table></td></tr></table>\r\n")
                    .arg(heading, text)
                    .arg(i)
                    .arg(button);
    }
    // One word list after the other, so that the numbers run in document order.
    const QString when = words(1);
    const QString what = words(1);
    html += QStringLiteral("<table border=\"1\" cellpadding=\"4\"><tr><th>%1</th><th>%2</th></tr>").arg(when, what);
    for (int i = 0; i < 5; ++i) {
        const QString date = words(2);
        const QString event = words(3);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(date, event);
    }
    html += QStringLiteral("</table><p style=\"font-size:11px;color:#777\">%1</p></td></tr></table></td></tr></table></body></html>").arg(words(15));
    return html;
}

// The number of words Digest(count) holds.
inline int DigestWords(int count) { return count * 36 + 2 + 5 * 5 + 15; }

// count times a table whose cell stands without a row: the parser nests what looks like siblings.
inline QString StrayCells(int count)
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<table><td>%1</td></table>").arg(Word(i));
    return html;
}

// rows rows of one cell that spans a huge number of columns.
inline QString HugeColspans(int rows)
{
    return QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=\"+20000\">x</td></tr>").repeated(rows) + QStringLiteral("</table>");
}

// depth <title> elements, each inside the one before.
inline QString NestedTitles(int depth)
{
    return QStringLiteral("<title>").repeated(depth) + Word(0);
}

// rules descendant rules ("q div") over chains of depth nested divs.
inline QString DescendantRules(int rules, int chains, int depth)
{
    QString html = QStringLiteral("<style>");
    for (int i = 0; i < rules; ++i)
        html += QStringLiteral("q div{color:red}");
    html += QStringLiteral("</style>");
    for (int c = 0; c < chains; ++c)
        html += QStringLiteral("<div>").repeated(depth) + Word(c) + QStringLiteral("</div>").repeated(depth);
    return html;
}

// count spans, each in a font family of its own.
inline QString ManyFontFamilies(int count)
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<span style=\"font-family:'Family %1'\">%2 </span>").arg(i).arg(Word(i));
    return html;
}

// A base letter followed by a combining acute accent, again and again, to about bytes of UTF-8.
inline QString CombiningRun(qsizetype bytes)
{
    return QStringLiteral("a\u0301").repeated(bytes / 3);
}

// A mail of count paragraphs, each with bold text and a link, as a long report is written.
inline QString LongParagraphs(int count)
{
    QString html;
    html.reserve(count * 200);
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p style=\"font-family:Georgia;margin:0 0 8px\">%1 <b>report</b> line with some ordinary words in it, "
                               "and <a href=\"https://example.com/%2\">a link</a> to more of the same.</p>\r\n")
                    .arg(Word(i))
                    .arg(i);
    return html;
}

} // namespace hostilehtml
