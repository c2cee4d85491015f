#include "uEmailWindow.h"
#include "fNewEmail.h"
#include "platform/uSysUtils.h"
#include "uClientBoxes.h"

void ShowEmailWindow(QWidget* owner, const QString& xmlFullFileName)
{
    QString error;
    try {
        // Reading the processor's settings may fail while the window is made: nothing shows then.
        TfrmNewEmail window(owner);
        window.FEmailType = xmlFullFileName.isEmpty() ? TfrmNewEmail::etNew : TfrmNewEmail::etView;
        window.FXmlFullFileName = xmlFullFileName;
        RunClientModal(&window);
        return;
    } catch (...) {
        error = ExceptionMessage(std::current_exception());
    }
    ClientMessageBox(owner, QMessageBox::Critical, error);
}
