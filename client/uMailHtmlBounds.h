// A received mail's HTML brought into a shape that the text view lays out in bounded time, since
// anyone can send it. The view's rich-text engine is recursive and far from linear: it lays out
// the cells of a table more than once, so the work on everything inside a table doubles with each
// table around it; it walks all open elements for each new one; it searches a word without a
// break from its start again for every line it fills; it makes a column for every spanned cell;
// it matches every style rule with every element. The HTML is read by libxml2's HTML parser (no
// network, the mail's own charset ignored: the text is ours, in UTF-8), its tree walked with an
// explicit stack and written anew. What lies past a limit is flattened into its text: its tags
// go, all its text stays, in order (a flattened cell ends with a space, a flattened row or table
// with a line break). The parser itself is kept off its own slow paths (crowded tags, end tags
// that match nothing). What the parser read as text stays text for the view: a script's text goes
// (the view runs none and shows none), a style sheet's is escaped. Nothing is added that loads
// from outside.
#pragma once
#include <QString>

struct TMailHtmlBounds {
    // Elements nested deeper than this are flattened (newsletters nest some 20 to 30 deep).
    int MaxDepth = 100;
    // Tables nested deeper than this are flattened (newsletters use 3 to 5 levels).
    int MaxTableDepth = 8;
    // The layout work all tables together may ask for, counted in bytes of text: a table counts
    // the text inside it, LineWork for each element inside that starts a line and CellWork for
    // each cell of its grid, twice that for each table around it (the view lays out a cell's
    // content again for each table around it). A table that would go past the budget is flattened.
    qint64 TableWork = 1000000;
    qint64 LineWork = 30;
    qint64 CellWork = 200;
    // The view matches every rule of its style sheets with every element: style sheets whose rules
    // would make rules times elements pass this are left out (their text is no text of the mail).
    qint64 StyleWork = 10000000;
    // colspan and rowspan are cut to this (each spanned column is made for every row).
    int MaxSpan = 1000;
    // A run of this many characters without a space gets a zero-width space after it, where the
    // line may break.
    int MaxRun = 1000;
    // A start tag with more attributes than this stays text: the parser compares each attribute
    // of a tag with all before it.
    int MaxAttributes = 100;
    // The parser looks for each end tag among all open elements; when that search has cost this
    // many steps, the rest of the mail is shown as its text, markup included.
    qint64 EndTagWork = 10000000;
};

// html, bounded as above. Throws std::bad_alloc when the parser runs out of memory.
QString BoundMailHtml(const QString& html, const TMailHtmlBounds& bounds = TMailHtmlBounds());
