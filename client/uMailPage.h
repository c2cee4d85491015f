// The engine's side of one mail view: an off-the-record profile that writes nothing, serves the
// view's one page from memory and refuses every other request, and a page that goes nowhere,
// opens no window, chooses no file and grants nothing.
#pragma once
#include <QAtomicInt>
#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves the view's current page, and only it, from memory.
class TMailPageSource : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void Serve(const QUrl& url, const QByteArray& html);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QUrl FUrl;
    QByteArray FHtml;
};

// Lets through only the top-level load of a page of the mail scheme: no image, style sheet,
// font, frame or link of a mail reaches the network or a file.
class TMailRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    int Refused() const { return FRefused.loadRelaxed(); }

private:
    QAtomicInt FRefused;
};

// An off-the-record profile (no cache, cookies or files of its own on disk) with the source and
// the guard installed, owned by parent; downloads are cancelled.
QWebEngineProfile* MakeMailPageProfile(TMailPageSource* source, TMailRequestGuard* guard, QObject* parent);

class TMailPage : public QWebEnginePage {
    Q_OBJECT
public:
    // A page that shows nothing but what Open loads; scripts of the mail, plugins, storage and
    // images are off.
    explicit TMailPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    // Loads url, the one navigation the page takes.
    void Open(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override;
    // Silent: the page shows no box of its own.
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line, const QString& source) override;

private:
    QUrl FOpening;
};
