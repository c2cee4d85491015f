// Pelvor, the mail processor: the utility library's start-up, one instance per user, the settings
// file beside the program, then the main window and its message loop.
#include "fMain.h"
#include "uGlobal.h"
#include "uPelvorParts.h"
#include "core/uStartupMessages.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "util/uLibraryStartup.h"
#include <QApplication>

int main(int argc, char** argv)
{
    platform::SetRuntimeDirVariable();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelvor"));
    // An error here (the runtime folder, the guard's lock file, reading the settings) ends the
    // program after its box.
    try {
        InitUtilityLibrary();
        if (!CheckSingleInstance())
            return 0;
        if (!PelvorApp().Initialize())
            return 0;
        TfrmMain frmMain(PelvorParts(QApplication::arguments().mid(1)));
        frmMain.show();
        frmMain.activateWindow();
        return QApplication::exec();
    } catch (...) {
        ShowStartupError(ExceptionMessage(std::current_exception()));
    }
    return 1;
}
