// The "File Viewer" window: a text file shown read-only under a heading and its path, with
// printing of the whole file or of the selection and a choice of the display font.
#pragma once
#include "util/uFormDialog.h"
#include <QString>
#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
class TElidedLabel;
class TTextFileView;

class TZViewLogForm : public TFormDialog {
    Q_OBJECT
public:
    explicit TZViewLogForm(QWidget* parent = nullptr);

    QString ViewerFileName;  // the full path of the file shown
    QString ViewerHdg1;      // the heading

    QPushButton* PrintBtn = nullptr;
    QPushButton* FontBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    TElidedLabel* Hdg1 = nullptr;
    TElidedLabel* Hdg2 = nullptr;
    TTextFileView* Viewer1 = nullptr;

    void PrintBtnClick();
    void FontBtnClick();
    // Prints the file, or only the selection, on a printer already set up.
    void PrintOn(QPrinter& printer, bool selectionOnly);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void FormActivate() override;
    void SetButtons();

    bool initialised = false;
};

// Shows the file in the window and returns false once it has closed; when there is no file of
// that name (nothing, or a folder), a message box says so instead and the result is true.
bool ViewTextFile(const QString& FileName, const QString& Heading);

// The print dialog: set up the printer, offering the selection as range only when
// selectionOffered and no page range; true when the user confirmed. Tests put in one that needs
// no person; an empty one puts the real dialog back. Gives back the one it replaces.
using TPrintDialogHook = std::function<bool(QPrinter& printer, bool selectionOffered, QWidget* owner)>;
TPrintDialogHook SetPrintDialogHook(TPrintDialogHook hook);
