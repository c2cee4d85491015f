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

// A newsletter as mailing programs write them, of about bytes bytes: a style sheet, a layout table
// three deep holding articles with a heading, paragraphs with bold text and links, a list and an
// image, a footer. The words are numbered throughout.
inline QString Newsletter(qsizetype bytes)
{
    int k = 0;
    const auto words = [&k](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << Word(k++);
        return out.join(QLatin1Char(' '));
    };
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

} // namespace hostilehtml
