// PelvorSetup: after the utility library's start-up, edits the mail processor's settings file
// beside this program in the settings form, its one window. The program ends when the form closes.
#include "core/fPelvorSetup.h"
#include "core/uStartupMessages.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "util/uLibraryStartup.h"
#include <QApplication>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    const QString AppTitle = QStringLiteral("Email Processor Setup");
    platform::SetRuntimeDirVariable();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);

    std::unique_ptr<TfrmPelvorSetup> frmPelvorSetup;
    // A start that fails shows its message in an error box and ends the program.
    try {
        InitUtilityLibrary();
        frmPelvorSetup = std::make_unique<TfrmPelvorSetup>();
    } catch (...) {
        ShowStartupError(ExceptionMessage(std::current_exception()));
        return 1;
    }
    frmPelvorSetup->show();
    return app.exec();
}
