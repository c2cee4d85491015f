// The view of a mail's HTML body: shown read-only like a browser page, or edited in place. The
// page is laid out by the browser engine in a process of its own, so no mail can keep this
// window waiting: opening a mail returns at once and the page comes when the engine has it. A page
// not finished within a time limit, or whose renderer ends, is deleted (its work with it) and the
// mail is shown as its text alone. Nothing of a mail is fetched or opened: the page is served from
// memory and every other request is refused, links and new windows go nowhere, the mail's scripts
// do not run, and a tooltip of the page is shown as plain text.
#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

class QStackedLayout;
class QVariant;
class QWebEngineProfile;
class TMailPage;
class TMailPageSource;
class TMailRequestGuard;
class TMailTextView;
class TMailWebView;

class TMailHtmlView : public QWidget {
    Q_OBJECT
public:
    enum class TPageState {
        Loading, // the engine has the page and has not finished it
        Shown, // the engine finished the page: it is shown as the mail made it
        TextOnly, // the page was stopped or its renderer ended: the mail's text is shown
    };

    explicit TMailHtmlView(QWidget* parent = nullptr);
    ~TMailHtmlView() override;

    // Replaces the page by html and returns at once.
    void WriteHtml(const QString& html);
    // A blank page.
    void Clear() { WriteHtml(QString()); }
    // "On": the page can be edited; anything else: read-only, as a page in a browser. Set again
    // on every page once it has loaded.
    void SetDesignMode(const QString& mode);
    QString DesignMode() const { return FDesignMode; }
    TPageState State() const { return FState; }
    // The page is shown, or its text is, whole.
    bool IsSettled() const;
    // What the last WriteHtml was given.
    const QString& GivenHtml() const { return FGiven; }

    // The page's HTML, its root element's outer HTML as the engine holds it (edits included,
    // nothing this view added for showing it), for a page the engine finished; for a page that
    // was stopped or whose renderer ended, the HTML the view was given. Waits, with the window
    // answering, for a page still loading and then for the engine's answer, each within its time
    // limit; nothing when the answer does not come.
    std::optional<QString> ReadPageHtml();
    // The text the page shows (the engine's text of the page, or the text-only view's text), read
    // as ReadPageHtml reads the HTML.
    std::optional<QString> ReadPageText();
    // The value of a script of the view's own, run in its own world on a page the engine
    // finished (the mail's scripts stay off); nothing for any other page or without an answer.
    std::optional<QVariant> AskPage(const QString& script);

    // Requests the engine refused for the pages of this view.
    int RefusedRequests() const;
    // The widget the engine draws the page into (for tests that point at the page).
    QWidget* PageWidget() const;
    QWidget* TextWidget() const;

    // How long a page may take to finish before it is stopped, and how long an answer of the
    // engine is waited for (tests and benches set them).
    static constexpr int DefaultPageTimeLimitMs = 3000;
    static void SetPageTimeLimit(int ms);
    static void SetAnswerTimeLimit(int ms);

Q_SIGNALS:
    // The page left Loading: it is shown, or its text is.
    void PageSettled();

private:
    void StartPage(TMailPage* page);
    void RetirePage();
    void PageLoaded(TMailPage* page, bool ok);
    void ShowTextOnly();
    void Settle(TPageState state);
    bool WaitForSettled();
    std::optional<QVariant> AskShownPage(const QString& script);
    QString FinishScript() const;

    QWebEngineProfile* FProfile;
    TMailPageSource* FSource;
    TMailRequestGuard* FGuard;
    QStackedLayout* FStack;
    TMailWebView* FWebView;
    TMailTextView* FTextView;
    TMailPage* FPage = nullptr;
    std::vector<QPointer<TMailPage>> FRetired;
    class QTimer* FWatchdog;
    QString FGiven;
    QString FDesignMode = QStringLiteral("off");
    TPageState FState = TPageState::TextOnly;
    quint64 FPageNumber = 0;
    // The id of the style element this view puts into its pages (see FinishScript).
    QString FStyleId;
};
