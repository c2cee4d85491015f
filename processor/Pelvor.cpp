// Pelvor, the mail processor: one instance per user, the settings file beside the program, then
// the main window and its message loop.
#include "fMain.h"
#include "uGlobal.h"
#include "uPelvorParts.h"
#include "platform/uSysUtils.h"
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelvor"));
    if (!CheckSingleInstance())
        return 0;
    if (!PelvorApp().Initialize())
        return 0;
    try {
        TfrmMain frmMain(PelvorParts(QApplication::arguments().mid(1)));
        frmMain.show();
        frmMain.activateWindow();
        return QApplication::exec();
    } catch (const Exception& e) {
        ShowStartupError(new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), e.Message(), QMessageBox::Ok));
    } catch (const std::exception& e) {
        ShowStartupError(new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), QString::fromLocal8Bit(e.what()), QMessageBox::Ok));
    }
    return 1;
}
