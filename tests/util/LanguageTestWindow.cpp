/*
 * Builds a test window with one control of each kind, each carrying English texts and tooltips,
 * and provides the list of those texts plus a pseudo-translated language file for them. The
 * constructor makes a menu with two actions, a tool bar that shows the Open action next to a
 * stand-alone button, and a two-page tab widget. Texts must hold every string the constructor
 * sets, each once, so a file built from it covers the whole window. PseudoTranslation changes one
 * text, and PseudoLanguageFile turns each text and its pseudo-translation into a line.
 */
#include "LanguageTestWindow.h"
#include "core/uRadioGroup.h"
#include "util/zInter.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TLanguageTestWindow::TLanguageTestWindow()
{
    setWindowTitle("Mail settings");

    FileMenu = menuBar()->addMenu("File");
    OpenAction = FileMenu->addAction("Open");
    OpenAction->setToolTip("Open a file");
    ExitAction = FileMenu->addAction("Exit");

    QToolBar* tools = addToolBar("Tools");
    tools->addAction(OpenAction);
    // The tool bar makes its own button for OpenAction, and widgetForAction returns it, so tests
    // can check that the button shows the action's text translated only once.
    OpenToolButton = qobject_cast<QToolButton*>(tools->widgetForAction(OpenAction));
    RefreshButton = new QToolButton(tools);
    RefreshButton->setText("Refresh");
    RefreshButton->setToolTip("Look for new mails");
    RefreshButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addWidget(RefreshButton);

    Pages = new QTabWidget(this);
    setCentralWidget(Pages);

    auto* general = new QWidget;
    auto* grid = new QGridLayout(general);
    NameLabel = new QLabel("Name", general);
    NameLabel->setToolTip("Your name as others see it");
    FoldersPanel = new QLabel("Folders", general);
    MarkAsPanel(FoldersPanel);
    FoldersPanel->setFrameShape(QFrame::Panel);
    FoldersPanel->setFrameShadow(QFrame::Raised);
    FoldersPanel->setAlignment(Qt::AlignCenter);
    CancelButton = new QPushButton("Cancel", general);
    CancelButton->setToolTip("Close without saving");
    OptionsBox = new QGroupBox("Options", general);
    auto* options = new QVBoxLayout(OptionsBox);
    KeepBox = new QCheckBox("Keep mails on the server", OptionsBox);
    KeepBox->setToolTip("Keep a copy");
    DailyButton = new QRadioButton("Daily", OptionsBox);
    options->addWidget(KeepBox);
    options->addWidget(DailyButton);
    ModeGroup = new TRadioGroup("Dispatch mode", { "Manual", "Automatic" }, 1, general);
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(FoldersPanel, 0, 1);
    grid->addWidget(OptionsBox, 1, 0);
    grid->addWidget(ModeGroup, 1, 1);
    grid->addWidget(CancelButton, 2, 1, Qt::AlignRight);
    Pages->addTab(general, "General");
    // Index 0 is the General page just added; the Lists page gets no tab tooltip.
    Pages->setTabToolTip(0, "General settings");

    auto* lists = new QWidget;
    auto* column = new QVBoxLayout(lists);
    FolderTree = new QTreeWidget(lists);
    FolderTree->setHeaderLabels({ "Folder", "Count" });
    FolderTree->setMinimumHeight(80);
    // Two rows and two columns; the two header labels fill the two columns.
    MailTable = new QTableWidget(2, 2, lists);
    MailTable->setHorizontalHeaderLabels({ "From", "Subject" });
    MailTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    MailTable->setMinimumHeight(100);
    BoxTabs = new QTabBar(lists);
    BoxTabs->addTab("Inbox");
    BoxTabs->addTab("Outbox");
    column->addWidget(BoxTabs);
    column->addWidget(FolderTree);
    column->addWidget(MailTable);
    Pages->addTab(lists, "Lists");
}

QStringList TLanguageTestWindow::Texts()
{
    // Listed in the order the constructor sets them; "Open" appears once, though both the action
    // and its tool button show it.
    return { "Mail settings", "File", "Open", "Open a file", "Exit", "Tools", "Refresh", "Look for new mails",
             "Name", "Your name as others see it", "Folders", "Cancel", "Close without saving", "Options",
             "Keep mails on the server", "Keep a copy", "Daily", "Dispatch mode", "Manual", "Automatic",
             "General", "General settings", "Folder", "Count", "From", "Subject", "Inbox", "Outbox", "Lists" };
}

QString PseudoTranslation(const QString& text)
{
    // Both strings have 16 characters, and plain[i] maps to accented[i]; a character not in plain
    // is kept as it is.
    static const QString plain = QStringLiteral("aeiouyAEIOUYcnsz");
    static const QString accented = QStringLiteral("áéîöûÿÀÉÎÖÛŸçñšž");
    QString out;
    for (const QChar c : text) {
        const qsizetype at = plain.indexOf(c);
        out += at < 0 ? c : accented[at];
    }
    // 40 % longer, rounded up, in a way a reader sees where the text ends.
    const qsizetype extra = (text.size() * 4 + 9) / 10;
    // For "Open" (4 characters), extra = (16 + 9) / 10 = 2, which gives "Öpéñ ß", 6 characters. An
    // empty text gives extra 0, and qMax keeps the count at 0, so the result is " ".
    return out + QLatin1Char(' ') + QString(qMax<qsizetype>(0, extra - 1), QChar(u'ß'));
}

QByteArray PseudoLanguageFile(const QStringList& texts)
{
    QByteArray file;
    for (const QString& text : texts)
        file += (text + QStringLiteral("~|~") + PseudoTranslation(text) + QLatin1Char('\n')).toUtf8();
    return file;
}
