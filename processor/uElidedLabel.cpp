#include "uElidedLabel.h"
#include "util/uPlainText.h"
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    ShowAsPlainText(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TElidedLabel::SetText(const QString& text)
{
    setText(text);
    UpdateToolTip();
}

QString TElidedLabel::OneLine() const
{
    // Line breaks (a folded header, a CR LF in a subject) would need a second line the label
    // does not have.
    QString line = text();
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

int TElidedLabel::TextWidth() const
{
    return qMax(0, contentsRect().width() - 2 * margin());
}

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(OneLine(), FElideMode, TextWidth());
}

bool TElidedLabel::IsElided() const
{
    return ShownText() != OneLine();
}

QSize TElidedLabel::sizeHint() const
{
    const QMargins cm = contentsMargins();
    const int m = margin();
    return QSize(cm.left() + cm.right() + 2 * m, fontMetrics().height() + cm.top() + cm.bottom() + 2 * m);
}

QSize TElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);  // the frame only; the text is drawn here, cut to fit
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), ShownText(), foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void TElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)  // bold takes more room
        UpdateToolTip();
}

void TElidedLabel::UpdateToolTip()
{
    // Its line breaks stay, and a long text wraps in the tip instead of making it as wide as the text.
    setToolTip(IsElided() ? PlainToolTip(text()) : QString());
}
