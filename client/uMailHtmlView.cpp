#include "uMailHtmlView.h"
#include "uMailHtmlBounds.h"
#include <QImage>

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
    setOpenLinks(false);
    setOpenExternalLinks(false);
    SetDesignMode(QStringLiteral("off"));
}

void TMailHtmlView::WriteHtml(const QString& html)
{
    const QString page = BoundMailHtml(html);
    // Without a page size the document is not laid out while it is filled; the layout starts when
    // the size is back, and then goes on in steps between other events.
    const QSizeF pageSize = FDocument->pageSize();
    FDocument->setPageSize(QSizeF());
    setHtml(page);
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
