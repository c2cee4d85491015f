// Every message box and modal window of the mail client's windows goes through these two hooks,
// so that tests answer in the user's place and never block on a modal loop.
#pragma once
#include <QMessageBox>
#include <functional>

class QDialog;
class QWidget;

// Shows a message box with the icon, text (as plain text) and buttons (caption: the application's
// name) and returns the button chosen.
using TClientMessageBox = std::function<QMessageBox::StandardButton(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)>;
QMessageBox::StandardButton ClientMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Gives back the hook it replaces; an empty one puts the real box back.
TClientMessageBox SetClientMessageBox(TClientMessageBox Box);

// Runs the work; an error it raises is shown to the user in a critical box over the owner, with
// the error's message. False when the work failed.
bool RunGuarded(QWidget* owner, const std::function<void()>& work);

// Shows the window modally and returns its result once it closes.
using TClientModalRunner = std::function<int(QDialog* dialog)>;
int RunClientModal(QDialog* dialog);
TClientModalRunner SetClientModalRunner(TClientModalRunner Runner);
