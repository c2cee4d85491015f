// A one-line value label that never asks for more room than the window gives it: a text wider
// than the label is cut with "..." at its end and shown whole in the tool tip. A plain QLabel
// asks for the width of its whole text, and its window grows to give it (a status naming twelve
// recipients, or a subject of 100 KB, would stretch the window to thousands of pixels).
#pragma once
#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    // Sets the text (plain text: markup in it is shown as it stands) and, when it does not fit,
    // the tool tip with the whole text.
    void SetText(const QString& text);
    // The text as painted: on one line, cut to the label's width.
    QString ShownText() const;
    // Where a text that does not fit is cut: at its end (the default) or, for a path whose file
    // name matters, in its middle.
    void SetElideMode(Qt::TextElideMode mode)
    {
        FElideMode = mode;
        update();
    }
    bool IsElided() const;

    // One line high; no width of its own, the layout gives what there is.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString OneLine() const;
    int TextWidth() const;
    void UpdateToolTip();

    Qt::TextElideMode FElideMode = Qt::ElideRight;
};
