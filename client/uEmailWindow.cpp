#include "uEmailWindow.h"
#include "uClientBoxes.h"

void ShowEmailWindow(QWidget* owner, const QString& xmlFullFileName)
{
    Q_UNUSED(xmlFullFileName);
    ClientMessageBox(owner, QMessageBox::Information, QStringLiteral("The mail window is not built yet."));
}
