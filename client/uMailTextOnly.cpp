#include "uMailTextOnly.h"
#include "util/uLinePieces.h"
#include <QTextCursor>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <array>

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Elements whose start or end begins a new line of text.
bool IsBlockElement(QStringView name)
{
    static const std::array<const char*, 32> blocks { "p", "div", "br", "tr", "li", "ul", "ol", "dl", "dt", "dd", "table", "tbody",
                                                      "thead", "tfoot", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "pre", "blockquote",
                                                      "address", "center", "section", "article", "header", "footer", "form", "caption", "body" };
    for (const char* block : blocks)
        if (name.compare(QLatin1String(block), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Elements whose content is no text of the page (or whose text is not read as markup).
enum class TRawContent { None, Hidden, Text, RestIsText };

TRawContent RawContentOf(QStringView name)
{
    for (const char* hidden : { "script", "style", "title", "noscript", "noembed", "noframes", "iframe", "template" })
        if (name.compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0)
            return TRawContent::Hidden;
    for (const char* text : { "textarea", "xmp" })
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return TRawContent::Text;
    if (name.compare(QLatin1String("plaintext"), Qt::CaseInsensitive) == 0)
        return TRawContent::RestIsText;
    return TRawContent::None;
}

// The character a reference stands for, or a null character when it is none that this reads;
// length is set to what it takes, ";" included.
QString Reference(QStringView html, qsizetype at, qsizetype& length)
{
    constexpr qsizetype longest = 12;
    const qsizetype end = html.indexOf(QLatin1Char(';'), at + 1);
    if (end < 0 || end - at > longest)
        return QString();
    const QStringView body = html.mid(at + 1, end - at - 1);
    length = end - at + 1;
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const std::array<std::pair<const char*, char16_t>, 10> named { { { "amp", u'&' }, { "lt", u'<' }, { "gt", u'>' },
                                                                           { "quot", u'"' }, { "apos", u'\'' }, { "nbsp", u'\u00A0' },
                                                                           { "copy", u'\u00A9' }, { "reg", u'\u00AE' },
                                                                           { "mdash", u'\u2014' }, { "ndash", u'\u2013' } } };
    for (const auto& [name, c] : named)
        if (body.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString(QChar(c));
    return QString();
}

// Where the tag that starts at at ends (its ">"), quoted values passed over; -1 when it never
// ends.
qsizetype TagEnd(QStringView html, qsizetype at)
{
    QChar quote;
    QChar before; // the last character before this one that is no blank
    for (qsizetype i = at; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // Only a quote that opens a value quotes; one inside a name or a bare value does not.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && before == QLatin1Char('='))
            quote = c;
        else if (c == QLatin1Char('>'))
            return i;
        if (!IsBlank(c))
            before = c;
    }
    return -1;
}

class TTextWriter {
public:
    explicit TTextWriter(qsizetype size) { FText.reserve(size); }
    void Character(QChar c, bool preformatted)
    {
        if (preformatted) {
            FBlank = false;
            FText += c == QLatin1Char('\r') ? QLatin1Char('\n') : c;
            return;
        }
        if (IsBlank(c)) {
            FBlank = !FText.isEmpty() && !FText.endsWith(QLatin1Char('\n'));
            return;
        }
        Text(QStringView(&c, 1));
    }
    void Text(QStringView text)
    {
        if (FBlank)
            FText += QLatin1Char(' ');
        FBlank = false;
        FText += text;
    }
    // A block starts on a new line (blocks one after another make one line break); a <br>
    // always breaks the line.
    void LineBreak(bool forced)
    {
        FBlank = false;
        while (FText.endsWith(QLatin1Char(' ')))
            FText.chop(1);
        if (!forced && (FText.isEmpty() || FText.endsWith(QLatin1Char('\n'))))
            return;
        FText += QLatin1Char('\n');
    }
    void Blank() { FBlank = !FText.isEmpty() && !FText.endsWith(QLatin1Char('\n')); }
    // The text, without the line breaks and blanks after its last line.
    QString Take()
    {
        qsizetype end = FText.size();
        while (end > 0 && (FText.at(end - 1) == QLatin1Char('\n') || FText.at(end - 1) == QLatin1Char(' ')))
            --end;
        FText.truncate(end);
        return std::move(FText);
    }

private:
    QString FText;
    bool FBlank = false;
};

} // namespace

QString MailTextOfHtml(QStringView html)
{
    TTextWriter out(html.size());
    int preformatted = 0;
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('\r') && i + 1 < n && html.at(i + 1) == QLatin1Char('\n')) {
            ++i; // CR LF is one line break, as a lone CR is
            continue;
        }
        if (c == QLatin1Char('&')) {
            qsizetype length = 1;
            const QString decoded = Reference(html, i, length);
            if (decoded.isEmpty()) {
                out.Text(QStringView(&c, 1));
                ++i;
            } else {
                out.Text(decoded);
                i += length;
            }
            continue;
        }
        if (c != QLatin1Char('<') || i + 1 >= n) {
            if (preformatted > 0 || IsBlank(c) || c == QLatin1Char('<')) {
                out.Character(c, preformatted > 0);
                ++i;
                continue;
            }
            // A run of plain characters goes in whole.
            qsizetype end = i + 1;
            while (end < n && !IsBlank(html.at(end)) && html.at(end) != QLatin1Char('<') && html.at(end) != QLatin1Char('&'))
                ++end;
            out.Text(html.mid(i, end - i));
            i = end;
            continue;
        }
        const QChar next = html.at(i + 1);
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            // A document type, a conditional mark of an office client or a processing instruction.
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = next == QLatin1Char('/');
        const qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || !IsAsciiLetter(html.at(nameStart))) {
            out.Character(c, preformatted > 0);
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && (html.at(nameEnd).isLetterOrNumber() && html.at(nameEnd).unicode() < 128))
            ++nameEnd;
        const QStringView name = html.mid(nameStart, nameEnd - nameStart);
        const qsizetype end = TagEnd(html, nameEnd);
        if (end < 0)
            break; // a tag cut off at the end of the page shows nothing
        i = end + 1;
        if (name.compare(QLatin1String("pre"), Qt::CaseInsensitive) == 0)
            preformatted = std::max(0, preformatted + (closing ? -1 : 1));
        if (name.compare(QLatin1String("br"), Qt::CaseInsensitive) == 0) {
            out.LineBreak(true);
            continue;
        }
        if (IsBlockElement(name)) {
            out.LineBreak(false);
            continue;
        }
        if (name.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0) {
            out.Blank();
            continue;
        }
        if (closing)
            continue;
        const TRawContent raw = RawContentOf(name);
        if (raw == TRawContent::None)
            continue;
        if (raw == TRawContent::RestIsText) {
            out.Text(html.mid(i));
            break;
        }
        // Up to the element's own end tag, read as text, not markup.
        const qsizetype close = html.indexOf(QStringLiteral("</") + name.toString(), i, Qt::CaseInsensitive);
        const qsizetype contentEnd = close < 0 ? n : close;
        if (raw == TRawContent::Text)
            out.Text(html.mid(i, contentEnd - i));
        i = contentEnd;
    }
    return out.Take();
}

QString WithBoundedLines(QStringView text, qsizetype limit)
{
    QString bounded;
    bounded.reserve(text.size() + text.size() / std::max<qsizetype>(limit, 1) + 1);
    for (qsizetype lineStart = 0; lineStart <= text.size();) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        for (qsizetype from = lineStart;;) {
            const qsizetype to = LinePieceEnd(text, from, lineEnd, limit, u" ");
            QStringView piece = text.mid(from, to - from);
            if (to == lineEnd) {
                bounded += piece;
                break;
            }
            // A piece cut at a blank ends with the line break in the blank's place.
            if (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            bounded += piece;
            bounded += QLatin1Char('\n');
            from = to;
        }
        if (lineEnd < text.size())
            bounded += QLatin1Char('\n');
        lineStart = lineEnd + 1;
    }
    return bounded;
}

namespace {

// How many characters the view takes in one step between other events.
constexpr qsizetype FillPiece = 256 * 1024;

} // namespace

TMailTextView::TMailTextView(QWidget* parent)
    : QPlainTextEdit(parent)
    , FStep(new QTimer(this))
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(FStep, &QTimer::timeout, this, &TMailTextView::FillStep);
}

TMailTextView::~TMailTextView()
{
    // A text still being made is left to its thread; no one hears of it.
    if (FMaking)
        FMaking->disconnect(this);
}

void TMailTextView::ShowTextOf(const QString& html)
{
    FStep->stop();
    if (FMaking)
        FMaking->disconnect(this);
    FPending.clear();
    clear();
    FFilling = true;
    FMaking = std::make_unique<QFutureWatcher<QString>>();
    connect(FMaking.get(), &QFutureWatcher<QString>::finished, this, [this] {
        FPending = FMaking->result();
        FShown = 0;
        FStep->start(0);
    });
    FMaking->setFuture(QtConcurrent::run([html] { return WithBoundedLines(MailTextOfHtml(html), LineLimit); }));
}

void TMailTextView::FillStep()
{
    qsizetype end = std::min(FPending.size(), FShown + FillPiece);
    // A piece ends with a line: lines are short, so one ends not far back.
    if (end < FPending.size()) {
        const qsizetype lineEnd = FPending.lastIndexOf(QLatin1Char('\n'), end - 1);
        if (lineEnd > FShown)
            end = lineEnd + 1;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(FPending).mid(FShown, end - FShown).toString());
    FShown = end;
    if (FShown < FPending.size())
        return;
    FStep->stop();
    FPending.clear();
    FFilling = false;
    moveCursor(QTextCursor::Start);
    Q_EMIT Filled();
}
