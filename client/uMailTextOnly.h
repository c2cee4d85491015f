// A mail's page shown as its text alone, for a page the browser engine could not show in time
// (or whose renderer died): the text is made in one pass over the HTML, and the view lays out only
// the lines it shows, none of them longer than a bound, so the cost grows with the text and
// nothing else.
#pragma once
#include <QFutureWatcher>
#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <memory>

class QTimer;

// The text a reader sees of html: tags, comments, scripts, style sheets and the title left out,
// character references decoded, blanks folded as a browser folds them outside <pre>, a line break
// for each block. One pass; a tag that never ends ends the text, as it does in a browser.
QString MailTextOfHtml(QStringView html);

// text with a line break put in wherever a line would pass limit characters: at the last blank
// of the line's final stretch where there is one, else at the limit (never inside a surrogate
// pair).
QString WithBoundedLines(QStringView text, qsizetype limit);

class TMailTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The longest line the view lays out, in characters.
    static constexpr qsizetype LineLimit = 1000;
    explicit TMailTextView(QWidget* parent = nullptr);
    ~TMailTextView() override;
    // Shows the text of html, read-only. The text is made on a worker thread and put into the view
    // a piece at a time between other events, so that no length of text holds up the window;
    // Filled is emitted once all of it is shown. A later call drops what an earlier one has not
    // shown yet.
    void ShowTextOf(const QString& html);
    bool IsFilling() const { return FFilling; }

Q_SIGNALS:
    void Filled();

private:
    void FillStep();

    std::unique_ptr<QFutureWatcher<QString>> FMaking;
    QTimer* FStep;
    QString FPending;
    qsizetype FShown = 0;
    bool FFilling = false;
};
