#include "uMailHtmlView.h"
#include "uMailHtmlBounds.h"
#include "uMailPageHeight.h"
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QSignalBlocker>
#include <QStringList>

namespace {

// The width at which the text of a page too tall for its formats wraps, whatever the window's
// width, so that its height stays bounded.
constexpr int TextOnlyWrapWidth = 760;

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
    setLineWrapColumnOrWidth(TextOnlyWrapWidth);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    SetDesignMode(QStringLiteral("off"));
}

void TMailHtmlView::WriteHtml(const QString& html)
{
    const QString page = BoundMailHtml(html);
    LineWrapMode wrap = WidgetWidth;
    const QSizeF pageSize = FDocument->pageSize();
    {
        // Not laid out while it is filled and checked: without a page size the layout does
        // nothing, and the view hears nothing of it that would set one again.
        const QSignalBlocker quiet(FDocument->documentLayout());
        FDocument->setPageSize(QSizeF(0, 0));
        setHtml(page);
        if (MailPageHeightBound(*FDocument) > MailPageHeightLimit) {
            KeepTextOnly(*FDocument);
            wrap = FixedPixelWidth;
        }
    }
    if (lineWrapMode() != wrap)
        setLineWrapMode(wrap); // lays the page out at the new width
    else
        FDocument->setPageSize(pageSize);
}

void TMailHtmlView::KeepTextOnly(QTextDocument& page)
{
    QString text = page.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter); // the images
    page.setPlainText(text);
    const qsizetype most = PlainPageLineLimit(page, TextOnlyWrapWidth);
    if (most > 0 && page.blockCount() > most) {
        // Too many lines even so: they are joined, a few at a time, with a space between.
        const qsizetype join = (page.blockCount() + most - 1) / most;
        const QStringList lines = text.split(QLatin1Char('\n'));
        QStringList joined;
        joined.reserve(lines.size() / join + 1);
        for (qsizetype i = 0; i < lines.size(); i += join)
            joined << lines.mid(i, join).join(QLatin1Char(' '));
        page.setPlainText(joined.join(QLatin1Char('\n')));
    }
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
