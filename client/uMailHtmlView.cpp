#include "uMailHtmlView.h"
#include "uMailHtmlBounds.h"
#include "uMailPageHeight.h"
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QSignalBlocker>

namespace {

// The narrowest width at which the text of a page too tall for its formats wraps, whatever the
// window's width, so that its height stays bounded; a page of more text wraps wider.
constexpr int TextOnlyWrapWidth = 760;

// Puts the page's text alone into page, for a page too tall for the layout with its formats; it
// wraps at a fixed width (wider for more text), and lines are joined when there are too many even
// so. Gives that width.
int KeepTextOnly(QTextDocument& page)
{
    QString text = page.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter); // the images
    // Measured on the text itself, so that the page is filled once: a block is costly to make.
    const qsizetype characters = text.size() + 1; // and the end of the last line
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    // So much text that it would fill more than the limit at the usual width wraps wider, leaving
    // room for its lines.
    const int width = PlainPageWrapWidth(characters, page.defaultFont(), TextOnlyWrapWidth);
    const qsizetype most = PlainPageLineLimit(characters, page.defaultFont(), width);
    if (most > 0 && lines > most) {
        // Too many lines even so: they are joined, a few at a time, with a space between (every
        // join-th line break stays).
        const qsizetype join = (lines + most - 1) / most;
        qsizetype breaks = 0;
        for (QChar& c : text)
            if (c == QLatin1Char('\n') && ++breaks % join != 0)
                c = QLatin1Char(' ');
    }
    page.setPlainText(text);
    return width;
}

} // namespace

TMailTextDocument::TMailTextDocument(QObject* parent)
    : QTextDocument(parent)
{
}

QVariant TMailTextDocument::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(name);
    ++FRefused;
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}

TMailHtmlView::TMailHtmlView(QWidget* parent)
    : QTextBrowser(parent)
    , FDocument(new TMailTextDocument(this))
{
    setDocument(FDocument);
    // Lines break between words only, as in a web browser: a word wider than its line goes past
    // it. Breaking anywhere would let a squeezed table cell put each character on a line of its
    // own, and no page height could be bounded.
    setWordWrapMode(QTextOption::WordWrap);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    SetDesignMode(QStringLiteral("off"));
}

void TMailHtmlView::WriteHtml(const QString& html)
{
    const QString page = BoundMailHtml(html);
    int textOnlyWidth = 0;
    const QSizeF pageSize = FDocument->pageSize();
    {
        // Not laid out while it is filled and checked: without a page size the layout does
        // nothing, and the view hears nothing of it that would set one again.
        const QSignalBlocker quiet(FDocument->documentLayout());
        FDocument->setPageSize(QSizeF(0, 0));
        setHtml(page);
        if (MailPageHeightBound(*FDocument) > MailPageHeightLimit)
            textOnlyWidth = KeepTextOnly(*FDocument);
    }
    // Each of these lays the page out again, as far as the view shows it.
    const LineWrapMode wrap = textOnlyWidth > 0 ? FixedPixelWidth : WidgetWidth;
    if (textOnlyWidth > 0)
        setLineWrapColumnOrWidth(textOnlyWidth);
    if (lineWrapMode() != wrap)
        setLineWrapMode(wrap);
    else if (wrap == WidgetWidth)
        FDocument->setPageSize(pageSize);
}

void TMailHtmlView::SetDesignMode(const QString& mode)
{
    FDesignMode = mode;
    const bool editable = mode == QLatin1String("On");
    setReadOnly(!editable);
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextBrowserInteraction);
}

QString TMailHtmlView::PageHtml() const
{
    const QString html = toHtml();
    const qsizetype start = html.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    return start < 0 ? html : html.mid(start);
}
