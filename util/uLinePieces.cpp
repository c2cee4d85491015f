/*
 * Searches backward from the length for a break character, then checks for a surrogate pair.
 */
#include "uLinePieces.h"

qsizetype LinePieceEnd(QStringView text, qsizetype from, qsizetype end, qsizetype length, QStringView breakAfter)
{
    qsizetype cut = from + length;
    if (cut >= end)
        return end;
    // For example, with from 0 and length 40, j runs from 40 down to 31, so the characters 30 to
    // 39 are tried.
    for (qsizetype j = cut; j > from + length * 3 / 4; --j)
        if (breakAfter.contains(text.at(j - 1)))
            return j;
    if (text.at(cut - 1).isHighSurrogate())
        cut += cut - 1 > from ? -1 : 1;
    return cut;
}
