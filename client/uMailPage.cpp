/*
 * Sets up the engine side of one mail view: a profile that serves one page from memory, refuses
 * every other request and cancels downloads, and pages that refuse navigation, windows, files,
 * permissions and dialogs. TMailPageSource holds the one URL and HTML it will answer with, so
 * Serve must be given a page's URL before TMailPage::Open loads it. TMailRequestGuard sits in
 * front of every request of the profile and counts those it blocks. TMailPage::Open records the
 * URL it loads, and acceptNavigationRequest lets that load through once.
 */
#include "uMailPage.h"
#include "uMailPageEngine.h"
#include <QBuffer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>

void TMailPageSource::Serve(const QUrl& url, const QByteArray& html)
{
    // A later Serve replaces the pair, so a request for an earlier page's URL then fails.
    FUrl = url;
    FHtml = html;
}

void TMailPageSource::requestStarted(QWebEngineUrlRequestJob* job)
{
    // Anything but the current URL fetched with GET fails as not found, including a second page's
    // URL before Serve has been given it.
    if (job->requestUrl() != FUrl || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is a child of the job, so it is freed with the job.
    auto* page = new QBuffer(job);
    page->setData(FHtml);
    // The text is UTF-8 whatever a <meta> of the mail says: the mail file held it as text.
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), page);
}

void TMailRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Only a main-frame load of the mail scheme passes: an image, style sheet or frame of the mail
    // scheme is blocked like any other request.
    if (info.requestUrl().scheme().toLatin1() == MailPageScheme && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    // Counted before blocking; Refused reads this count for RefusedRequests.
    FRefused.fetchAndAddRelaxed(1);
    info.block(true);
}

QWebEngineProfile* MakeMailPageProfile(TMailPageSource* source, TMailRequestGuard* guard, QObject* parent)
{
    // With no storage name Qt keeps the profile in memory, so cache and cookies are set to match
    // and nothing is written to disk.
    auto* profile = new QWebEngineProfile(parent); // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(guard);
    profile->installUrlSchemeHandler(MailPageScheme, source);
    // The profile is the lambda's context, so the connection ends when the profile is deleted.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

TMailPage::TMailPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings* s = settings();
    // Every attribute in the list is turned off, the mail's scripts and image loading among them.
    for (const auto attribute : { QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::JavascriptCanOpenWindows,
                                  QWebEngineSettings::JavascriptCanAccessClipboard, QWebEngineSettings::JavascriptCanPaste,
                                  QWebEngineSettings::LocalStorageEnabled, QWebEngineSettings::PluginsEnabled,
                                  QWebEngineSettings::AutoLoadImages, QWebEngineSettings::AutoLoadIconsForPage,
                                  QWebEngineSettings::TouchIconsEnabled, QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                  QWebEngineSettings::LocalContentCanAccessFileUrls, QWebEngineSettings::HyperlinkAuditingEnabled,
                                  QWebEngineSettings::ErrorPageEnabled, QWebEngineSettings::FullScreenSupportEnabled,
                                  QWebEngineSettings::ScreenCaptureEnabled, QWebEngineSettings::WebGLEnabled,
                                  QWebEngineSettings::Accelerated2dCanvasEnabled, QWebEngineSettings::AllowRunningInsecureContent,
                                  QWebEngineSettings::AllowGeolocationOnInsecureOrigins,
                                  QWebEngineSettings::AllowWindowActivationFromJavaScript, QWebEngineSettings::DnsPrefetchEnabled,
                                  QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::NavigateOnDropEnabled,
                                  QWebEngineSettings::FocusOnNavigationEnabled })
        s->setAttribute(attribute, false);
    // Every feature a page asks for is denied.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) { setFeaturePermission(origin, feature, PermissionDeniedByUser); });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this, [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

void TMailPage::Open(const QUrl& url)
{
    // Set before load because acceptNavigationRequest is called during the load and compares
    // against it.
    FOpening = url;
    load(url);
}

bool TMailPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    // Only the load that Open asked for, once: a link, a form, a refresh or a frame goes nowhere.
    if (!isMainFrame || FOpening.isEmpty() || url != FOpening)
        return false;
    FOpening.clear();
    return true;
}

QWebEnginePage* TMailPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr; // every new window is refused
}

QStringList TMailPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes)
{
    Q_UNUSED(mode);
    Q_UNUSED(oldFiles);
    Q_UNUSED(acceptedMimeTypes);
    // An empty list chooses no file.
    return {};
}

void TMailPage::javaScriptAlert(const QUrl& origin, const QString& message)
{
    Q_UNUSED(origin);
    Q_UNUSED(message);
}

bool TMailPage::javaScriptConfirm(const QUrl& origin, const QString& message)
{
    Q_UNUSED(origin);
    Q_UNUSED(message);
    // False answers every confirm box as cancelled.
    return false;
}

bool TMailPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue, QString* result)
{
    Q_UNUSED(origin);
    Q_UNUSED(message);
    Q_UNUSED(defaultValue);
    Q_UNUSED(result);
    // False cancels the prompt and leaves result untouched.
    return false;
}

void TMailPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line, const QString& source)
{
    Q_UNUSED(level);
    Q_UNUSED(message);
    Q_UNUSED(line);
    Q_UNUSED(source);
}
