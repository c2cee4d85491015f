// How tall a page of the mail view can get. The view lays its page out on a single page of at
// most 8,388,607 pixels, its fixed-point limit; a page that grows past it makes the layout loop
// for ever. A mail can get there with a few bytes per line (an image, a margin or a line height
// of 20,000 pixels, a style sheet that makes every paragraph tall) or with enough lines, so the
// view checks every page against a bound taken from its formats before laying it out.
#pragma once
#include <QtGlobal>

class QFont;
class QTextDocument;

// What the view lets a page reach: well below the layout's limit.
constexpr qreal MailPageHeightLimit = 6000000;

// An upper bound of the page's height in pixels, at any width, where lines break between words
// only (as the view breaks them): every place where a line may break is taken as breaking, every
// line as tall as the block's largest font allows, and every image, margin, padding, border and
// spacing as adding its full height.
qreal MailPageHeightBound(const QTextDocument& page);

// For a page of plain text of the given characters in font whose lines wrap at wrapWidth pixels:
// how many lines (blocks) it may have and stay within the limit; 0 when its characters alone fill
// more.
qsizetype PlainPageLineLimit(qsizetype characters, const QFont& font, qreal wrapWidth);
// The width, at least minWidth, at which such a page's characters fill at most half the lines the
// limit allows, whatever their number: the other half is left for the page's lines.
int PlainPageWrapWidth(qsizetype characters, const QFont& font, int minWidth);
