#include "uEmailWindow.h"
#include "fNewEmail.h"
#include "uClientBoxes.h"

void ShowEmailWindow(QWidget* owner, const QString& xmlFullFileName)
{
    RunGuarded(owner, [&] {
        // Reading the processor's settings may fail while the window is made: nothing shows then.
        TfrmNewEmail window(owner);
        window.FEmailType = xmlFullFileName.isEmpty() ? TfrmNewEmail::etNew : TfrmNewEmail::etView;
        window.FXmlFullFileName = xmlFullFileName;
        RunClientModal(&window);
    });
}
