#include "uMailHtmlView.h"
#include "uMailPage.h"
#include "uMailPageEngine.h"
#include "uMailTextOnly.h"
#include "util/uPlainText.h"
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <functional>
#include <memory>

namespace {

int PageTimeLimitMs = TMailHtmlView::DefaultPageTimeLimitMs;
int AnswerTimeLimitMs = 5000;

// Long tokens (a link of 190 characters) wrap in the window, as text does: in a link a break may
// fall anywhere, also where it makes a table's cell narrower.
const char WrapStyle[] = "html{overflow-wrap:break-word}a{overflow-wrap:anywhere}";

// The longest tooltip of a page that is shown, in characters and in lines, and its longest line
// (a tooltip wraps at blanks only: a longer run would pass the screen's edge).
constexpr qsizetype ToolTipCharacters = 1000;
constexpr int ToolTipLines = 20;
constexpr qsizetype ToolTipLineCharacters = 100;

// A page's tooltip as the page's text shows it (the engine hands it on as it stands, and a tooltip
// that starts with a tag would be read as HTML, images included), cut to a length that a tooltip
// can show: a page may give one of any length.
QString PageToolTip(const QString& text)
{
    QString cut = text.left(ToolTipCharacters);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    const bool shortened = cut.size() < text.size();
    cut = WithBoundedLines(cut, ToolTipLineCharacters);
    qsizetype at = -1;
    for (int line = 0; line < ToolTipLines && (at = cut.indexOf(QLatin1Char('\n'), at + 1)) >= 0; ++line) {
    }
    if (at >= 0)
        cut.truncate(at);
    if (shortened || at >= 0)
        cut += QChar(0x2026);
    return PlainToolTip(cut);
}

// JavaScript text of a string.
QString ScriptString(const QString& text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

} // namespace

// The engine's view of the page: its tooltips shown as plain text, and a context menu of editing
// entries alone (no save, open, back or reload).
class TMailWebView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;
    // Whether the page shown can be edited (the view knows).
    std::function<bool()> Editable;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange && toolTip() != FShownToolTip) {
            FShownToolTip = PageToolTip(toolTip());
            setToolTip(FShownToolTip);
        }
        return QWebEngineView::event(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!page())
            return;
        QMenu menu(this);
        const bool editable = Editable && Editable();
        if (editable)
            for (const auto action : { QWebEnginePage::Undo, QWebEnginePage::Redo, QWebEnginePage::Cut })
                menu.addAction(page()->action(action));
        menu.addAction(page()->action(QWebEnginePage::Copy));
        if (editable)
            menu.addAction(page()->action(QWebEnginePage::Paste));
        menu.addAction(page()->action(QWebEnginePage::SelectAll));
        menu.exec(event->globalPos());
    }

private:
    QString FShownToolTip;
};

void TMailHtmlView::SetPageTimeLimit(int ms)
{
    PageTimeLimitMs = ms;
}

void TMailHtmlView::SetAnswerTimeLimit(int ms)
{
    AnswerTimeLimitMs = ms;
}

TMailHtmlView::TMailHtmlView(QWidget* parent)
    : QWidget(parent)
    , FSource(new TMailPageSource(this))
    , FGuard(new TMailRequestGuard(this))
    , FStyleId(QStringLiteral("s") + QUuid::createUuid().toString(QUuid::Id128))
{
    FProfile = MakeMailPageProfile(FSource, FGuard, this);
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FWebView = new TMailWebView(this);
    FWebView->Editable = [this] { return FState == TPageState::Shown && FDesignMode == QLatin1String("On"); };
    FTextView = new TMailTextView(this);
    FStack->addWidget(FWebView);
    FStack->addWidget(FTextView);
    setFocusProxy(FWebView);
    FWatchdog = new QTimer(this);
    FWatchdog->setSingleShot(true);
    connect(FWatchdog, &QTimer::timeout, this, [this] {
        if (FState == TPageState::Loading)
            ShowTextOnly();
    });
    // A page the engine holds nothing of until the first WriteHtml.
    StartPage(new TMailPage(FProfile, this));
}

TMailHtmlView::~TMailHtmlView()
{
    // Every page goes before the profile it belongs to.
    delete FWebView;
    delete FPage;
    for (const QPointer<TMailPage>& page : FRetired)
        delete page.data();
    delete FProfile;
}

void TMailHtmlView::StartPage(TMailPage* page)
{
    RetirePage();
    FPage = page;
    FWebView->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) { PageLoaded(page, ok); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
        if (page == FPage && FState != TPageState::TextOnly)
            ShowTextOnly();
    });
}

void TMailHtmlView::RetirePage()
{
    if (!FPage)
        return;
    // Deleting the page is what ends its renderer's work: stopping it leaves a busy renderer busy.
    FPage->disconnect(this);
    FRetired.emplace_back(FPage);
    FPage->deleteLater();
    FPage = nullptr;
    std::erase_if(FRetired, [](const QPointer<TMailPage>& retired) { return retired.isNull(); });
}

void TMailHtmlView::WriteHtml(const QString& html)
{
    FGiven = html;
    FState = TPageState::Loading;
    const QUrl url(QStringLiteral("%1:page/%2").arg(QString::fromLatin1(MailPageScheme)).arg(++FPageNumber));
    FSource->Serve(url, html.toUtf8());
    auto* page = new TMailPage(FProfile, this);
    StartPage(page);
    FStack->setCurrentWidget(FWebView);
    FWatchdog->start(PageTimeLimitMs);
    page->Open(url);
}

QString TMailHtmlView::FinishScript() const
{
    // Run in the view's own world (the mail's scripts do not run): design mode as the view has
    // it, the view's style, and the page's height, which the engine answers once it has laid the
    // page out.
    return QStringLiteral("(function(){var d=document;d.designMode=%1;"
                          "if(!d.getElementById(%2)){var s=d.createElement('style');s.id=%2;s.textContent=%3;"
                          "(d.head||d.documentElement).appendChild(s);}"
                          "return d.documentElement?d.documentElement.scrollHeight:0;})()")
        .arg(ScriptString(FDesignMode == QLatin1String("On") ? QStringLiteral("on") : QStringLiteral("off")), ScriptString(FStyleId),
             ScriptString(QString::fromLatin1(WrapStyle)));
}

void TMailHtmlView::PageLoaded(TMailPage* page, bool ok)
{
    if (page != FPage || FState != TPageState::Loading)
        return;
    if (!ok) {
        ShowTextOnly();
        return;
    }
    QPointer<TMailHtmlView> self(this);
    page->runJavaScript(FinishScript(), QWebEngineScript::ApplicationWorld, [self, page](const QVariant&) {
        if (self && page == self->FPage && self->FState == TPageState::Loading)
            self->Settle(TPageState::Shown);
    });
}

void TMailHtmlView::ShowTextOnly()
{
    // The page goes with its renderer's work; an idle page, which loads nothing, takes its place.
    StartPage(new TMailPage(FProfile, this));
    FTextView->ShowTextOf(FGiven);
    FStack->setCurrentWidget(FTextView);
    Settle(TPageState::TextOnly);
}

void TMailHtmlView::Settle(TPageState state)
{
    FWatchdog->stop();
    FState = state;
    Q_EMIT PageSettled();
}

void TMailHtmlView::SetDesignMode(const QString& mode)
{
    FDesignMode = mode;
    // The text-only view stays read-only: what is written of such a page is what the view was given.
    if (FState == TPageState::Shown)
        FPage->runJavaScript(FinishScript(), QWebEngineScript::ApplicationWorld);
}

bool TMailHtmlView::IsSettled() const
{
    return FState == TPageState::Shown || (FState == TPageState::TextOnly && !FTextView->IsFilling());
}

bool TMailHtmlView::WaitForSettled()
{
    if (IsSettled())
        return true;
    QEventLoop wait;
    connect(this, &TMailHtmlView::PageSettled, &wait, [this, &wait] {
        if (IsSettled())
            wait.quit();
    });
    connect(FTextView, &TMailTextView::Filled, &wait, &QEventLoop::quit);
    // The watchdog settles the page and the text comes in steps; this limit only guards against
    // an engine that never answers.
    QTimer::singleShot(PageTimeLimitMs + AnswerTimeLimitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    return IsSettled();
}

std::optional<QVariant> TMailHtmlView::AskShownPage(const QString& script)
{
    struct TAnswer {
        std::optional<QVariant> Value;
        QEventLoop* Wait = nullptr;
    };
    auto answer = std::make_shared<TAnswer>();
    QEventLoop wait;
    answer->Wait = &wait;
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& value) {
        answer->Value = value;
        if (answer->Wait)
            answer->Wait->quit();
    });
    if (!answer->Value) {
        connect(this, &TMailHtmlView::PageSettled, &wait, &QEventLoop::quit);
        connect(FPage, &QWebEnginePage::renderProcessTerminated, &wait, &QEventLoop::quit);
        QTimer::singleShot(AnswerTimeLimitMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->Wait = nullptr; // a late answer finds no one waiting
    return answer->Value;
}

std::optional<QVariant> TMailHtmlView::AskPage(const QString& script)
{
    if (!WaitForSettled() || FState != TPageState::Shown)
        return std::nullopt;
    return AskShownPage(script);
}

std::optional<QString> TMailHtmlView::ReadPageHtml()
{
    // A page stopped, or whose renderer ended, writes what it was given, its text shown or not.
    if (FState == TPageState::TextOnly)
        return FGiven;
    if (!WaitForSettled())
        return std::nullopt;
    if (FState != TPageState::Shown)
        return FGiven;
    // A copy of the root without the view's style, so that the page keeps it.
    const std::optional<QVariant> html = AskShownPage(
        QStringLiteral("(function(){var r=document.documentElement.cloneNode(true);var s=r.querySelector('#'+%1);"
                       "if(s)s.remove();return r.outerHTML;})()")
            .arg(ScriptString(FStyleId)));
    if (!html || html->typeId() != QMetaType::QString)
        return FState == TPageState::TextOnly ? std::optional<QString>(FGiven) : std::nullopt;
    return html->toString();
}

std::optional<QString> TMailHtmlView::ReadPageText()
{
    if (!WaitForSettled())
        return std::nullopt;
    if (FState == TPageState::Shown) {
        const std::optional<QVariant> text = AskShownPage(QStringLiteral("document.body?document.body.innerText:''"));
        if (text && text->typeId() == QMetaType::QString)
            return text->toString();
        if (FState != TPageState::TextOnly)
            return std::nullopt;
    }
    return FTextView->toPlainText();
}

int TMailHtmlView::RefusedRequests() const
{
    return FGuard->Refused();
}

QWidget* TMailHtmlView::PageWidget() const
{
    return FWebView->focusProxy() ? FWebView->focusProxy() : FWebView;
}

QWidget* TMailHtmlView::TextWidget() const
{
    return FTextView;
}
