// libxml2's HTML parser (2.9) compares each attribute of a start tag with every attribute before
// it, so one tag of a million attributes takes hours. Before the parser sees the HTML, every start
// tag with more than a given number of attributes has its "<" written as "&lt;": the parser then
// reads the tag as text (all of it stays visible) and goes on after it.
//
// A start tag is read here exactly as that parser reads it, from every "<" followed by a letter,
// whatever comes before (a comment, a script, a quoted value may hide a tag from a simpler scan),
// so no tag the parser will see is missed. Escaping a "<" changes no other tag's extent.
#pragma once
#include <QByteArray>

// html with every crowded start tag escaped; unchanged when there is none.
QByteArray EscapeCrowdedTags(const QByteArray& html, int maxAttributes);
