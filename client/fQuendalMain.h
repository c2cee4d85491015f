// The mail client's main window: the five post-office folders as a tree, each with four age
// filters, and a grid of the chosen folder's mail files; from it the user views, writes and
// deletes mails, searches the grid, adds a sender to the contact list and starts the mail
// processor. Other programs find it by its class "TQuendalForm" and its caption; every message
// posted or broadcast to it passes through the application's message hook first.
#pragma once
#include "uMailFolderView.h"
#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class TMailFilesModel;
class TzClpBrdGrid;

namespace platform {
class TMessageWindow;
}

// Item data of a tree node: the folder it chooses, and the age filter of an age node.
inline constexpr int StringDataRole = Qt::UserRole;
inline constexpr int StringData2Role = Qt::UserRole + 1;

class TQuendalForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TQuendalForm(QWidget* parent = nullptr);
    ~TQuendalForm() override;

    // What View and New Email open: the mail window, modally (ShowEmailWindow unless a test puts
    // in another).
    std::function<void(QWidget* owner, const QString& xmlFullFileName)> EmailWindow;

    // The folder listing behind the grid (tests give it their own today).
    TMailFolderView& FolderView() { return FView; }
    TzClpBrdGrid& FilesClpBrd() { return *FFilesClpBrd; }

    // Components.
    QToolBar* MainToolBar = nullptr;
    QToolButton* FunctionBtn = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QPushButton* Search = nullptr;
    QLabel* DirPanel = nullptr;
    QWidget* QuenTreePanel = nullptr;
    QLabel* Panel2 = nullptr;
    QTreeWidget* QuenTreeView = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTabWidget* QuenPageControl = nullptr;
    QWidget* FilesTab = nullptr;
    QWidget* NoDataTab = nullptr;
    QTableView* FilesGrid = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QMenu* QuenPopupMenu = nullptr;

    QAction* ExitAction = nullptr;
    QAction* RefreshFilesAction = nullptr;
    QAction* DeleteFilesAction = nullptr;
    QAction* ViewFileAction = nullptr;
    QAction* SelectAllFilesAction = nullptr;
    QAction* UnSelectAllFilesAction = nullptr;
    QAction* MovetoSavedItemsAction = nullptr;
    QAction* NewEmail = nullptr;
    QAction* mmSendEmail = nullptr;
    QAction* AddtoLinkMan1 = nullptr;

    // Handlers.
    void FormActivate();
    void ExitActionExecute();
    void RefreshFilesActionExecute();
    void DeleteFilesActionExecute();
    void ViewFileActionExecute();
    void NewEmailExecute();
    void MainToolBarClick();
    void QuenTreeViewChange(QTreeWidgetItem* Node);
    void mmSendEmailClick();
    void QuenPopupMenuPopup();
    void SearchClick();
    void AddtoLinkMan1Click();

    // The state the actions follow.
    bool ActiveRowIsNoFile() const;
    QString GetActiveFileName() const;
    QString GetActiveFullFileName() const;
    int CurrDirectoryType() const { return FCurrDirectoryType; }
    const QString& CurrDirectoryName() const { return FCurrDirectoryName; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildTree();
    QWidget* BuildGrid();
    void BuildBody();
    QAction* MenuItem(const QString& name, const QString& caption, QAction* action);

    int SelectFolder(QTreeWidgetItem* Node);
    // Lists the node's folder (the body of a node change).
    void ListNode(QTreeWidgetItem* Node);
    // Runs a listing: a node change, a refresh, the reload after a delete. One runs at a time:
    // asked for from a pump of the running one, it stops that one's scan and leaves Node to be
    // listed once that has returned (the last request wins).
    void RunListing(QTreeWidgetItem* Node, const std::function<void()>& Listing);
    // The chosen folder scanned anew while the grid shows no rows; false when the scan was stopped.
    bool ScanFiles();
    void ResetView();
    void RefreshView();
    void RefreshTree();
    void ReloadFiles();
    void ClearGrid();
    void GoToLastRow();
    bool DeleteOneFile(const QString& Path);
    void UpdateFileActions();
    void ShowClipboardCount(TzClpBrdGrid* Table);
    void ShowFolderPage(bool Shown);
    // Listens under the caption (the class stays), giving up the earlier caption.
    void ListenAs(const QString& caption);
    void MessageReceived(quint32 msg, quintptr wParam, qintptr lParam);

    std::unique_ptr<platform::TMessageWindow> FMessageWindow;
    TMailFolderView FView;
    TMailFilesModel* FModel = nullptr;
    std::unique_ptr<TzClpBrdGrid> FFilesClpBrd;
    QString FCurrDirectoryName;
    int FCurrDirectoryType = 0;
    bool FQuenTreeDirectoriesShowing = false;
    bool FQuenTreeFilesShowing = false;
    bool FInitialized = false;
    bool FListing = false;
    bool FListAgain = false;
    QTreeWidgetItem* FNodeToList = nullptr;
};
