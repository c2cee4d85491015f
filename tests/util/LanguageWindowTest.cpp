// TranslateComponent over a window with every kind of control, the character set, and the
// language-changing broadcast: to this program's own window and to another process.
#include "LanguageTestSupport.h"
#include "LanguageTestWindow.h"
#include "core/uRadioGroup.h"
#include "platform/uMessageBus.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

using langtest::TLanguageFolder;

namespace {

// A language file that gives every text of the list prefix + the text.
QByteArray PrefixFile(const QStringList& texts, const QString& prefix)
{
    QByteArray file;
    for (const QString& text : texts)
        file += (text + "~|~" + prefix + text + "\n").toUtf8();
    return file;
}

QStringList Prefixed(const QStringList& texts, const QString& prefix)
{
    QStringList out;
    for (const QString& text : texts)
        out << prefix + text;
    return out;
}

// What the window shows, each text by the control that shows it.
struct TShown {
    QString title, menu, menuAction, open, openTip, exit, exitTip, openTool, tools, refresh, refreshTip;
    QString page0, page0Tip, page1, name, nameTip, panel, cancel, cancelTip, options, keep, keepTip, daily;
    QString mode, manual, automatic, folder, count, from, subject, inbox, outbox;
};

TShown Shown(const TLanguageTestWindow& w)
{
    auto items = w.ModeGroup->findChildren<QRadioButton*>();
    return { w.windowTitle(), w.FileMenu->title(), w.FileMenu->menuAction()->text(), w.OpenAction->text(),
             w.OpenAction->toolTip(), w.ExitAction->text(), w.ExitAction->toolTip(), w.OpenToolButton->text(),
             w.findChild<QToolBar*>()->toggleViewAction()->text(), w.RefreshButton->text(), w.RefreshButton->toolTip(),
             w.Pages->tabText(0), w.Pages->tabToolTip(0), w.Pages->tabText(1), w.NameLabel->text(), w.NameLabel->toolTip(),
             w.FoldersPanel->text(), w.CancelButton->text(), w.CancelButton->toolTip(), w.OptionsBox->title(),
             w.KeepBox->text(), w.KeepBox->toolTip(), w.DailyButton->text(), w.ModeGroup->title(), items.value(0)->text(),
             items.value(1)->text(), w.FolderTree->headerItem()->text(0), w.FolderTree->headerItem()->text(1),
             w.MailTable->horizontalHeaderItem(0)->text(), w.MailTable->horizontalHeaderItem(1)->text(),
             w.BoxTabs->tabText(0), w.BoxTabs->tabText(1) };
}

void ExpectShown(const TLanguageTestWindow& w, const QString& p)
{
    const TShown s = Shown(w);
    const auto text = [&](const char* t) { return p + QLatin1String(t); };
    EXPECT_EQ(s.title, text("Mail settings"));
    EXPECT_EQ(s.menu, text("File"));
    EXPECT_EQ(s.menuAction, text("File")); // a menu's title is translated once
    EXPECT_EQ(s.open, text("Open"));
    EXPECT_EQ(s.openTip, text("Open a file"));
    EXPECT_EQ(s.exit, text("Exit"));
    EXPECT_EQ(s.exitTip, text("Exit"));    // made from the text, follows it
    EXPECT_EQ(s.openTool, text("Open"));   // shows its action, translated once
    EXPECT_EQ(s.tools, text("Tools"));
    EXPECT_EQ(s.refresh, text("Refresh"));
    EXPECT_EQ(s.refreshTip, text("Look for new mails"));
    EXPECT_EQ(s.page0, text("General"));
    EXPECT_EQ(s.page0Tip, text("General settings"));
    EXPECT_EQ(s.page1, text("Lists"));
    EXPECT_EQ(s.name, text("Name"));
    EXPECT_EQ(s.nameTip, text("Your name as others see it"));
    EXPECT_EQ(s.panel, text("Folders"));
    EXPECT_EQ(s.cancel, text("Cancel"));
    EXPECT_EQ(s.cancelTip, text("Close without saving"));
    EXPECT_EQ(s.options, text("Options"));
    EXPECT_EQ(s.keep, text("Keep mails on the server"));
    EXPECT_EQ(s.keepTip, text("Keep a copy"));
    EXPECT_EQ(s.daily, text("Daily"));
    EXPECT_EQ(s.mode, text("Dispatch mode"));
    EXPECT_EQ(s.manual, text("Manual")); // a radio group's item is translated once
    EXPECT_EQ(s.automatic, text("Automatic"));
    EXPECT_EQ(s.folder, text("Folder"));
    EXPECT_EQ(s.count, text("Count"));
    EXPECT_EQ(s.from, text("From"));
    EXPECT_EQ(s.subject, text("Subject"));
    EXPECT_EQ(s.inbox, text("Inbox"));
    EXPECT_EQ(s.outbox, text("Outbox"));
}

// The widgets that take the character set, and those that do not.
QList<QWidget*> CharsetWidgets(TLanguageTestWindow& w)
{
    QList<QWidget*> list { &w, w.Pages, w.NameLabel, w.FoldersPanel, w.CancelButton, w.OptionsBox, w.KeepBox,
                           w.DailyButton, w.ModeGroup, w.FolderTree, w.MailTable, w.BoxTabs };
    for (QRadioButton* item : w.ModeGroup->findChildren<QRadioButton*>())
        list << item;
    return list;
}

class LanguageWindowTest : public ::testing::Test {
protected:
    void Start(const QString& languageFile)
    {
        FFolder.WriteIni(languageFile);
        InitInterUnit(FFolder.IniPath());
    }

    TLanguageFolder FFolder;
};

TEST_F(LanguageWindowTest, EveryKindOfControlIsTranslatedWithItsCharacterSet)
{
    const QStringList texts = TLanguageTestWindow::Texts();
    // The file translates the translations again: a text translated twice would show it.
    Start(FFolder.WriteFile("german.lng", PrefixFile(texts, "[de] ") + PrefixFile(Prefixed(texts, "[de] "), "[de] ")));
    TLanguageTestWindow window;
    ExpectShown(window, QString());
    TranslateComponent(&window);
    ExpectShown(window, "[de] ");
    for (QWidget* w : CharsetWidgets(window))
        EXPECT_EQ(w->property(CharsetProperty), QVariant(DEFAULT_CHARSET)) << w->metaObject()->className();
    // Menus, actions and tool buttons keep their fonts.
    EXPECT_FALSE(window.FileMenu->property(CharsetProperty).isValid());
    EXPECT_FALSE(window.RefreshButton->property(CharsetProperty).isValid());
    EXPECT_FALSE(window.OpenToolButton->property(CharsetProperty).isValid());

    // An Arabic file sets the Arabic character set.
    SetLanguageFile(FFolder.WriteFile("arabic.lng", PrefixFile(Prefixed(texts, "[de] "), "ع ")));
    TranslateComponent(&window);
    ExpectShown(window, "ع [de] ");
    for (QWidget* w : CharsetWidgets(window))
        EXPECT_EQ(w->property(CharsetProperty), QVariant(ARABIC_CHARSET)) << w->metaObject()->className();

    // And back to the default set with a file of another name.
    SetLanguageFile(FFolder.WriteFile("german2.lng", ""));
    TranslateComponent(&window);
    for (QWidget* w : CharsetWidgets(window))
        EXPECT_EQ(w->property(CharsetProperty), QVariant(DEFAULT_CHARSET)) << w->metaObject()->className();
}

TEST_F(LanguageWindowTest, BlankTextsAreEmptiedAndTheWalkFollowsOwnership)
{
    Start(FFolder.WriteFile("german.lng", "Name~|~Name (de)\nOther~|~Andere\n"));
    QWidget form;
    form.setWindowTitle("   ");
    auto* panel = new QWidget(&form);
    auto* box = new QGroupBox(" ", panel);
    auto* deep = new QLabel("Name", new QWidget(box));
    deep->setToolTip("\t");
    QWidget other;
    auto* notOwned = new QLabel("Other", &other);
    TranslateComponent(&form);
    EXPECT_EQ(form.windowTitle(), "");
    EXPECT_EQ(box->title(), "");
    EXPECT_EQ(deep->text(), "Name (de)");
    EXPECT_EQ(deep->toolTip(), "");
    EXPECT_EQ(notOwned->text(), "Other");
    EXPECT_EQ(box->property(CharsetProperty), QVariant(DEFAULT_CHARSET));

    // The application object stands for all its windows.
    TranslateComponent(qApp);
    EXPECT_EQ(notOwned->text(), "Andere");
}

TEST_F(LanguageWindowTest, AnActionsTooltipMadeFromItsTextFollowsTheText)
{
    // "Exit" is what the tooltip made from "E&xit" reads; it must not be looked up by itself.
    Start(FFolder.WriteFile("german.lng", "E&xit~|~&Beenden\nExit~|~Ausgang\nQuit now~|~Sofort beenden\n"));
    QAction madeFromText("E&xit");
    QAction ownToolTip("E&xit");
    ownToolTip.setToolTip("Quit now");
    TranslateComponent(&madeFromText);
    TranslateComponent(&ownToolTip);
    EXPECT_EQ(madeFromText.text(), "&Beenden");
    EXPECT_EQ(madeFromText.toolTip(), "Beenden");
    EXPECT_EQ(ownToolTip.toolTip(), "Sofort beenden");
}

TEST_F(LanguageWindowTest, TheBroadcastMakesTheOwnWindowTranslateAgainByItsTranslatedTexts)
{
    const QStringList texts = TLanguageTestWindow::Texts();
    Start(FFolder.WriteFile("german.lng", PrefixFile(texts, "[de] ")));
    TLanguageTestWindow window;
    TranslateComponent(&window);
    ExpectShown(window, "[de] ");

    // The program's application window answers the message as the mail client does.
    platform::TMessageWindow appWindow("TApplication", QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(appWindow.Listen());
    int received = 0;
    QObject::connect(&appWindow, &platform::TMessageWindow::MessageReceived, [&](quint32 msg, quintptr, qintptr) {
        if (quint16(msg) == LanguageChangingMsg()) {
            ++received;
            TranslateComponent(qApp);
        }
    });
    // The French file knows the English texts too: the window is looked up by what it shows.
    QByteArray french = PrefixFile(Prefixed(texts, "[de] "), "[fr] ");
    french += PrefixFile(texts, "[en-fr] ");
    SetLanguageFile(FFolder.WriteFile("french.lng", french));
    ExpectShown(window, "[de] "); // posted: nothing changes before the message is handled
    ASSERT_TRUE(testsupport::waitUntil([&] { return received > 0; }));
    ExpectShown(window, "[fr] [de] ");
}

TEST_F(LanguageWindowTest, TheBroadcastReachesAnotherProcess)
{
    Start(QString());
    QProcess listener;
    listener.start(QStringLiteral(TARNWICK_BUS_HELPER), { "listen", "TLanguageListener", QUuid::createUuid().toString(QUuid::WithoutBraces) });
    ASSERT_TRUE(listener.waitForReadyRead(10000));
    ASSERT_EQ(listener.readLine().trimmed(), "listening 1");
    SetLanguageFile(FFolder.WriteFile("german.lng", "Save~|~Speichern\n"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.canReadLine(); }, 10000));
    EXPECT_EQ(listener.readLine().trimmed(), QByteArray::number(LanguageChangingMsg()) + " 0 0");
    listener.kill();
    listener.waitForFinished();
}

} // namespace
