#include "uMailHtmlView.h"
#include <QImage>
#include <QRegularExpression>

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
    static const QRegularExpression emptyBorderedBlock(
        QStringLiteral("<div\\b[^>]*border-top[^>]*>\\s*</div\\s*>"), QRegularExpression::CaseInsensitiveOption);
    QString page = html;
    page.replace(emptyBorderedBlock, QStringLiteral("<hr />"));
    setHtml(page);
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
