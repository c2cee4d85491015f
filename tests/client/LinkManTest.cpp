// The contact list on real files: adding, reading at any depth, deleting exactly the contact a row
// came from, and the picker's gathering, search, OK and Cancel.
#include "ClientTestSupport.h"
#include "client/fEditLinkInfo.h"
#include "client/fLinkMan.h"
#include "client/uClientBoxes.h"
#include "client/uLinkManFile.h"
#include "core/uXmlFile.h"
#include "platform/uSysUtils.h"
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

using clienttest::TStartupFolder;

// A contact list in a temporary program folder; message boxes and modal windows answered here.
class TLinkManTest : public ::testing::Test {
protected:
    // The file lies under data/PostOfc/LinkMan/ in the temporary program folder.
    QString Path() const { return LinkManFileName(Folder.Folder()); }
    void WriteFile(const QByteArray& xml) const { testsupport::writeFile(Path(), xml); }
    QByteArray File() const { return testsupport::readFile(Path()); }
    // This builds one contact element with its fields in the order the writer uses. The id value
    // is the same for every contact and plays no part in the checks.
    static QString Contact(const char* first, const char* last, const char* addr)
    {
        return QStringLiteral("<attribute id=\"PH260101\"><firstname>%1</firstname><lastname>%2</lastname>"
                              "<emailaddr>%3</emailaddr></attribute>")
            .arg(QLatin1String(first), QLatin1String(last), QLatin1String(addr));
    }
    // Each top-level row is flattened to "first|last|address" from columns 0 to 2, the same form
    // RowsOf uses, so the list and the file compare directly.
    static QStringList Rows(const QTreeWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            rows << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        }
        return rows;
    }
    // The selection is cleared first so exactly one row ends up selected. That row is also made
    // current, so the form finds it whichever of the two it checks.
    static void Select(QTreeWidget* list, int i)
    {
        list->clearSelection();
        list->setCurrentItem(list->topLevelItem(i));
        list->topLevelItem(i)->setSelected(true);
    }

    TStartupFolder Folder;
    // Answered is built after Folder has reset the globals and is destroyed before Folder, so the
    // boxes are answered for Folder's whole lifetime.
    clienttest::TAnsweredBoxes Answered;
    // These references give the tests short names and stay valid because Answered is a member of
    // the same fixture.
    QStringList& Boxes = Answered.Boxes;
    QMessageBox::StandardButton& Answer = Answered.Answer;
    std::function<void(QDialog*)>& WhileShown = Answered.WhileShown;
    int Shown() const { return Answered.Dialogs.size(); }
};

TEST_F(TLinkManTest, ThePathLiesInTheProgramFolder)
{
    // The name is the given folder plus "data/PostOfc/LinkMan/LinkMan.xml". Without an argument,
    // the ExePath that TStartupFolder set is used.
    EXPECT_EQ(LinkManFileName(QStringLiteral("/opt/q/")), QStringLiteral("/opt/q/data/PostOfc/LinkMan/LinkMan.xml"));
    EXPECT_EQ(LinkManFileName(), Path());
}

TEST_F(TLinkManTest, TwoAddsOnOneDayShareTheIdAndReadTheClockTwiceEach)
{
    // There are two readings per add. The first becomes createtime and the second lastlinktime,
    // each written as fourteen digits: year, month, day, hour, minute, second.
    QList<QDateTime> clock = {QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)), QDateTime(QDate(2026, 3, 4), QTime(9, 5, 8)),
                              QDateTime(QDate(2026, 3, 4), QTime(23, 59, 58)),
                              QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59))};
    // takeFirst on an empty list would fail, so an extra read would show up. The isEmpty check
    // after the adds proves no reading went unused.
    const auto now = [&clock] { return clock.takeFirst(); };
    // No file yet: the first add makes the folder and a root element.
    AppendLinkMan(Path(), QStringLiteral("Anna"), QStringLiteral("Berg"), QStringLiteral("anna@x.org"), now);
    // The empty first name and address are written as empty elements. The markup characters in the
    // last name are escaped and read back unchanged.
    AppendLinkMan(Path(), QString(), QStringLiteral("Чехов <&>"), QString(), now);
    EXPECT_TRUE(clock.isEmpty());
    // Both contacts get the same id even though their times differ, so the id does not depend on
    // the time of day. The file has no declaration and no white space between elements.
    EXPECT_EQ(File(), QByteArray("<LinkMan><attribute id=\"PH260304\"><firstname>Anna</firstname><lastname>Berg</lastname>"
                                 "<emailaddr>anna@x.org</emailaddr><createtime>20260304090507</createtime>"
                                 "<lastlinktime>20260304090508</lastlinktime></attribute>"
                                 "<attribute id=\"PH260304\"><firstname></firstname><lastname>Чехов &lt;&amp;&gt;</lastname>"
                                 "<emailaddr></emailaddr><createtime>20260304235958</createtime>"
                                 "<lastlinktime>20260304235959</lastlinktime></attribute></LinkMan>"));
    const QList<TLinkMan> read = ReadLinkMen(Path());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1].LastName, QStringLiteral("Чехов <&>"));
}

TEST_F(TLinkManTest, AnAddKeepsWhatTheFileHeld)
{
    // The file has a declaration, a different root name with an attribute, and an element that is
    // not a contact.
    WriteFile("<?xml version=\"1.0\"?>\n<Book kind=\"x\"><note>keep</note>" +
              Contact("a", "b", "c").toUtf8() + "</Book>");
    AppendLinkMan(Path(), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"));
    const QByteArray file = File();
    // The rewrite drops the declaration but keeps the root, its attribute and the other element in
    // front.
    EXPECT_TRUE(file.startsWith("<Book kind=\"x\"><note>keep</note>")) << file.constData();
    EXPECT_EQ(ReadLinkMen(Path()).size(), 2);
}

TEST_F(TLinkManTest, AnUnreadableFileRaisesAndIsLeftAlone)
{
    // An unclosed, an empty and a comment-only file all fail to read.
    for (const QByteArray& bad : {QByteArray("<LinkMan><attribute>"), QByteArray(""), QByteArray("<!-- -->")}) {
        WriteFile(bad);
        EXPECT_THROW(ReadLinkMen(Path()), EInOutError);
        // Add and delete read the file first, so they throw as well.
        EXPECT_THROW(AppendLinkMan(Path(), "a", "b", "c"), EInOutError);
        EXPECT_THROW(DeleteLinkMan(Path(), TLinkMan{"a", "b", "c"}), EInOutError);
        // None of the three calls rewrites a file it could not read.
        EXPECT_EQ(File(), bad);
    }
    // A missing file is not an error and reads as no contacts.
    EXPECT_TRUE(ReadLinkMen(Folder.Folder() + "none.xml").isEmpty());
}

TEST_F(TLinkManTest, ContactsAreReadAtAnyDepthInAnyFieldOrder)
{
    // A field directly under the root and an attribute element with none of the three fields give
    // no contact. Any one field inside an element at any depth is enough for one.
    WriteFile("<r>" + Contact("Anna", "Berg", "a@x").toUtf8() +
              "<group><attribute><emailaddr>n@x</emailaddr><firstname>Nested</firstname></attribute>"
              "<deeper><attribute><lastname>OnlyLast</lastname></attribute></deeper></group>"
              "<firstname>loose</firstname><attribute><other>x</other></attribute>"
              "<attribute><firstname/><lastname>Empty first</lastname><emailaddr>e@x</emailaddr></attribute></r>");
    QStringList rows;
    for (const TLinkMan& c : ReadLinkMen(Path()))
        rows << c.FirstName + '|' + c.LastName + '|' + c.EmailAddr;
    // Fields come out in first, last, address order whatever their order in the file, and a
    // missing or self-closed field reads as empty.
    EXPECT_EQ(rows, (QStringList{"Anna|Berg|a@x", "Nested||n@x", "|OnlyLast|", "|Empty first|e@x"}));
}

namespace {

// This uses the same "first|last|address" form as Rows, so file contents and list rows compare
// alike.
QStringList RowsOf(const QList<TLinkMan>& contacts)
{
    QStringList rows;
    for (const TLinkMan& c : contacts)
        rows << c.FirstName + '|' + c.LastName + '|' + c.EmailAddr;
    return rows;
}

} // namespace

TEST_F(TLinkManTest, EveryFirstNameInAnElementStartsAContactOfItsOwn)
{
    // Within one element, each firstname opens a new contact, and the lastname and emailaddr that
    // follow belong to it until the next firstname. Fields the reader does not know, such as
    // createtime, are skipped.
    const struct {
        const char* name;
        const char* element; // under the root
        QStringList rows;
    } cases[] = {
        { "two contacts",
          "<group><firstname>A</firstname><lastname>B</lastname><emailaddr>a@x</emailaddr>"
          "<firstname>C</firstname><lastname>D</lastname><emailaddr>c@x</emailaddr></group>",
          { "A|B|a@x", "C|D|c@x" } },
        { "three contacts, fields missing",
          "<g><firstname>A</firstname><firstname>B</firstname><emailaddr>b@x</emailaddr><createtime>1</createtime>"
          "<firstname>C</firstname><lastname>L</lastname></g>",
          { "A||", "B||b@x", "C|L|" } },
        { "a lone lastname before any firstname belongs to the first contact",
          "<g><lastname>Lone</lastname><firstname>A</firstname><emailaddr>a@x</emailaddr><firstname>B</firstname></g>",
          { "A|Lone|a@x", "B||" } },
        { "a lone lastname and no firstname", "<g><lastname>Lone</lastname><emailaddr>e@x</emailaddr></g>", { "|Lone|e@x" } },
        { "a nested contact between the fields of one, in document order",
          "<g><firstname>A</firstname><sub><attribute><firstname>N</firstname></attribute></sub><lastname>LA</lastname>"
          "<firstname>B</firstname></g>",
          { "A|LA|", "N||", "B||" } },
        { "a repeated field: the first counts", "<g><firstname>A</firstname><lastname>1</lastname><lastname>2</lastname></g>", { "A|1|" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case, with the element wrapped in a root.
        WriteFile(QByteArray("<r>") + c.element + "</r>");
        EXPECT_EQ(RowsOf(ReadLinkMen(Path())), c.rows);
    }
}

TEST_F(TLinkManTest, DeletingOneOfSeveralContactsInAnElementTakesOnlyItsFields)
{
    // Element g holds three contacts. Element h holds one contact, with another contact nested
    // between its firstname and its lastname.
    WriteFile("<r><g id=\"1\"><firstname>A</firstname><lastname>LA</lastname><emailaddr>a@x</emailaddr><createtime>1</createtime>"
              "<firstname>B</firstname><lastname>LB</lastname><emailaddr>b@x</emailaddr><createtime>2</createtime>"
              "<firstname>C</firstname><lastname>LC</lastname></g>"
              "<h><firstname>H</firstname><sub><attribute><firstname>N</firstname></attribute></sub><lastname>LH</lastname></h></r>");
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    // Rows follow document order by where each contact starts. H opens before the nested N, so H
    // comes first.
    EXPECT_EQ(Rows(form.LV1), (QStringList { "A|LA|a@x", "B|LB|b@x", "C|LC|", "H|LH|", "N||" }));
    // Each call selects one row, deletes through the form with the confirmation answered Yes by
    // default, and returns the file as written.
    const auto deleteRow = [&](int i) {
        Select(form.LV1, i);
        form.deletethelinkman1Click();
        return File();
    };
    // Deleting B removes exactly its four fields. A's and C's fields and g's id attribute stay.
    EXPECT_EQ(deleteRow(1), QByteArray("<r><g id=\"1\"><firstname>A</firstname><lastname>LA</lastname><emailaddr>a@x</emailaddr>"
                                       "<createtime>1</createtime><firstname>C</firstname><lastname>LC</lastname></g>"
                                       "<h><firstname>H</firstname><sub><attribute><firstname>N</firstname></attribute></sub>"
                                       "<lastname>LH</lastname></h></r>"));
    // A's fields, including its createtime, go, and C's remain alone in g.
    EXPECT_EQ(deleteRow(0), QByteArray("<r><g id=\"1\"><firstname>C</firstname><lastname>LC</lastname></g>"
                                       "<h><firstname>H</firstname><sub><attribute><firstname>N</firstname></attribute></sub>"
                                       "<lastname>LH</lastname></h></r>"));
    // The last contact of its element: the element goes.
    EXPECT_EQ(deleteRow(0), QByteArray("<r><h><firstname>H</firstname><sub><attribute><firstname>N</firstname></attribute></sub>"
                                       "<lastname>LH</lastname></h></r>"));
    // An element that also holds a contact deeper down keeps it.
    EXPECT_EQ(deleteRow(0), QByteArray("<r><h><sub><attribute><firstname>N</firstname></attribute></sub></h></r>"));
    // The form's list loses each deleted row, leaving only the nested contact.
    EXPECT_EQ(Rows(form.LV1), QStringList { "N||" });
    EXPECT_EQ(RowsOf(ReadLinkMen(Path())), QStringList { "N||" });
}

// Whatever a contact list holds that reads, an add and a delete write back in a form that reads
// again, every contact the user did not touch as it read before.
TEST_F(TLinkManTest, ARewriteKeepsEveryContactTheUserDidNotTouch)
{
    // Characters that cannot stand in XML, and bytes that cannot be decoded, are expected to read
    // as U+FFFD.
    const QString r = QString(QChar::ReplacementCharacter);
    // Each case lists its rows as read before and after the rewrites. Text split by a comment,
    // processing instruction or CDATA reads with one space at each split. Bytes are taken as
    // UTF-8, or as the declared encoding, or, with neither, as Windows-1252.
    const struct {
        const char* name;
        QByteArray file;
        QStringList rows; // as read before and after
    } cases[] = {
        { "a raw control character", "<r><attribute><firstname>a\x0E" "b</firstname><lastname>\x01</lastname></attribute></r>",
          { "a" + r + "b|" + r + "|" } },
        { "a reference to a control character, as an earlier writer left it",
          "<r><attribute><firstname>a&#14;b</firstname><emailaddr>&#0;</emailaddr></attribute></r>", { "a" + r + "b||" + r } },
        { "U+FFFE and U+FFFF", "<r><attribute><firstname>\xEF\xBF\xBE\xEF\xBF\xBF</firstname></attribute></r>", { r + r + "||" } },
        { "a text split by a comment", "<r><attribute><firstname>a<!---->b</firstname><lastname>c<!-- x -->d</lastname></attribute></r>",
          { "a b|c d|" } },
        { "a text split by a processing instruction", "<r><attribute><firstname>a<?p x\r\ny?>b</firstname></attribute></r>",
          { "a b||" } },
        { "a text split by a processing instruction of the name xml",
          "<r><attribute><firstname>x<?xml version=\"1.0\"?>y</firstname><lastname>L</lastname></attribute></r>",
          { "x y|L|" } },
        { "a text split by processing instructions of the names XML and xml-stylesheet",
          "<r><attribute><firstname>x<?XML a?>y</firstname><lastname>l<?xml-stylesheet b?>m</lastname></attribute></r>",
          { "x y|l m|" } },
        { "CDATA", "<r><attribute><firstname>a<![CDATA[<b>]]>c</firstname></attribute></r>", { "a <b> c||" } },
        { "declared UTF-8 with a byte that is no UTF-8",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><attribute><firstname>J\xC3\xB6rg</firstname></attribute>"
          "<attribute><firstname>Ren\xE9</firstname></attribute></r>",
          { QString::fromUtf8("Jörg||"), "Ren" + r + "||" } },
        { "a byte-order mark and a byte that is no UTF-8",
          "\xEF\xBB\xBF<r><attribute><firstname>J\xC3\xB6rg\xFF</firstname></attribute></r>", { QString::fromUtf8("Jörg") + r + "||" } },
        { "declared Latin-1 with a control character",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><attribute><firstname>J\xF6rg\x02</firstname></attribute></r>",
          { QString::fromUtf8("Jörg") + r + "||" } },
        { "a processing instruction that only looks like a declaration, kept by the rewrite",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?xml-stylesheet encoding=\"ISO-8859-1\"?><r><attribute><firstname>J\xC3\xB6rg"
          "</firstname></attribute></r>",
          { QString::fromUtf8("Jörg||") } },
        { "undeclared Windows-1252", "<r><attribute><firstname>J\xF6rg \x80</firstname></attribute></r>", { QString::fromUtf8("Jörg €||") } },
        { "carriage returns, white space, an entity left as it is",
          "<r><attribute><firstname>a&#13;b\r\nc</firstname><lastname> </lastname><emailaddr>&foo;</emailaddr></attribute></r>",
          { "a\rb\nc| |&foo;" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file);
        const QList<TLinkMan> before = ReadLinkMen(Path());
        EXPECT_EQ(RowsOf(before), c.rows);
        // The add forces the whole file to be rewritten, which must keep every old contact reading
        // as it read before.
        AppendLinkMan(Path(), "New", "", "");
        QStringList withNew = c.rows;
        withNew << "New||";
        EXPECT_NO_THROW(EXPECT_EQ(RowsOf(ReadLinkMen(Path())), withNew));
        // Deleting the new contact rewrites the file a second time.
        EXPECT_NO_THROW(EXPECT_TRUE(DeleteLinkMan(Path(), TLinkMan { "New", "", "", 0 })));
        EXPECT_NO_THROW(EXPECT_EQ(RowsOf(ReadLinkMen(Path())), c.rows));
        // A row shown before the rewrites still deletes its contact.
        for (const TLinkMan& contact : before)
            EXPECT_NO_THROW(EXPECT_TRUE(DeleteLinkMan(Path(), contact)));
        // Every contact read before either rewrite could still be deleted by its old values, so
        // the rewrites changed none of them.
        EXPECT_NO_THROW(EXPECT_TRUE(ReadLinkMen(Path()).isEmpty()));
    }
}

TEST_F(TLinkManTest, DeletingRemovesTheElementTheRowCameFrom)
{
    // The first two contacts have first and last names that join to the same text. The last two
    // are equal, one at the top level and one nested in g.
    WriteFile(("<r>" + Contact("ab", "c", "1@x") + Contact("a", "bc", "2@x") + Contact("Eve", "Same", "e@x") +
               "<g>" + Contact("Eve", "Same", "e@x") + "</g></r>")
                  .toUtf8());
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    Select(form.LV1, 1);
    form.deletethelinkman1Click();
    // The confirmation shows the selected row's first name only.
    EXPECT_EQ(Boxes, QStringList{"Delete The link man : a?"});
    // Row 1 ("a bc") went, not "ab c", so fields are compared one by one rather than joined.
    EXPECT_EQ(Rows(form.LV1), (QStringList{"ab|c|1@x", "Eve|Same|e@x", "Eve|Same|e@x"}));
    // The first of two equal contacts goes, the nested one stays; the one left behind then still
    // finds its element.
    Select(form.LV1, 1);
    form.deletethelinkman1Click();
    // Of the two equal contacts, the top-level one went and the nested one stayed.
    EXPECT_EQ(QString::fromUtf8(File()), "<r>" + Contact("ab", "c", "1@x") + "<g>" + Contact("Eve", "Same", "e@x") + "</g></r>");
    Select(form.LV1, 1);
    form.deletethelinkman1Click();
    // The attribute element is removed whole, while its parent g stays, written with an end tag.
    EXPECT_EQ(QString::fromUtf8(File()), "<r>" + Contact("ab", "c", "1@x") + "<g></g></r>");
    EXPECT_EQ(Rows(form.LV1), QStringList{"ab|c|1@x"});
}

// A contact nested inside a field of another contact: the field holds an element, so it is no
// field but an element searched for contacts. Deleting the nested contact leaves every other
// contact reading as it read, however deep it lies; the field stays no field.
TEST_F(TLinkManTest, DeletingAContactNestedInAFieldKeepsTheOthersAsTheyRead)
{
    // A field that holds an element is not read as a field. It is searched for contacts like any
    // other element, and the contact around it reads without that field.
    const struct {
        const char* name;
        QByteArray file;
        int deleted; // the contact deleted, in reading order
    } cases[] = {
        { "in a firstname", "<r><attribute><firstname>A<attribute><firstname>N</firstname><emailaddr>n@x</emailaddr></attribute>"
                            "</firstname><lastname>L</lastname></attribute></r>", 0 },
        { "in a lastname before another lastname",
          "<r><attribute><firstname>A</firstname><lastname><x><firstname>N</firstname></x></lastname><lastname>Z</lastname>"
          "</attribute></r>", 1 },
        { "in an emailaddr, in an element named as a field",
          "<r><attribute><firstname>A</firstname><emailaddr><lastname><firstname>N</firstname></lastname></emailaddr>"
          "<emailaddr>a@x</emailaddr></attribute></r>", 1 },
        { "deeper in a firstname", "<r><attribute><firstname>A<g><attribute><firstname>N</firstname></attribute></g></firstname>"
                                   "<lastname>L</lastname></attribute></r>", 0 },
        { "in a firstname beside another element", "<r><attribute><firstname>A<attribute><firstname>N</firstname></attribute>"
                                                   "<b/></firstname><lastname>L</lastname></attribute></r>", 0 },
        { "one of two in a firstname", "<r><attribute><firstname>A<g><firstname>N</firstname><firstname>M</firstname></g>"
                                       "</firstname><lastname>L</lastname></attribute></r>", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file);
        // Deleting by a value just read must succeed for every case.
        const QList<TLinkMan> before = ReadLinkMen(Path());
        ASSERT_GT(before.size(), c.deleted);
        QList<TLinkMan> expected = before;
        expected.removeAt(c.deleted);
        EXPECT_TRUE(DeleteLinkMan(Path(), before[c.deleted]));
        // The rest read exactly as before, in the same order.
        EXPECT_EQ(RowsOf(ReadLinkMen(Path())), RowsOf(expected));
        // Each contact left can still be deleted.
        for (const TLinkMan& left : ReadLinkMen(Path()))
            EXPECT_TRUE(DeleteLinkMan(Path(), left)) << left.FirstName.toStdString();
        // Deleting the contacts one at a time through several rewrites removes them all.
        EXPECT_TRUE(ReadLinkMen(Path()).isEmpty());
    }
}

// The file changed behind the window: a row whose contact the file no longer holds stays (and
// the file is not written); the other rows still delete their contacts.
TEST_F(TLinkManTest, ARowWhoseContactIsNoLongerInTheFileStays)
{
    // The form loads both contacts before the file is changed behind it.
    WriteFile(("<r>" + Contact("Ann", "One", "1@x") + Contact("Bo", "Two", "2@x") + "</r>").toUtf8());
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    const struct {
        const char* name;
        QByteArray file; // the file as it is changed behind the window; empty: removed
    } changes[] = {
        { "the contact deleted elsewhere", ("<r>" + Contact("Bo", "Two", "2@x") + "</r>").toUtf8() },
        { "its address changed", ("<r>" + Contact("Ann", "One", "new@x") + Contact("Bo", "Two", "2@x") + "</r>").toUtf8() },
        { "the file removed", QByteArray() },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // An empty file value stands for removing the file, and File() then also reads as empty.
        if (c.file.isEmpty())
            QFile::remove(Path());
        else
            WriteFile(c.file);
        Boxes.clear();
        Select(form.LV1, 0);
        form.deletethelinkman1Click();
        // The question is still asked, naming the row, before the file is searched.
        EXPECT_EQ(Boxes, QStringList{"Delete The link man : Ann?"});
        // A changed address is enough for the row to count as gone: a match needs all three
        // fields.
        EXPECT_EQ(Rows(form.LV1), (QStringList{"Ann|One|1@x", "Bo|Two|2@x"}));
        // Nothing is written, so the file stays exactly as changed, or missing.
        EXPECT_EQ(File(), c.file);
    }
    // Bo is still in the file, so its row deletes, leaving an empty root written with an end tag.
    WriteFile(("<r>" + Contact("Bo", "Two", "2@x") + "</r>").toUtf8());
    Select(form.LV1, 1);
    form.deletethelinkman1Click();
    EXPECT_EQ(Rows(form.LV1), QStringList{"Ann|One|1@x"});
    EXPECT_EQ(File(), QByteArray("<r></r>"));
}

TEST_F(TLinkManTest, DeletingNeedsYesAndASelectedRow)
{
    WriteFile(("<r>" + Contact("a", "b", "c") + "</r>").toUtf8());
    const QByteArray before = File();
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    // With no row selected, no question is asked and nothing is deleted.
    form.deletethelinkman1Click();
    EXPECT_TRUE(Boxes.isEmpty());
    Select(form.LV1, 0);
    // With the answer No, neither the file nor the list changes.
    Answer = QMessageBox::No;
    form.deletethelinkman1Click();
    EXPECT_EQ(File(), before);
    EXPECT_EQ(form.LV1->topLevelItemCount(), 1);
}

TEST_F(TLinkManTest, AFailedWriteKeepsTheRow)
{
    WriteFile(("<r>" + Contact("a", "b", "c") + "</r>").toUtf8());
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    // The file stays unwritable while the lock lives. Where that cannot be done here, the test is
    // skipped rather than failed.
    testsupport::UnwritableFile lock(Path());
    if (!lock.Ok())
        GTEST_SKIP() << "cannot make the file unwritable here";
    Select(form.LV1, 0);
    form.deletethelinkman1Click();
    // Two boxes appear: the confirmation and one for the failed write. The row stays.
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(form.LV1->topLevelItemCount(), 1);
}

TEST_F(TLinkManTest, GatheringAndTheResult)
{
    // Three contacts have addresses and one has none. Gathering collects addresses.
    WriteFile(("<r>" + Contact("Ann", "One", "1@x") + Contact("Ann", "Two", "2@x") + Contact("Bo", "Three", "3@x") +
               "<attribute><firstname>NoAddr</firstname></attribute></r>")
                  .toUtf8());
    struct Case {
        const char* name;
        std::function<void(TlinkManForm&)> act;
        QString result;
    };
    // The result is each gathered address followed by ";". An empty address still adds its ";", as
    // "1@x;2@x;3@x;;" shows for NoAddr. ">" gathers again what is already gathered, while ">>"
    // skips it. Cancel and closing give an empty text.
    const std::vector<Case> cases = {
        {"OK with nothing gathered", [](TlinkManForm& f) { f.BitBtn1Click(); }, ""},
        {"> twice on one contact",
         [](TlinkManForm& f) {
             Select(f.LV1, 2);
             f.LV1DblClick();
             f.LV1DblClick();
             f.BitBtn1Click();
         },
         "3@x;3@x;"},
        {">> skips only the contact already gathered",
         [](TlinkManForm& f) {
             Select(f.LV1, 0);
             f.LV1DblClick();
             f.AddAllBtnClick();
             f.BitBtn1Click();
         },
         "1@x;2@x;3@x;;"},
        {"< and << take rows out",
         [](TlinkManForm& f) {
             f.AddAllBtnClick();
             Select(f.LV2, 1);
             f.LV2DblClick();
             f.BitBtn1Click();
         },
         "1@x;3@x;;"},
        {"<<", [](TlinkManForm& f) { f.AddAllBtnClick(); f.DelAllBtnClick(); f.BitBtn1Click(); }, ""},
        {"Cancel whatever is gathered", [](TlinkManForm& f) { f.AddAllBtnClick(); f.BitBtn2Click(); }, ""},
        {"closed otherwise", [](TlinkManForm& f) { f.AddAllBtnClick(); f.close(); }, ""},
        {"> and < without a selected row", [](TlinkManForm& f) { f.LV1DblClick(); f.LV2DblClick(); f.BitBtn1Click(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picker's modal run is answered by TAnsweredBoxes, which hands the dialog to this
        // function and then treats it as closed.
        WhileShown = [&c](QDialog* dialog) { c.act(*static_cast<TlinkManForm*>(dialog)); };
        // Clearing the list lets Shown count only this pick's windows.
        Answered.Dialogs.clear();
        EXPECT_EQ(PickLinkManAddresses(Path()), c.result);
        EXPECT_EQ(Shown(), 1);
    }
}

TEST_F(TLinkManTest, ThePickerOverNoFileIsEmptyAndAnUnreadableOneRaisesBeforeShowing)
{
    // With no file, the list is empty and OK gives an empty result.
    WhileShown = [this](QDialog* dialog) {
        EXPECT_EQ(static_cast<TlinkManForm*>(dialog)->LV1->topLevelItemCount(), 0);
        static_cast<TlinkManForm*>(dialog)->BitBtn1Click();
    };
    EXPECT_EQ(PickLinkManAddresses(Path()), QString());
    EXPECT_EQ(Shown(), 1);
    WriteFile("<r><attribute>");
    // An unreadable file throws before any window is shown, so Shown stays at 1.
    EXPECT_THROW(PickLinkManAddresses(Path()), EInOutError);
    EXPECT_EQ(Shown(), 1);
}

TEST_F(TLinkManTest, SearchFindsExactFirstThenPartFromAfterTheSelectionWrappingOnce)
{
    // Row 0 holds "Bert" inside its first name, row 1 has it as its exact last name, row 2 holds
    // "ert" only, and row 3 has "Bert" as its exact first name.
    WriteFile(("<r>" + Contact("Bertram", "X", "") + Contact("Karl", "Bert", "") + Contact("Hubert", "Y", "") +
               Contact("Bert", "Z", "") + "</r>")
                  .toUtf8());
    TlinkManForm form;
    form.addr = Path();
    form.LoadContacts();
    // The search returns the index of the single selected row, or -1 when none or several are
    // selected.
    const auto search = [&form](const QString& text) {
        form.SearchEdit->setText(text);
        form.SearchBtnClick();
        const QList<QTreeWidgetItem*> selected = form.LV1->selectedItems();
        return selected.size() == 1 ? form.LV1->indexOfTopLevelItem(selected.first()) : -1;
    };
    EXPECT_EQ(search("Bert"), 1);  // the last name equals it, before the first name that holds it
    EXPECT_EQ(search("Bert"), 3);
    EXPECT_EQ(search("Bert"), 1);  // from the last row round to the start
    EXPECT_EQ(search("ert"), 2);   // no exact match: the next row holding it
    EXPECT_EQ(search("ert"), 3);
    EXPECT_EQ(search("ert"), 0);
    EXPECT_EQ(search("bert"), 2);  // case-sensitive: only "Hubert"
    EXPECT_EQ(search("nobody"), 2); // nothing found: the selection stays
}

// An empty text is in every name, but it never makes the search move on; only a row with an empty
// first or last name equals it.
TEST_F(TLinkManTest, AnEmptySearchFindsOnlyAnEmptyName)
{
    const auto searchEmpty = [](TlinkManForm& form) {
        form.SearchEdit->clear();
        form.SearchBtnClick();
        const QList<QTreeWidgetItem*> selected = form.LV1->selectedItems();
        return selected.size() == 1 ? form.LV1->indexOfTopLevelItem(selected.first()) : -1;
    };
    WriteFile(("<r>" + Contact("Anna", "Berg", "") + Contact("Bo", "Cid", "") + "</r>").toUtf8());
    TlinkManForm named;
    named.addr = Path();
    named.LoadContacts();
    // No name is empty and no row is selected, so nothing becomes selected.
    EXPECT_EQ(searchEmpty(named), -1);
    Select(named.LV1, 0);
    // The selected row stays selected rather than moving on.
    EXPECT_EQ(searchEmpty(named), 0);

    WriteFile(("<r>" + Contact("Anna", "Berg", "") + Contact("", "Dee", "") + Contact("Eve", "", "") + "</r>").toUtf8());
    TlinkManForm unnamed;
    unnamed.addr = Path();
    unnamed.LoadContacts();
    // Rows 1 and 2 have an empty last or first name. Repeated searches alternate between them and
    // skip row 0 when wrapping.
    EXPECT_EQ(searchEmpty(unnamed), 1);
    EXPECT_EQ(searchEmpty(unnamed), 2);
    EXPECT_EQ(searchEmpty(unnamed), 1);
}

TEST_F(TLinkManTest, AddALinkManRunsTheMainWindowsAdd)
{
    int calls = 0;
    // AddLinkManHandler returns a handler shared by every form. It is cleared afterwards so no
    // later call reaches a lambda that captured a local of this test.
    TlinkManForm::AddLinkManHandler() = [&calls] { ++calls; };
    TlinkManForm form;
    form.Addlinkman1->trigger();
    TlinkManForm::AddLinkManHandler() = nullptr;
    form.Addlinkman1->trigger();
    // Once the handler is cleared, the second trigger does nothing.
    EXPECT_EQ(calls, 1);
}

TEST_F(TLinkManTest, TheAddDialogSavesWhatIsTypedOrNothingOnExit)
{
    {
        // This scope ends the first dialog before the second is made.
        TEditLinkInfoForm dialog;
        // The dialog writes by default to the program folder's contact file.
        EXPECT_EQ(dialog.LinkManPath, Path());
        dialog.ComboBox1->setEditText(QStringLiteral("x@y"));
        // SpeedButton2 rejects without writing, even with an address typed, so no file appears.
        dialog.SpeedButton2Click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(QFileInfo::exists(Path()));
    }
    TEditLinkInfoForm dialog;
    dialog.FirstNameEdit->setText(QStringLiteral("F"));
    dialog.ComboBox1->setEditText(QStringLiteral("x@y"));
    // SpeedButton1 adds a contact from the typed fields and accepts.
    dialog.SpeedButton1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QList<TLinkMan> read = ReadLinkMen(Path());
    ASSERT_EQ(read.size(), 1);
    // The untouched last name is stored empty.
    EXPECT_EQ(read[0].FirstName + read[0].LastName + read[0].EmailAddr, QStringLiteral("Fx@y"));
    // An unreadable file: the error is shown, the dialog stays open, the file is left alone.
    WriteFile("<broken");
    TEditLinkInfoForm again;
    // open shows the dialog without a modal loop, so its visibility can be checked after the
    // failed save.
    again.open();
    again.SpeedButton1Click();
    // The single box reports the read error, and the dialog is not closed.
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(File(), QByteArray("<broken"));
}

} // namespace
