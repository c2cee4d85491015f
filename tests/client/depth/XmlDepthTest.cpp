// Files nested tens of thousands of levels deep: the contact list and mail files are read,
// changed and written on a thread with a small stack, in a child process, so that a reader or
// writer that recursed once per level would crash there and fail the test (a hang ends at the
// test's time limit).
#include "TestSupport.h"
#include "client/uLinkManFile.h"
#include "core/uEMXmlParser.h"
#include "core/uMailHeaderReader.h"
#include "core/uXmlFile.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Far less than a recursion per level would need at these depths, plenty for a walk that keeps
// its place on the heap.
constexpr size_t SmallStack = 512 * 1024;

class XmlDepthTest : public ::testing::TestWithParam<int> {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    int Levels() const { return GetParam(); }
    // Runs work as runsInChildOnStack does and fails the test when the child fails.
    static void RunOnSmallStack(const std::function<void()>& work)
    {
        std::string why;
        EXPECT_TRUE(testsupport::runsInChildOnStack(SmallStack, work, why)) << why;
    }

    QTemporaryDir FDir;
};

QString Name(int level)
{
    return QStringLiteral("L%1").arg(level);
}

// One contact on every level, each level inside the one before.
QByteArray NestedContacts(int levels)
{
    QByteArray xml = "<LinkMan>";
    for (int i = 0; i < levels; ++i)
        xml += "<g><firstname>" + Name(i).toUtf8() + "</firstname>";
    return xml + QByteArray("</g>").repeated(levels) + "</LinkMan>";
}

TEST_P(XmlDepthTest, TheContactListIsReadChangedAndWritten)
{
    const QString path = Path("LinkMan.xml");
    testsupport::writeFile(path, NestedContacts(Levels()));
    const int n = Levels();
    RunOnSmallStack([&] {
        const QList<TLinkMan> read = ReadLinkMen(path);
        ASSERT_EQ(read.size(), n);
        EXPECT_EQ(read.first().FirstName, Name(0));
        EXPECT_EQ(read.last().FirstName, Name(n - 1));
        // The outermost contact holds all the others: only its own field goes. The innermost is
        // alone in its element: the element goes.
        EXPECT_TRUE(DeleteLinkMan(path, TLinkMan { Name(0), "", "", 0 }));
        AppendLinkMan(path, "New", "Contact", "new@x");
        EXPECT_TRUE(DeleteLinkMan(path, TLinkMan { Name(n - 1), "", "", 0 }));
        const QList<TLinkMan> after = ReadLinkMen(path);
        ASSERT_EQ(after.size(), n - 1);
        EXPECT_EQ(after.first().FirstName, Name(1));
        EXPECT_EQ(after[n - 3].FirstName, Name(n - 2));
        EXPECT_EQ(after.last().FirstName + after.last().LastName + after.last().EmailAddr, "NewContactnew@x");
    });
    const QByteArray file = testsupport::readFile(path);
    EXPECT_TRUE(file.startsWith("<LinkMan><g><g><firstname>L1</firstname><g>")) << file.left(80).constData();
    EXPECT_EQ(file.count("<g>"), n - 1);
    EXPECT_EQ(file.count("</g>"), n - 1);
    EXPECT_TRUE(file.endsWith("</lastlinktime></attribute></LinkMan>"));
}

TEST_P(XmlDepthTest, AMailFileIsReadAroundItsNestingAndWritten)
{
    const QByteArray deep = QByteArray("<x>").repeated(Levels()) + "text" + QByteArray("</x>").repeated(Levels());
    const QString path = Path("m.xml");
    testsupport::writeFile(path, "<mail><version>1</version><message><from>f@x</from><subject>s</subject><deep>" + deep
                                     + "</deep><body>b</body><attachment><filename>a</filename><filedata>QQ==</filedata>"
                                       "</attachment></message></mail>");
    RunOnSmallStack([&] {
        const TMailFromSubject header = ReadMailFromSubject(path);
        EXPECT_EQ(header.From + header.Subject, "f@xs");
        TEMXmlParser doc;
        ASSERT_TRUE(doc.LoadFromFileLeavingData(path));
        EXPECT_EQ(doc.From(), "f@x");
        ASSERT_EQ(doc.AttachmentCount(), 1);
        doc.LoadFromFile(path);
        ASSERT_EQ(doc.AttachmentCount(), 1);
        EXPECT_TRUE(doc.GetAttachment(0)->Filedata() == "QQ==");
        doc.SaveToFile(Path("saved.xml"));
        TEMXmlParser back;
        back.LoadFromFile(Path("saved.xml"));
        EXPECT_EQ(back.Body(), QStringList { "b" });
    });
}

// The writer of every document that is written back as it was read.
TEST_P(XmlDepthTest, ADocumentIsWrittenBackAsItWasRead)
{
    const QByteArray xml = "<r a=\"1\">" + QByteArray("<x><!--c-->t<?p i?>").repeated(Levels()) + QByteArray("</x>").repeated(Levels())
        + "<y></y></r>";
    testsupport::writeFile(Path("in.xml"), xml);
    RunOnSmallStack([&] {
        pugi::xml_document doc;
        QByteArray buffer;
        ASSERT_TRUE(LoadXmlFile(Path("in.xml"), doc, buffer, nullptr, TXmlParse::ForWritingBack));
        SaveXmlFile(doc, Path("out.xml"));
    });
    EXPECT_TRUE(testsupport::readFile(Path("out.xml")) == xml);
}

INSTANTIATE_TEST_SUITE_P(Levels, XmlDepthTest, ::testing::Values(20000, 100000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
