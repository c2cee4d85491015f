// The contact picker: every contact of the contact list on the left, the ones the user gathers on
// the right; OK hands back the gathered addresses. Its popup adds a contact (through the main
// window) or deletes one from the file.
#pragma once
#include "uLinkManFile.h"
#include <QDialog>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

class TlinkManForm : public QDialog {
    Q_OBJECT
public:
    explicit TlinkManForm(QWidget* parent = nullptr);

    QString addr;      // the contact list that Execute reads
    bool IsOk = false; // the window was left with OK

    QWidget* Panel4 = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QPushButton* SearchBtn = nullptr;
    QTreeWidget* LV1 = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* AddAllBtn = nullptr;
    QPushButton* DelAllBtn = nullptr;
    QWidget* Panel8 = nullptr;
    QTreeWidget* LV2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Addlinkman1 = nullptr;
    QAction* deletethelinkman1 = nullptr;

    // Loads addr into LV1 (raising its load error before anything shows) and shows the window
    // modally.
    void Execute();
    // Fills LV1 from addr; the load error passes to the caller.
    void LoadContacts();

    void LV1DblClick();
    void LV2DblClick();
    void AddAllBtnClick();
    void DelAllBtnClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void SearchBtnClick();
    void deletethelinkman1Click();
    void Addlinkman1Click();

    // What "Add a link man" runs: the main window's "Add  to Link Man". None: nothing.
    static std::function<void()>& AddLinkManHandler();

    // The addresses of the gathered rows, each followed by ";".
    QString GatheredAddresses() const;

private:
    QTreeWidgetItem* CopyRow(const QTreeWidgetItem* row) const;
    int FNextSerial = 0;
};

// Shows a new picker over the contact list at path; the gathered addresses, each followed by ";",
// when the user leaves with OK, else "". A file that cannot be read raises before the window shows.
QString PickLinkManAddresses(const QString& path);
