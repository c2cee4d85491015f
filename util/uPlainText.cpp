/*
 * Each box and label has its text format set to plain before it gets a text. Tool tips have no
 * format of their own, so their text is escaped as HTML.
 */
#include "uPlainText.h"
#include <QLabel>
#include <memory>

QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QWidget* parent)
{
    auto* box = new QMessageBox(icon, title, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

QMessageBox::StandardButton ShowPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    // The unique_ptr deletes the box once exec returns, and also when exec throws.
    const std::unique_ptr<QMessageBox> box(NewPlainMessageBox(icon, title, text, buttons, parent));
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    // exec gives the chosen standard button's value as an int.
    return QMessageBox::StandardButton(box->exec());
}

void ShowAsPlainText(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QString lines = text;
    // CR LF is replaced first, so that the lone-CR rule does not turn it into two line breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // With pre-wrap, spaces and line breaks are kept while long lines still wrap.
    return QLatin1String("<p style='white-space:pre-wrap'>") + lines.toHtmlEscaped() + QLatin1String("</p>");
}
