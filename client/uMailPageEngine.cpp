#include "uMailPageEngine.h"
#include "platform/uProcess.h"
#include <QWebEngineUrlScheme>

const QByteArray MailPageScheme = QByteArrayLiteral("tarnwick-mail");

namespace {

// Adds a switch to the engine's command line unless the user's environment names it already.
void AddEngineSwitch(const QByteArray& name)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(name))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + name);
}

} // namespace

void PrepareMailPageEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QWebEngineUrlScheme scheme(MailPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not local (a local page may read files) and not secure: an origin of its own, which may
    // reach nothing else.
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    AddEngineSwitch("--disable-gpu");
    if (platform::RunsAsSuperUser())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
