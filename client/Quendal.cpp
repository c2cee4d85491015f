// Quendal, the mail client: the utility library's start-up, the client's own start-up (its INI
// files or the chained hand-over, its folders), then one running client per session: a second
// start brings the running one forward and ends; otherwise the main window and the message loop.
#include "QuenGlb.h"
#include "fGlobalForm.h"
#include "fQuendalMain.h"
#include "uMailPageEngine.h"
#include "uStartupStop.h"
#include "core/uStartupMessages.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "util/Zstrrtns.h"
#include "util/uLibraryStartup.h"
#include <QApplication>
#include <exception>
#include <memory>

namespace {

int RunMainBlock()
{
    RestoreMsg = RegisterAppMessage(QStringLiteral("Quendal Restore Message"));
    if (platform::FindWindow(QLatin1String(QuendalFormClass), QLatin1String(QuendalCaption))) {
        platform::BroadcastSystemMessage(RestoreMsg, 0, 0);
        return 0;
    }
    auto QuendalForm = std::make_unique<TQuendalForm>();
    auto GlobalForm = std::make_unique<TGlobalForm>();
    QuendalForm->setWindowTitle(QLatin1String(QuendalCaption));
    QuendalForm->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    platform::SetRuntimeDirVariable();
    PrepareMailPageEngine();
    QApplication app(argc, argv);
    // The application's title, also of the boxes the start-up shows before any window.
    QApplication::setApplicationName(QLatin1String(QuendalCaption));
    int status = 1;
    try {
        InitUtilityLibrary();
        AnswerQuestionsWithoutAScreen();
        InitGlobals(QApplication::arguments().mid(1));
        status = RunMainBlock();
    } catch (const EStartupStopped&) {
        status = 1; // its message was shown
    } catch (...) {
        ShowStartupError(ExceptionMessage(std::current_exception()));
        status = 1;
    }
    DoneGlobals();
    return status;
}
