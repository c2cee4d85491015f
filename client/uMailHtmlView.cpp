#include "uMailHtmlView.h"
#include "uMailHtmlBounds.h"
#include "uMailPageHeight.h"
#include <QImage>
#include <QScrollBar>
#include <QStringList>

namespace {

// The width at which the text of a page too tall for its formats wraps, whatever the window's
// width, so that its height stays bounded.
constexpr int TextOnlyWrapWidth = 760;

} // namespace

TMailTextDocument::TMailTextDocument(QObject* parent, int refused)
    : QTextDocument(parent)
    , FRefused(refused)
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
    // Filled and checked while no view shows it: the document has no layout yet.
    auto* page = new TMailTextDocument(this, FDocument->RefusedResources());
    page->setDefaultFont(FDocument->defaultFont());
    page->setDefaultStyleSheet(FDocument->defaultStyleSheet());
    page->setDocumentMargin(FDocument->documentMargin());
    page->setUndoRedoEnabled(false);
    page->setHtml(BoundMailHtml(html));
    LineWrapMode wrap = WidgetWidth;
    if (MailPageHeightBound(*page) > MailPageHeightLimit) {
        KeepTextOnly(*page);
        wrap = FixedPixelWidth;
    }
    page->setUndoRedoEnabled(FDocument->isUndoRedoEnabled());
    page->setModified(false);
    // The old page is emptied first, so that a new wrap mode lays nothing out again.
    FDocument->clear();
    setLineWrapMode(wrap);
    setDocument(page);
    delete FDocument;
    FDocument = page;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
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
