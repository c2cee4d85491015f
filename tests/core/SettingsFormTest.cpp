// The settings form: filling, change tracking, page saving with its questions, typing filters,
// folder buttons and the refresh message to the processor's window.
#include "core/fPelvorSetup.h"
#include "core/uAppContext.h"
#include "core/uPelvorRtns.h"
#include "platform/uIniFile.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The values are tab indexes, in the order of the seven captions checked in
// ShowsThePagesAndControlsOfTheWindow; setCurrentIndex and currentIndex compare against them, so
// they must keep the tab widget's page order.
enum Page { pgDispatch, pgConnection, pgInbox, pgOutbox, pgSentFiles, pgInboxError, pgOperationLog };

// One record for each call the form makes to its message-box hook, pushed in call order, so tests
// can pick out the first or second message by index.
struct ShownMessage {
    QMessageBox::Icon icon;
    QString text;
};

// Each test gets its own temporary folder with six subfolders, and settings are read from and
// written to a Pelvor.ini file there. The form is built lazily on the first call to Form(), so a
// test can write keys first and the form reads them when it is constructed.
class SettingsForm : public ::testing::Test {
public:
    void SetUp() override
    {
        // Every later path is built from this folder, so the test stops here if the folder could
        // not be made.
        ASSERT_TRUE(FTemp.isValid());
        // The trailing slash matters: expected folder texts are built as FFolder + "Inbox/" and so
        // on, and compared exactly.
        FFolder = FTemp.path() + "/";
        for (const char* sub : { "Inbox", "Outbox", "SentFiles", "Logs", "Att", "Error" })
            QDir().mkpath(FFolder + sub);
        // Form() and Stored() both read through TPelvorOpt, and the tests expect them to read the
        // same file that IniName() names.
        TPelvorOpt::SetSettingsFolder(FFolder);
        // Every folder setting names an existing folder, so reading never depends on the defaults.
        Write("Inbox", "InboxDir", FFolder + "Inbox/");
        // The key is spelled "OutBoxDir", and SaveWritesTheWholeFileFromTheActivePage reads it
        // back with that same spelling.
        Write("Outbox", "OutBoxDir", FFolder + "Outbox/");
        Write("SentFiles", "SentFilesDir", FFolder + "SentFiles/");
        // The key is named for a path but holds a folder ending in a slash, which the form shows
        // in edtLogFileDir.
        Write("OperationLog", "LogFilePath", FFolder + "Logs/");
    }

    // Write and Read open this path, and
    // ASettingsFileThatCannotBeWrittenIsReportedAndTheFormGoesOn puts a folder in its place.
    QString IniName() const { return FFolder + "Pelvor.ini"; }
    void Write(const QString& section, const QString& key, const QString& value)
    {
        // Each call opens its own TIniFile for one key, so the fixture holds no ini object that
        // could keep values apart from the file the form uses.
        TIniFile(IniName()).WriteString(section, key, value);
    }
    QString Read(const QString& section, const QString& key) const
    {
        // The "<missing>" default tells an absent key from an empty value;
        // AnsweringNoResetsEveryPageAndStillChangesThePage uses it to show that SMTPHost was never
        // written.
        return TIniFile(IniName()).ReadString(section, key, QStringLiteral("<missing>"));
    }
    // The settings as a fresh reader of the file sees them.
    TPelvorOpt Stored() const
    {
        // A new object reads the file, so it sees only what reached disk and not what the form
        // holds in its own settings object.
        TPelvorOpt opt;
        opt.ReadSettings();
        return opt;
    }

    TfrmPelvorSetup& Form()
    {
        // Because the form is built lazily, keys written before the first call are what the form
        // reads. CancelRefillsFromTheSettingsReadAtTheStartNotFromTheFile calls Form() before
        // writing so that its later write is not read.
        if (!FForm) {
            FForm = std::make_unique<TfrmPelvorSetup>();
            // The hook records every message. A text starting "Do you want" is treated as a
            // question and gets FAnswer; anything else gets Ok.
            FForm->SetMessageBox([this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
                FMessages.push_back({ icon, text });
                // Questions are recognised only by this prefix, and Questions() filters on the
                // same prefix, so the two must stay in step.
                return text.startsWith("Do you want") ? FAnswer : QMessageBox::Ok;
            });
        }
        return *FForm;
    }
    template <class T> T* Child(const char* name)
    {
        // The search is by object name across all the form's descendants, so widgets on pages that
        // are not shown are found too.
        T* w = Form().findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT: the missing name goes into the failure message and null is
        // returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    QTabWidget* Pages() { return Child<QTabWidget>("pgcSettings"); }
    QAction* Action(const char* name) { return Child<QAction>(name); }
    // The tests treat an enabled Save action as the form's "active page changed" state.
    bool CanSave() { return Action("actSave")->isEnabled(); }
    // The radio buttons are returned in the order findChildren gives, and both CheckedItem's index
    // and Items(...)[i] depend on that order.
    QList<QRadioButton*> Items(const char* group) { return Child<QWidget>(group)->findChildren<QRadioButton*>(); }
    // Returns the index of the first checked button, or -1 if none is checked; for a stored
    // DispatchMode of 2 it returns 2.
    int CheckedItem(const char* group)
    {
        const auto items = Items(group);
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isChecked())
                return i;
        return -1;
    }
    // Press and release are sent straight to the widget with sendEvent, so they are handled before
    // the call returns and no event loop is needed. The text is what the key would type, for
    // example "\x16" with Ctrl+V.
    void Type(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    }
    // Returns only the questions, in the order shown, leaving out warnings and errors.
    QStringList Questions() const
    {
        QStringList list;
        for (const auto& m : FMessages)
            if (m.text.startsWith("Do you want"))
                list << m.text;
        return list;
    }

    // FTemp is declared first, so it is destroyed last, after FForm, and the folder outlives the
    // form.
    QTemporaryDir FTemp;
    QString FFolder;
    std::unique_ptr<TfrmPelvorSetup> FForm;
    std::vector<ShownMessage> FMessages;
    // Yes is used until a test sets another answer, so leaving a changed page saves it by default.
    QMessageBox::StandardButton FAnswer = QMessageBox::Yes;
};

TEST_F(SettingsForm, OpensOnTheDispatchPageWithTheStoredValuesAndNothingToSave)
{
    // Only a few keys are written; the other checks below see the form's defaults, such as POP3
    // port 110, idle seconds 1, log size 30 and log count 50.
    Write("DispatchMode", "DispatchMode", "2");
    Write("Connection", "SMTPHost", "smtp.example.org");
    Write("Connection", "SMTPPort", "587");
    // The file holds the encrypted form of the password, and the edit shows it decrypted.
    Write("Inbox", "Password", TPelvorOpt::Encrypt("s3cret"));
    Write("Inbox", "POP3SSL", "1");

    EXPECT_EQ(Form().windowTitle(), "Email Processor Setup");
    EXPECT_EQ(Pages()->currentIndex(), pgDispatch);
    EXPECT_EQ(CheckedItem("rgDispMode"), 2);
    // EMailType is not written, so the first reply option is checked.
    EXPECT_EQ(CheckedItem("rgReplyOption"), 0);
    EXPECT_EQ(Edit("edtSMTPHost")->text(), "smtp.example.org");
    EXPECT_EQ(Edit("edtSMTPPort")->text(), "587");
    EXPECT_EQ(Edit("edtPOP3Port")->text(), "110");
    EXPECT_EQ(Edit("edtIdleSecs")->text(), "1");
    EXPECT_EQ(Edit("edtPassword")->text(), "s3cret");
    EXPECT_EQ(Edit("edtPassword")->echoMode(), QLineEdit::Password);
    // "s3cret" has six characters, so the edit shows six stars.
    EXPECT_EQ(Edit("edtPassword")->displayText(), "******") << "one \"*\" for every character";
    EXPECT_EQ(Edit("edtInboxDir")->text(), FFolder + "Inbox/");
    EXPECT_EQ(Edit("edtMaxSize")->text(), "30");
    EXPECT_EQ(Edit("edtMaxCount")->text(), "50");
    EXPECT_FALSE(Child<QCheckBox>("CkSMTPSSL")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("ckPopSSL")->isChecked());

    // Opening the form counts as no change: Save and Cancel are off and Exit is on.
    EXPECT_FALSE(CanSave());
    EXPECT_FALSE(Action("actCancel")->isEnabled());
    EXPECT_TRUE(Action("actExit")->isEnabled());
    EXPECT_TRUE(FMessages.empty());
}

TEST_F(SettingsForm, ShowsThePagesAndControlsOfTheWindow)
{
    const QStringList captions { "Dispatch", "Connection", "Inbox", "Outbox", "Sent Files", "Inbox Error", "Operation Log" };
    const QStringList pageNames { "tsDispatch", "tsConnection", "tsInBox", "tsOutbox", "tsSentFiles", "tsInboxError", "tsOperLog" };
    // ASSERT stops the test before the loop indexes tabs that would not exist.
    ASSERT_EQ(Pages()->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Pages()->tabText(i), captions[i]);
        EXPECT_EQ(Pages()->widget(i)->objectName(), pageNames[i]);
    }
    EXPECT_EQ(Action("actSave")->text(), "&Save");
    EXPECT_EQ(Action("actCancel")->text(), "&Cancel");
    EXPECT_EQ(Action("actExit")->text(), "&Exit");
    for (const char* button : { "sbSave", "sbCancel", "sbExit" })
        EXPECT_EQ(Child<QToolButton>(button)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << button;

    // The window keeps one size: at least the designed client area, never resizable.
    EXPECT_GE(Form().width(), 419);
    // Width 419 and height 270 are lower bounds, and equal minimum and maximum sizes fix the size.
    EXPECT_GE(Form().height(), 270);
    EXPECT_EQ(Form().minimumSize(), Form().maximumSize());
    EXPECT_FALSE(Form().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(Form().windowFlags() & Qt::WindowMinimizeButtonHint);
    // Every tab is in sight without scrolling the tab bar.
    Form().show();
    // The form is shown first so the tab bar has a real geometry. Each tab's rectangle must then
    // fit inside the bar's rectangle.
    const QTabBar* tabs = Pages()->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;

    EXPECT_EQ(Items("rgDispMode").size(), 3);
    EXPECT_EQ(Items("rgReplyOption").size(), 2);
    EXPECT_EQ(Items("rgReplyOption")[1]->text(), "No Reply");

    // Only the Outbox folder edit can be typed into; the others are filled through their "..."
    // buttons.
    struct { const char* edit; const char* button; bool readOnly; } folders[] = {
        { "edtInboxDir", "sbInboxDir", true }, { "edtAttachDir", "sbAttachDir", true },
        { "edtOutboxDir", "sbOutboxDir", false }, { "edtSentFilesDir", "sbSentFiles", true },
        { "edtInboxErrorDir", "sbInboxError", true }, { "edtLogFileDir", "sbLogFileDir", true } };
    for (const auto& f : folders) {
        QLineEdit* edit = Edit(f.edit);
        EXPECT_EQ(edit->isReadOnly(), f.readOnly) << f.edit;
        // Every folder edit, editable or not, has a base colour equal to the button colour.
        EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Button)) << f.edit;
        EXPECT_EQ(Child<QToolButton>(f.button)->text(), "...") << f.button;
    }
    // Ports and idle seconds allow five characters (65535 has five digits); log size and count
    // allow six.
    struct { const char* edit; int maxLength; } numbers[] = {
        { "edtIdleSecs", 5 }, { "edtSMTPPort", 5 }, { "edtPOP3Port", 5 }, { "edtMaxSize", 6 }, { "edtMaxCount", 6 } };
    for (const auto& n : numbers)
        EXPECT_EQ(Edit(n.edit)->maxLength(), n.maxLength) << n.edit;
}

TEST_F(SettingsForm, ADispatchModeOutsideTheThreeModesStopsTheForm)
{
    // The form accepts dispatch modes 0 to 2, so "3" and "-1" lie just outside that range on
    // either side.
    for (const char* mode : { "3", "-1" }) {
        Write("DispatchMode", "DispatchMode", mode);
        try {
            // A local form is used, not Form(), so the throwing constructor never touches FForm;
            // ADD_FAILURE runs only if construction returns.
            TfrmPelvorSetup form;
            ADD_FAILURE() << "the form opened with dispatch mode " << mode;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Wrong dispatch mode, default mode loaded") << mode;
        }
    }
}

TEST_F(SettingsForm, AnUnreadableStoredPasswordIsShownEmptyAndTheUserIsTold)
{
    // A stored value that the form cannot turn back into a password.
    Write("Inbox", "Password", "98..97.");
    Write("Inbox", "AccountName", "ann");
    EXPECT_EQ(Edit("edtPassword")->text(), "");
    EXPECT_EQ(Edit("edtAccountName")->text(), "ann");
    // The edit is already empty when the form is built, but the warning arrives later through the
    // event loop, so the test polls for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(FMessages[0].text.contains("password")) << qPrintable(FMessages[0].text);
}

TEST_F(SettingsForm, AReplyOptionAboveNoReplyShowsNoReplyAndIsSavedAsOne)
{
    // A stored 2 is above the last option. The form checks "No Reply" and counts the page as
    // changed, so Save is enabled with no user edit.
    Write("DispatchMode", "EMailType", "2");
    EXPECT_EQ(CheckedItem("rgReplyOption"), 1);
    EXPECT_TRUE(CanSave());

    Action("actSave")->trigger();
    EXPECT_EQ(Read("DispatchMode", "EMailType"), "1");
    EXPECT_FALSE(CanSave());
}

TEST_F(SettingsForm, IntegerEditsTakeOnlyDigitsAndBackspaceFromTheKeyboard)
{
    // The loop also types into the Operation Log edits while the Connection page is shown; the
    // filter applies to them all the same.
    Pages()->setCurrentIndex(pgConnection);
    for (const char* name : { "edtIdleSecs", "edtSMTPPort", "edtPOP3Port", "edtMaxSize", "edtMaxCount" }) {
        QLineEdit* edit = Edit(name);
        edit->setText("12");
        // With the cursor at the end, accepted keys append.
        edit->setCursorPosition(2);
        Type(edit, Qt::Key_A, "a");
        Type(edit, Qt::Key_Minus, "-");
        // Letters, the minus sign and the space are all refused.
        Type(edit, Qt::Key_Space, " ");
        EXPECT_EQ(edit->text(), "12") << name;
        Type(edit, Qt::Key_3, "3");
        EXPECT_EQ(edit->text(), "123") << name;
        Type(edit, Qt::Key_Backspace, "\b");
        // Backspace passes the filter: two presses turn "123" into "1".
        Type(edit, Qt::Key_Backspace, "\b");
        EXPECT_EQ(edit->text(), "1") << name;
    }
    // Other edits are not filtered.
    Type(Edit("edtSMTPHost"), Qt::Key_A, "a");
    // The host edit is not cleared first, so only the appended "a" is checked.
    EXPECT_TRUE(Edit("edtSMTPHost")->text().endsWith("a"));
}

TEST_F(SettingsForm, PastingIntoAnIntegerEditIsNotFiltered)
{
    Pages()->setCurrentIndex(pgConnection);
    QLineEdit* edit = Edit("edtSMTPPort");
    edit->clear();
    QApplication::clipboard()->setText("x9");
    // Ctrl+V carries the control character 0x16 as its text and still pastes "x9", so the filter
    // acts on typed characters but not on a paste.
    Type(edit, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "x9");
}

TEST_F(SettingsForm, APortWithALeadingZeroIsSavedAsItsNumberAndStaysChangedUntilItReadsSo)
{
    Pages()->setCurrentIndex(pgConnection);
    // "025" converts to 25, which is in the port range, so saving succeeds.
    Edit("edtSMTPPort")->setText("025");
    EXPECT_TRUE(CanSave());

    Action("actSave")->trigger();
    EXPECT_EQ(Read("Connection", "SMTPPort"), "25");
    EXPECT_EQ(Stored().SMTPPort(), 25);
    // Change tracking compares edit text with the stored value, and "025" is not "25", so the page
    // stays changed and Exit stays off after a successful save.
    EXPECT_TRUE(CanSave()) << "025 differs from the stored 25 as text";
    EXPECT_FALSE(Action("actExit")->isEnabled());

    Action("actCancel")->trigger();
    // Cancel shows "25", which proves the save reached the form's settings object.
    EXPECT_EQ(Edit("edtSMTPPort")->text(), "25");
    EXPECT_FALSE(CanSave());
    EXPECT_TRUE(Action("actExit")->isEnabled());
}

TEST_F(SettingsForm, OnlyAChangeOfTheActivePageEnablesSaveAndCancel)
{
    struct Case {
        Page page;
        std::function<void(SettingsForm&)> change;
    };
    const std::vector<Case> cases {
        { pgDispatch, [](SettingsForm& t) { t.Items("rgDispMode")[1]->setChecked(true); } },
        { pgDispatch, [](SettingsForm& t) { t.Items("rgReplyOption")[1]->setChecked(true); } },
        { pgConnection, [](SettingsForm& t) { t.Edit("edtIdleSecs")->setText("7"); } },
        { pgConnection, [](SettingsForm& t) { t.Edit("edtPOP3Host")->setText("pop.example.org"); } },
        { pgConnection, [](SettingsForm& t) { t.Child<QCheckBox>("CkSMTPSSL")->toggle(); } },
        { pgConnection, [](SettingsForm& t) { t.Child<QCheckBox>("ckPopSSL")->toggle(); } },
        { pgInbox, [](SettingsForm& t) { t.Edit("edtPassword")->setText("pw"); } },
        { pgInbox, [](SettingsForm& t) { t.Edit("edtAttachDir")->setText("/att/"); } },
        { pgOutbox, [](SettingsForm& t) { t.Edit("edtReceiverAddr")->setText("r@example.org"); } },
        { pgSentFiles, [](SettingsForm& t) { t.Edit("edtSentFilesDir")->setText("/sent/"); } },
        { pgInboxError, [](SettingsForm& t) { t.Edit("edtInboxErrorDir")->setText("/err/"); } },
        { pgOperationLog, [](SettingsForm& t) { t.Edit("edtMaxCount")->setText("9"); } },
    };
    // Each case changes a widget while another page is active, then switches to the widget's own
    // page, then cancels.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The same change on another page leaves the buttons alone.
        const int other = c.page == pgOperationLog ? pgSentFiles : pgOperationLog;
        Pages()->setCurrentIndex(other);
        c.change(*this);
        // A change made to a page that is not active leaves Save off; the buttons reflect the page
        // that is current.
        EXPECT_FALSE(CanSave()) << "case " << i;

        Pages()->setCurrentIndex(c.page);
        // Switching to the page makes the form see the pending change. No question is asked,
        // because the page being left had no change of its own.
        EXPECT_TRUE(CanSave()) << "case " << i;
        EXPECT_TRUE(Action("actCancel")->isEnabled()) << "case " << i;
        EXPECT_FALSE(Action("actExit")->isEnabled()) << "case " << i;

        Action("actCancel")->trigger();
        EXPECT_FALSE(CanSave()) << "case " << i;
        EXPECT_TRUE(Action("actExit")->isEnabled()) << "case " << i;
    }
    // Across all twelve cases, no page left had a change, so no question was asked.
    EXPECT_TRUE(Questions().isEmpty());
}

TEST_F(SettingsForm, LeavingAChangedPageAsksAboutThatPageAndSavesItOnYes)
{
    Pages()->setCurrentIndex(pgOutbox);
    Edit("edtReceiverName")->setText("Ann");
    FAnswer = QMessageBox::Yes;
    Pages()->setCurrentIndex(pgSentFiles);

    // The question names the page being left by its tab caption.
    EXPECT_EQ(Questions(), QStringList { "Do you want to save \"Outbox\" changes?" });
    EXPECT_EQ(Pages()->currentIndex(), pgSentFiles);
    EXPECT_EQ(Read("Outbox", "ReceiverName"), "Ann");
    EXPECT_FALSE(CanSave());

    // An unchanged page is left without a question.
    Pages()->setCurrentIndex(pgDispatch);
    // The Sent Files page was not changed, so leaving it asks nothing and the count stays at one.
    EXPECT_EQ(Questions().size(), 1);
}

TEST_F(SettingsForm, AnsweringNoResetsEveryPageAndStillChangesThePage)
{
    Pages()->setCurrentIndex(pgConnection);
    Edit("edtSMTPHost")->setText("changed.example.org");
    // The account name is on the Inbox page and the dispatch mode on the Dispatch page, so
    // answering No resets pages other than the one asked about.
    Edit("edtAccountName")->setText("typed on another page");
    Items("rgDispMode")[2]->setChecked(true);
    FAnswer = QMessageBox::No;
    Pages()->setCurrentIndex(pgInbox);

    EXPECT_EQ(Questions(), QStringList { "Do you want to save \"Connection\" changes?" });
    EXPECT_EQ(Pages()->currentIndex(), pgInbox);
    EXPECT_EQ(Edit("edtSMTPHost")->text(), "");
    EXPECT_EQ(Edit("edtAccountName")->text(), "");
    EXPECT_EQ(CheckedItem("rgDispMode"), 0);
    // SetUp never writes SMTPHost, so "<missing>" shows that the No answer wrote nothing.
    EXPECT_EQ(Read("Connection", "SMTPHost"), "<missing>") << "nothing was written";
    EXPECT_FALSE(CanSave());
}

TEST_F(SettingsForm, SaveWritesTheWholeFileFromTheActivePage)
{
    Pages()->setCurrentIndex(pgOperationLog);
    // Zero is accepted for the log size, unlike a port of zero in
    // AnIntegerFieldThatDoesNotConvertKeepsThePageUnsaved.
    Edit("edtMaxSize")->setText("0");
    Edit("edtMaxCount")->setText("12");
    Action("actSave")->trigger();

    EXPECT_EQ(Read("OperationLog", "LogFileMaxSizeKB"), "0");
    EXPECT_EQ(Read("OperationLog", "LogFileMaxCount"), "12");
    // The other keys went into the file with their current values.
    EXPECT_EQ(Read("Connection", "SMTPPort"), "25");
    EXPECT_EQ(Read("Outbox", "OutBoxDir"), FFolder + "Outbox/");
    EXPECT_TRUE(FMessages.empty());
}

TEST_F(SettingsForm, SavingTheInboxPageAlsoStoresBothSSLBoxes)
{
    Pages()->setCurrentIndex(pgInbox);
    // Both boxes are on the Connection page, yet saving the Inbox page stores them.
    Child<QCheckBox>("CkSMTPSSL")->setChecked(true);
    Child<QCheckBox>("ckPopSSL")->setChecked(true);
    Edit("edtAccountName")->setText("ann");
    Action("actSave")->trigger();

    const TPelvorOpt stored = Stored();
    EXPECT_EQ(stored.AccountName(), "ann");
    EXPECT_TRUE(stored.SMTPSSL());
    EXPECT_TRUE(stored.POP3SSL());
}

TEST_F(SettingsForm, TheDispatchPageStoresModeAndReplyOption)
{
    Items("rgDispMode")[1]->setChecked(true);
    Items("rgReplyOption")[1]->setChecked(true);
    Action("actSave")->trigger();
    // Item index 1 is stored as mode 1, and reply item 1 is stored as NoReply.
    EXPECT_EQ(Stored().DispatchMode(), 1);
    EXPECT_EQ(Stored().EMailType(), TEmailType::NoReply);
}

TEST_F(SettingsForm, CancelRefillsFromTheSettingsReadAtTheStartNotFromTheFile)
{
    // The form reads the file now, so the next Write is not seen by it.
    Form();
    Write("Connection", "SMTPHost", "written.by.someone.else");
    Pages()->setCurrentIndex(pgConnection);
    Edit("edtSMTPHost")->setText("typed");
    Action("actCancel")->trigger();
    // Cancel restores the empty host read at construction, not the value written to the file
    // afterwards.
    EXPECT_EQ(Edit("edtSMTPHost")->text(), "");
}

// A page is stored whole or not at all: a field that does not convert, or a port out of range,
// leaves the settings object and the file as they were and names the field.
TEST_F(SettingsForm, AnIntegerFieldThatDoesNotConvertKeepsThePageUnsaved)
{
    struct Case {
        Page page;
        const char* edit;
        const char* text;
        const char* field;
    };
    // The failing inputs are an empty text, non-digits, an inner space, a port of zero, and ports
    // above 65535.
    const Case cases[] = {
        { pgConnection, "edtIdleSecs", "", "Idling Second(s)" },
        { pgConnection, "edtSMTPPort", "2x5", "SMTP Port" },
        { pgConnection, "edtPOP3Port", "", "POP3 Port" },
        { pgConnection, "edtSMTPPort", "0", "SMTP Port" },
        { pgConnection, "edtPOP3Port", "65536", "POP3 Port" },
        { pgConnection, "edtSMTPPort", "99999", "SMTP Port" },
        { pgOperationLog, "edtMaxSize", "", "Maximum Log File Size (KB)" },
        { pgOperationLog, "edtMaxCount", "1 2", "Maximum Log Files Count" },
    };
    for (const Case& c : cases) {
        FMessages.clear();
        Pages()->setCurrentIndex(c.page);
        // A text field of the same page, set first, must not be stored either.
        QLineEdit* other = Edit(c.page == pgConnection ? "edtSMTPHost" : "edtLogFileDir");
        other->setText("/must/not/be/stored/");
        Edit(c.edit)->setText(c.text);
        Action("actSave")->trigger();

        // FMessages is cleared for each case, so exactly one warning means one report per failed
        // save.
        ASSERT_EQ(FMessages.size(), 1u) << c.edit << " " << c.text;
        EXPECT_EQ(FMessages[0].icon, QMessageBox::Warning);
        // The warning names the field's caption in double quotes.
        EXPECT_TRUE(FMessages[0].text.contains(QStringLiteral("\"%1\"").arg(c.field))) << qPrintable(FMessages[0].text);
        EXPECT_NE(Read("Connection", "SMTPHost"), "/must/not/be/stored/");
        // The fresh reader confirms that the text field did not reach the file, which the Read on
        // the line above checks by key.
        EXPECT_NE(Stored().LogFilePath(), "/must/not/be/stored/");
        EXPECT_TRUE(CanSave()) << "the page still counts as changed";

        // Cancel refills from the settings object: it shows that nothing of the page reached it.
        Action("actCancel")->trigger();
        EXPECT_NE(other->text(), "/must/not/be/stored/") << c.edit;
        EXPECT_FALSE(CanSave());
    }
}

// The empty POP3 port is refused when the page is left with a Yes answer.
TEST_F(SettingsForm, ARefusedFieldOnLeavingAPageIsReportedAndThePageChangeGoesAhead)
{
    Pages()->setCurrentIndex(pgConnection);
    Edit("edtPOP3Port")->setText("");
    FAnswer = QMessageBox::Yes;
    Pages()->setCurrentIndex(pgInbox);

    EXPECT_EQ(Pages()->currentIndex(), pgInbox);
    // The first message is the save question and the second is the warning about the field.
    ASSERT_EQ(FMessages.size(), 2u);
    EXPECT_TRUE(FMessages[1].text.contains("\"POP3 Port\""));
    // The stored port keeps its default of 110.
    EXPECT_EQ(Stored().POP3Port(), 110);
    Pages()->setCurrentIndex(pgConnection);
    EXPECT_TRUE(CanSave()) << "the refused page is still changed when the user comes back";
}

TEST_F(SettingsForm, ASettingsFileThatCannotBeWrittenIsReportedAndTheFormGoesOn)
{
    // The form reads the file before the file is replaced by a folder.
    Form();
    // A folder in the place of the file makes every write fail.
    ASSERT_TRUE(QFile::remove(IniName()));
    ASSERT_TRUE(QDir().mkdir(IniName()));
    Pages()->setCurrentIndex(pgOutbox);
    Edit("edtReceiverName")->setText("Ann");
    Action("actSave")->trigger();

    ASSERT_EQ(FMessages.size(), 1u);
    // A write failure is reported as Critical, while refused fields give a Warning.
    EXPECT_EQ(FMessages[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(FMessages[0].text.isEmpty());
    EXPECT_TRUE(Form().isEnabled());
}

TEST_F(SettingsForm, TheFolderButtonKeepsTheLetterCaseAndEndsTheFolderWithOneSlash)
{
    struct Case {
        QString chosen;
        QString expected;
    };
    const Case cases[] = {
        { "/home/Ann/Mail/In", "/home/Ann/Mail/In/" },
        { "/home/Ann/Mail/In/", "/home/Ann/Mail/In/" },
    };
    QString startedAt;
    QString answer;
    // The dialog hook records the folder it starts from and returns answer; an empty answer acts
    // as a cancelled dialog.
    Form().SetFolderDialog([&](QWidget*, const QString& start) {
        startedAt = start;
        return answer;
    });
    Pages()->setCurrentIndex(pgInbox);
    for (const Case& c : cases) {
        // Cancel first resets the edit, so each round's dialog starts from the stored Inbox
        // folder.
        Action("actCancel")->trigger();
        answer = c.chosen;
        Child<QToolButton>("sbInboxDir")->click();
        EXPECT_EQ(startedAt, FFolder + "Inbox/");
        // A slash is added only when the chosen folder lacks one, and letter case is kept.
        EXPECT_EQ(Edit("edtInboxDir")->text(), c.expected);
        EXPECT_TRUE(CanSave()) << "the new folder counts as a change";
    }

    // Cancelling the dialog leaves the edit alone.
    answer.clear();
    // The edit still holds the previous round's folder.
    Child<QToolButton>("sbInboxDir")->click();
    EXPECT_EQ(Edit("edtInboxDir")->text(), "/home/Ann/Mail/In/");

    // Every "..." button fills its own edit.
    const std::pair<Page, std::pair<const char*, const char*>> buttons[] = {
        { pgInbox, { "sbAttachDir", "edtAttachDir" } }, { pgOutbox, { "sbOutboxDir", "edtOutboxDir" } },
        { pgSentFiles, { "sbSentFiles", "edtSentFilesDir" } }, { pgInboxError, { "sbInboxError", "edtInboxErrorDir" } },
        { pgOperationLog, { "sbLogFileDir", "edtLogFileDir" } } };
    // With No, each page change resets every page, so each edit is checked right after its own
    // click, before the next page change.
    FAnswer = QMessageBox::No;
    for (const auto& [page, names] : buttons) {
        Pages()->setCurrentIndex(page);
        // The answer has no trailing slash, so the expected text adds one.
        answer = QStringLiteral("/chosen/%1").arg(names.first);
        Child<QToolButton>(names.first)->click();
        EXPECT_EQ(Edit(names.second)->text(), answer + "/") << names.first;
    }
}

TEST_F(SettingsForm, SaveWithNoProcessorRunningOnlyWritesTheFile)
{
    Pages()->setCurrentIndex(pgInbox);
    Edit("edtEMailAddr")->setText("ann@example.org");
    Action("actSave")->trigger();
    // With no processor window listening, saving still writes the key and shows no message.
    EXPECT_EQ(Read("Inbox", "EMailAddr"), "ann@example.org");
    EXPECT_TRUE(FMessages.empty());
    EXPECT_FALSE(CanSave());
}

TEST_F(SettingsForm, SaveTellsTheProcessorWindowToRefreshItsSettings)
{
    // A listening window with the processor window's class and caption, so FindProcessorWindow
    // finds it and the form's message reaches this window.
    platform::TMessageWindow processor(ProcessorWindowClass, ProcessorWindowCaption);
    ASSERT_TRUE(processor.Listen());
    std::vector<std::tuple<quint32, quintptr, qintptr>> received;
    QObject::connect(&processor, &platform::TMessageWindow::MessageReceived,
        [&](quint32 msg, quintptr w, qintptr l) { received.emplace_back(msg, w, l); });
    EXPECT_TRUE(FindProcessorWindow());

    // A page saved on leaving it sends nothing; Save does.
    Pages()->setCurrentIndex(pgOutbox);
    Edit("edtReceiverName")->setText("Ann");
    // Leaving the page with the default Yes answer saves it but sends nothing; returning to it
    // lets the next change be saved through Save.
    Pages()->setCurrentIndex(pgSentFiles);
    Pages()->setCurrentIndex(pgOutbox);
    Edit("edtReceiverAddr")->setText("ann@example.org");
    Action("actSave")->trigger();

    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.empty(); }));
    // A condition that never holds just waits 200 ms, so a late second message would still be
    // counted.
    testsupport::waitUntil([] { return false; }, 200);
    ASSERT_EQ(received.size(), 1u);
    // Exactly one message arrives, with number 1229 and both parameters zero.
    EXPECT_EQ(std::get<0>(received[0]), 1229u);
    EXPECT_EQ(std::get<1>(received[0]), 0u);
    EXPECT_EQ(std::get<2>(received[0]), 0);
    // The name saved on leaving the page is also in the file.
    EXPECT_EQ(Read("Outbox", "ReceiverName"), "Ann");
}

TEST_F(SettingsForm, ExitClosesTheFormWithoutAsking)
{
    Form().show();
    ASSERT_TRUE(Form().isVisible());
    Pages()->setCurrentIndex(pgOutbox);
    Edit("edtReceiverName")->setText("Ann");
    EXPECT_FALSE(Action("actExit")->isEnabled());
    // Closing with an unsaved change asks nothing and writes nothing.
    Form().close();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(Read("Outbox", "ReceiverName"), "<missing>");

    // Escape does not close it either: only Exit and the close box do.
    Form().show();
    // Escape is sent with its character 0x1b as the text.
    Type(&Form(), Qt::Key_Escape, QString(QChar(0x1b)));
    EXPECT_TRUE(Form().isVisible());
    // Exit is off while the page is changed, so Cancel must come first.
    Action("actCancel")->trigger();
    Action("actExit")->trigger();
    EXPECT_FALSE(Form().isVisible());
}

} // namespace
