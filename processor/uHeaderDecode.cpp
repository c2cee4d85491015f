// The receiver's decoder of MIME encoded words (RFC 2047) in header values.
#include "uReceiver.h"
#include "mail/uMailCharset.h"

namespace {

// The test of an encoded word: W holds "=?" and, after it, a last "?=" with something between
// them besides the charset name. start/end: where "=?" begins and the last "?=" begins;
// charset and text: the name before the first "?" inside, and the rest ("B?..." or "Q?...").
struct TEncodedWordParts {
    qsizetype start = -1;
    qsizetype end = -1;
    QString charset;
    QString text;
};

bool FindEncodedWord(const QString& W, TEncodedWordParts& parts)
{
    const qsizetype p = W.indexOf(QLatin1String("=?"));
    if (p < 0)
        return false;
    const qsizetype q = W.lastIndexOf(QLatin1String("?="));
    if (q <= 0 || q < p + 2)
        return false;
    QString inner = W.mid(p + 2, q - p - 2);
    const qsizetype mark = inner.indexOf(QLatin1Char('?'));
    if (mark >= 0) {
        parts.charset = inner.left(mark);
        inner.remove(0, mark + 1);
    }
    if (inner.isEmpty())
        return false;
    parts.start = p;
    parts.end = q;
    parts.text = inner;
    return true;
}

int Base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 0;  // the pad character, or a character outside the alphabet
}

// Four characters at a time; a trailing group of fewer than four is ignored.
QByteArray DecodeBForm(const QString& text)
{
    QByteArray out;
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
        const int a = Base64Value(text[i]), b = Base64Value(text[i + 1]);
        const int c = Base64Value(text[i + 2]), d = Base64Value(text[i + 3]);
        out.append(static_cast<char>(a * 4 + b / 16));
        if (text[i + 2] == QLatin1Char('='))
            continue;
        out.append(static_cast<char>((b % 16) * 16 + c / 4));
        if (text[i + 3] == QLatin1Char('='))
            continue;
        out.append(static_cast<char>((c % 4) * 64 + d));
    }
    return out;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QByteArray DecodeQForm(const QString& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            out.append(' ');
        } else if (c == QLatin1Char('=')) {
            if (i + 2 >= text.size())
                break;  // a cut-off escape at the end gives nothing
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                out.append('=');  // not an escape: the characters stand for themselves
                continue;
            }
            out.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c.unicode() < 0x80) {
            out.append(static_cast<char>(c.unicode()));
        } else {
            out.append(QString(c).toUtf8());
        }
    }
    return out;
}

} // namespace

QString DecodeEncodedWord(const QString& W)
{
    TEncodedWordParts parts;
    if (!FindEncodedWord(W, parts))
        return W;
    const QChar form = parts.text[0].toUpper();
    const QString encoded = parts.text.mid(2);
    QString decoded;
    if (form == QLatin1Char('B'))
        decoded = MailCharsetToUnicode(DecodeBForm(encoded), parts.charset.toLatin1());
    else if (form == QLatin1Char('Q'))
        decoded = MailCharsetToUnicode(DecodeQForm(encoded), parts.charset.toLatin1());
    QString R = W.left(parts.start) + decoded + W.mid(parts.end + 2);
    const qsizetype nul = R.indexOf(QChar(0));
    if (nul >= 0)
        R.truncate(nul);
    if (R.contains(QLatin1String("***SPAM***"))) {
        const qsizetype dash = R.indexOf(QLatin1Char('-'));
        if (dash >= 0)
            R = R.mid(dash + 1);
    }
    return R;
}

void TMailReceiver::SplitString(const QString& Delimiter, const QString& S, QStringList& List)
{
    List.clear();
    qsizetype from = 0;
    for (qsizetype at = S.indexOf(Delimiter); at >= 0; at = S.indexOf(Delimiter, from)) {
        List.append(S.mid(from, at - from));
        from = at + Delimiter.size();
    }
    if (from < S.size())
        List.append(S.mid(from));
}

QString TMailReceiver::DecodeHeader(const QString& S)
{
    TEncodedWordParts whole;
    if (!FindEncodedWord(S, whole))
        return S;
    QStringList pieces;
    SplitString(QStringLiteral(" "), S, pieces);
    QString result;
    int spaces = 0;  // the spaces between the last piece written and the next one
    bool lastWasEncoded = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            ++spaces;
        const QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        TEncodedWordParts parts;
        const bool encoded = FindEncodedWord(piece, parts);
        // White space between two encoded words is not part of the text (RFC 2047, 6.2).
        if (!(encoded && lastWasEncoded))
            result += QString(spaces, QLatin1Char(' '));
        spaces = 0;
        result += DecodeEncodedWord(piece);
        lastWasEncoded = encoded;
    }
    result += QString(spaces, QLatin1Char(' '));
    return result;
}
