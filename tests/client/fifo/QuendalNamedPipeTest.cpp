// A named pipe under a mail file's name in the In Box (there from the start, or put in a listed
// mail's place), in a local file's place, and as the contact list: the folder's listing, the
// search, "Add  to Link Man", the mail window (viewing, saving and sending) and the contact
// windows neither wait on it nor take it for a file; where a reason is shown, it names the pipe.
// Every reader of a listed file refuses it at once.
#include "ClientTestSupport.h"
#include "NewEmailFixture.h"
#include "client/fEditLinkInfo.h"
#include "client/fLinkMan.h"
#include "client/fQuendalMain.h"
#include "client/uLinkManFile.h"
#include "client/uMailCompose.h"
#include "core/uMailHeaderReader.h"
#include "core/uXmlFile.h"
#include "util/Zfilrtns.h"
#include <QComboBox>
#include <QFileInfo>
#include <QTableView>
#include <QTreeWidget>

namespace {

using clienttest::TStartupFolder;

const QString PipeReason = QStringLiteral("Not a regular file (a named pipe)");

// The message of the EInOutError that work raises, or empty.
QString RaisedMessage(const std::function<void()>& work)
{
    try {
        work();
    } catch (const EInOutError& e) {
        return e.Message();
    }
    return QString();
}

// The main window over an In Box that holds the mail "a.xml" and the named pipe "f.xml"; the
// contact list and the processor's settings in the program folder.
class TQuendalPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormInfoKey = QStringLiteral("Software\\Olvane\\QuendalTest\\FormInfo");
        InBox = Folder.Folder() + QStringLiteral("PostOfc/InBox/");
        ProjectVar->InBoxDataDirectory = InBox;
        ASSERT_TRUE(Folder.MakeDir(QStringLiteral("PostOfc/InBox")));
        TEMXmlParser mail;
        mail.SetFrom(QStringLiteral("a@x"));
        mail.SetSubject(QStringLiteral("A"));
        mail.SaveToFile(InBox + QStringLiteral("a.xml"));
        ASSERT_TRUE(testsupport::makeFifo(InBox + QStringLiteral("f.xml")));
        TPelvorOpt::SetSettingsFolder(Folder.Folder());
        testsupport::writeFile(TPelvorOpt::SettingsFileName(), "");
    }
    void TearDown() override { TPelvorOpt::SetSettingsFolder(QString()); }

    // The window with the In Box chosen.
    std::unique_ptr<TQuendalForm> InBoxShown()
    {
        auto form = std::make_unique<TQuendalForm>();
        form->FormActivate();
        form->QuenTreeView->setCurrentItem(form->QuenTreeView->topLevelItem(0));
        return form;
    }
    static QString Cell(const TQuendalForm& form, int row, int column)
    {
        const QAbstractItemModel* model = form.FilesGrid->model();
        return model->data(model->index(row, column)).toString();
    }
    // The grid's rows as "name|from|subject".
    static QStringList Rows(const TQuendalForm& form)
    {
        QStringList rows;
        for (int row = 0; row < form.FilesGrid->model()->rowCount(); ++row)
            rows << Cell(form, row, 1) + QLatin1Char('|') + Cell(form, row, 2) + QLatin1Char('|') + Cell(form, row, 3);
        return rows;
    }
    static void MakeActive(TQuendalForm& form, const QString& name)
    {
        for (int row = 0; row < form.FilesGrid->model()->rowCount(); ++row)
            if (Cell(form, row, 1) == name)
                form.FilesGrid->setCurrentIndex(form.FilesGrid->model()->index(row, 1));
    }

    TStartupFolder Folder;
    clienttest::TAnsweredBoxes Answered;
    QString InBox;
};

class TMailWindowPipeTest : public clienttest::NewEmailTest {
};

} // namespace

TEST_F(TQuendalPipeTest, TheInBoxListsTheMailBesideThePipe)
{
    auto form = InBoxShown();
    EXPECT_EQ(Rows(*form), QStringList{"a.xml|a@x|A"});
    EXPECT_TRUE(Answered.Boxes.isEmpty());
}

// A listed mail that a pipe has taken the place of: the search goes past it, View and "Add  to
// Link Man" on its row show an empty mail, and a refresh lists the mail left.
TEST_F(TQuendalPipeTest, AListedMailThatBecameAPipeIsReadAsAnEmptyMail)
{
    TEMXmlParser mail;
    mail.SetFrom(QStringLiteral("b@x"));
    mail.SetSubject(QStringLiteral("B"));
    mail.SaveToFile(InBox + QStringLiteral("b.xml"));
    auto form = InBoxShown();
    QStringList rows = Rows(*form);
    rows.sort();
    ASSERT_EQ(rows, (QStringList{"a.xml|a@x|A", "b.xml|b@x|B"}));
    ASSERT_TRUE(QFile::remove(InBox + QStringLiteral("b.xml")));
    ASSERT_TRUE(testsupport::makeFifo(InBox + QStringLiteral("b.xml")));

    // The search reads every listed file.
    form->SearchEdit->setText(QStringLiteral("nowhere"));
    form->SearchClick();
    form->SearchEdit->setText(QStringLiteral("a@x"));
    form->SearchClick();
    EXPECT_EQ(Cell(*form, form->FilesGrid->currentIndex().row(), 1), QStringLiteral("a.xml"));
    EXPECT_EQ(form->FilesGrid->currentIndex().column(), 2);

    MakeActive(*form, QStringLiteral("b.xml"));
    QStringList seen;
    Answered.WhileShown = [&seen](QDialog* dialog) {
        if (auto* window = qobject_cast<TfrmNewEmail*>(dialog)) {
            window->LoadMail();
            seen << QStringLiteral("mail from \"%1\" subject \"%2\"").arg(window->edtFrom->text(), window->edtSubject->text());
        } else if (auto* add = qobject_cast<TEditLinkInfoForm*>(dialog)) {
            seen << QStringLiteral("add \"%1\"").arg(add->ComboBox1->currentText());
        }
    };
    form->ViewFileActionExecute();
    form->AddtoLinkMan1->trigger();
    EXPECT_EQ(seen, (QStringList{"mail from \"\" subject \"\"", "add \"\""}));
    EXPECT_TRUE(Answered.Boxes.isEmpty());

    form->RefreshFilesActionExecute();
    EXPECT_EQ(Rows(*form), QStringList{"a.xml|a@x|A"});
}

TEST_F(TQuendalPipeTest, AContactListThatIsAPipeIsRefusedWithItsReason)
{
    const QString path = LinkManFileName(Folder.Folder());
    ASSERT_TRUE(testsupport::makeFifo(path));
    const QString refused = QStringLiteral("Unable to load the link man file : ") + path + QLatin1Char('\r') + PipeReason;
    EXPECT_EQ(RaisedMessage([&] { ReadLinkMen(path); }), refused);
    EXPECT_EQ(RaisedMessage([&] { AppendLinkMan(path, "a", "b", "c"); }), refused);
    EXPECT_EQ(RaisedMessage([&] { DeleteLinkMan(path, TLinkMan{"a", "b", "c"}); }), refused);
    // The picker is not shown; the add dialog says why and stays open.
    EXPECT_EQ(RaisedMessage([&] { PickLinkManAddresses(path); }), refused);
    EXPECT_TRUE(Answered.Dialogs.isEmpty());
    TEditLinkInfoForm add(nullptr);
    add.LinkManPath = path;
    add.SpeedButton1Click();
    EXPECT_EQ(Answered.Boxes, QStringList{refused});
    EXPECT_FALSE(QFileInfo(path).isFile()) << "the pipe is left as it is";
}

TEST_F(TQuendalPipeTest, EveryReaderOfAListedFileRefusesAPipeAtOnce)
{
    const QString pipe = InBox + QStringLiteral("f.xml");
    pugi::xml_document doc;
    QByteArray buffer;
    QString error;
    EXPECT_FALSE(LoadXmlFile(pipe, doc, buffer, &error));
    EXPECT_EQ(error, PipeReason);
    TXmlSource source;
    error.clear();
    EXPECT_FALSE(LoadXmlFileLeavingLongTexts(pipe, doc, source, &error));
    EXPECT_EQ(error, PipeReason);
    TEMXmlParser mail;
    error.clear();
    EXPECT_FALSE(mail.LoadFromFileLeavingData(pipe, &error));
    EXPECT_EQ(error, PipeReason);
    const TMailFromSubject head = ReadMailFromSubject(pipe);
    EXPECT_EQ(head.From + head.Subject, QString());
    EXPECT_EQ(RaisedMessage([&] { EncodeFileBase64(pipe); }), QStringLiteral("Cannot open file \"%1\". %2").arg(pipe, PipeReason));
    EXPECT_FALSE(FileHoldsBytes(pipe, QByteArray()));
    const QString copy = Folder.Folder() + QStringLiteral("copy.xml");
    EXPECT_EQ(RaisedMessage([&] { CopyFileByStream(pipe, copy); }), QStringLiteral("Cannot open file \"%1\". %2").arg(pipe, PipeReason));
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(TMailWindowPipeTest, TheMailWindowOnAPipeShowsAnEmptyMail)
{
    const QString pipe = Program.Folder() + QStringLiteral("f.xml");
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    auto window = Open(TfrmNewEmail::etView, pipe);
    ASSERT_TRUE(window->Started());
    EXPECT_EQ(window->edtFrom->text() + window->edtSubject->text() + window->mmToAddr->toPlainText(), QString());
    EXPECT_EQ(EntryCount(*window), 0);
    EXPECT_TRUE(Messages.isEmpty());
}

// A local file that a pipe has taken the place of since it was listed: Save and Send say why and
// write nothing.
TEST_F(TMailWindowPipeTest, ALocalFileThatBecameAPipeIsNeitherSavedNorSent)
{
    const QString local = Program.Folder() + QStringLiteral("local.dat");
    testsupport::writeFile(local, "local bytes");
    auto window = Open(TfrmNewEmail::etNew);
    OpenNames << local;
    window->btAttachmentsClick();
    ASSERT_EQ(Captions(*window), QStringList{"local.dat"});
    ASSERT_TRUE(QFile::remove(local));
    ASSERT_TRUE(testsupport::makeFifo(local));
    Select(*window, 0);
    SaveNames << Program.Folder() + QStringLiteral("copy.dat");
    window->mmSaveClick();
    EXPECT_EQ(Messages, QStringList{"Not Save Attchment File!"});
    EXPECT_FALSE(QFileInfo::exists(Program.Folder() + QStringLiteral("copy.dat")));
    Messages.clear();
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com"));
    window->tbSendClick();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(local) && Messages[0].contains(PipeReason)) << Messages[0].toStdString();
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
}
