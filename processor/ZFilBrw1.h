// The "File Browser" window: the entries of one folder that match a file mask, with their dates
// and sizes; view a file in the file viewer or the desktop's text application, delete files,
// choose another folder, sort by name or date.
#pragma once
#include "util/uFormDialog.h"
#include <QString>
#include <functional>

class QAction;
class QTableWidget;
class TElidedLabel;

class TZFilBrw1Form : public TFormDialog {
    Q_OBJECT
public:
    explicit TZFilBrw1Form(QWidget* parent = nullptr);

    QString FileTypes;              // the mask appended to the folder, "*.txt" until set
    bool SortListByName = true;     // sorted by name, else by date
    QString Title;                  // the caption from the first activation on
    QString FileTypesCanView;       // the viewable extensions with their dots, e.g. ".log"
    QString FileTypesViewCaptions;  // the heading handed to the file viewer

    QString GetOperatingPath() const { return OperatingPath; }
    void SetOperatingPath(const QString& path) { OperatingPath = path; }

    QTableWidget* FileListStrGrid = nullptr;
    TElidedLabel* FullNameLb = nullptr;
    TElidedLabel* ParthLb = nullptr;
    QAction* ViewBtn = nullptr;             // "View" tool button
    QAction* Open1 = nullptr;               // "&View" menu item
    QAction* ViewBtnWithNotepad = nullptr;  // "View With Notepad"
    QAction* DelBtn = nullptr;              // "&Delete" button and menu item
    QAction* SelDirBtn = nullptr;           // "Select &Folder" button and menu item
    QAction* ExitBtn = nullptr;             // "E&xit" button and menu item
    QAction* SortbyName1 = nullptr;
    QAction* SortbyDate1 = nullptr;

    void FillFileList();
    void Open1Click();
    void ViewBtnWithNotepadClick();
    void DelBtnClick();
    void SelDirBtnClick();
    void SortbyName1Click();
    void SortbyDate1Click();
    QString CurrentFileName() const;
    bool CurrentRowIsFile() const;
    bool CanViewCurrentFile() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int result) override;

private:
    void FormActivate() override;
    void ClearFileGrid();
    int NewFileRow();
    void SortFileList();
    void UpdateFileCommands();
    void ShowCurrentFileName();
    // The name of the entry the row lists, exactly as the folder has it; empty for no entry.
    QString RowEntryName(int row) const;
    QString RowFileName(int row) const;
    bool IsFileRow(int row) const;
    void ViewCurrentFile();
    void ShowCurrentFile();

    QString OperatingPath;
    bool Initialised = false;
};

// Opens the window on the folder with the mask; the result is true only when it closed with OK,
// which none of its commands gives.
bool BrowseFiles(const QString& Title, const QString& FileTypes, const QString& OperatingPath,
                 const QString& FileTypesCanView, const QString& FileTypesViewCaptions);

// Opens a file in the desktop's text application ("View With Notepad"). Tests put in one that
// records the paths; an empty one puts the desktop's back. Gives back the one it replaces.
using TOpenTextFileHook = std::function<void(const QString& path)>;
TOpenTextFileHook SetOpenTextFileHook(TOpenTextFileHook hook);
