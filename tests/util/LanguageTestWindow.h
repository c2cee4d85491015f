// A window with every kind of control the translation handles, for the translation tests and for
// looking at a translated window: a main window with a menu, a tool bar, pages, labels, a
// captioned panel, buttons, group and radio boxes, a radio group, a tree and a table with column
// titles and a stand-alone tab bar.
#pragma once
#include <QMainWindow>
#include <QStringList>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class TRadioGroup;

class TLanguageTestWindow : public QMainWindow {
public:
    TLanguageTestWindow();

    // Every text and tooltip the window shows, in English, each once.
    static QStringList Texts();

    QMenu* FileMenu;
    QAction* OpenAction;    // with a tooltip of its own
    QAction* ExitAction;    // tooltip made from its text
    QToolButton* RefreshButton; // stand-alone, with a tooltip
    QToolButton* OpenToolButton; // shows OpenAction
    QTabWidget* Pages;
    QLabel* NameLabel;
    QLabel* FoldersPanel;   // a captioned panel
    QPushButton* CancelButton;
    QGroupBox* OptionsBox;
    QCheckBox* KeepBox;
    QRadioButton* DailyButton;
    TRadioGroup* ModeGroup;
    QTreeWidget* FolderTree;
    QTableWidget* MailTable;
    QTabBar* BoxTabs;       // stand-alone
};

// A pseudo-translation of a text: its letters accented and the text made 40 % longer, so a
// window shows whether every control takes longer texts.
QString PseudoTranslation(const QString& text);
// A language file ("text~|~pseudo-translation" lines, UTF-8) for all the texts.
QByteArray PseudoLanguageFile(const QStringList& texts);
