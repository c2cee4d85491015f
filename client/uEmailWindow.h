#pragma once
#include <QString>
class QWidget;
// Shows the mail window modally: the mail file xmlFullFileName in view mode, or a new mail when it is empty.
void ShowEmailWindow(QWidget* owner, const QString& xmlFullFileName);
