// The "Select Directory" window: a drive (mounted volume) selector, the folder tree of that
// drive, the files of the current folder for looking only, and OK / Cancel. RunSelDirDialog
// shows it for a folder path and hands back the folder the user confirmed.
#pragma once
#include "uFormDialog.h"
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QPushButton;
class QTreeView;

class TSelDirForm : public TFormDialog {
    Q_OBJECT
public:
    explicit TSelDirForm(QWidget* parent = nullptr);

    // The modal run: preselects xDir without its trailing separators (the current folder when
    // it is no existing folder); true on OK, xDir then the chosen folder (no trailing "/",
    // except the root "/"); false otherwise, xDir then the stripped text.
    bool Execute(QString& xDir);
    // The folder the tree shows as current.
    QString CurrentDir() const { return FCurrentDir; }
    // Makes the folder current: its drive, the tree opened down to it, its files, the label.
    void SetCurrentDir(const QString& dir);

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QListView* FileListBox1 = nullptr;
    QTreeView* DirectoryListBox1 = nullptr;
    QLabel* Label1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void FormActivate() override;
    void OKBtnClick();
    void CancelBtnClick();
    void DriveChanged(int index);
    void ShowCurrentInTree();
    void ShowSelected();
    // The mounted volume holding the folder: its root path.
    QString DriveOf(const QString& dir) const;

    bool OkSign = false;
    QString FCurrentDir;
    QFileSystemModel* FDirModel = nullptr;
    QFileSystemModel* FFileModel = nullptr;
};

// Shows the window for Dir; true when the user confirmed a folder, which then stands in Dir
// ending with one "/"; false otherwise, with Dir unchanged.
bool RunSelDirDialog(QString& Dir);
