// The images of the attachment list: entries of one file type share one icon, and the entries of a
// mail share the blank image and the PDF image, so that a list of many entries holds one image per
// type, not one per entry.
#include "NewEmailFixture.h"
#include "client/uAttachmentEntries.h"

using namespace clienttest;

namespace {

qint64 ImageKey(const TAttachmentEntries& entries, int row)
{
    return entries.data(entries.index(row), Qt::DecorationRole).value<QIcon>().cacheKey();
}

} // namespace

TEST_F(NewEmailTest, EntriesOfOneTypeShareOneImage)
{
    TAttachmentEntries entries;
    QStringList paths;
    for (const QString& name : { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("C.TXT"), QStringLiteral("d.png"),
                                 QStringLiteral("e.png"), QStringLiteral("noext1"), QStringLiteral("noext2") }) {
        paths << Program.Folder() + name;
        testsupport::writeFile(paths.last(), "x");
    }
    for (const QString& path : paths)
        entries.AddAttachment(path, QByteArray()); // a saved file named by its full path
    const int firstOfMail = entries.rowCount();
    entries.AddAttachment(QStringLiteral("one.bin"), "QQ==");
    entries.AddAttachment(QStringLiteral("two.doc"), "QQ==");
    entries.AddAttachment(QStringLiteral("three.pdf"), "QQ==");
    entries.AddAttachment(QStringLiteral("four.PDF"), "QQ==");
    ASSERT_EQ(entries.rowCount(), firstOfMail + 4);
    for (int row = 0; row < firstOfMail; ++row)
        ASSERT_NE(entries.FileInfo(row), nullptr) << row;

    struct TGroup {
        const char* Name;
        QList<int> Rows;
    };
    const QList<TGroup> groups = {
        { "text files, the extension in either case", { 0, 1, 2 } },
        { "images", { 3, 4 } },
        { "files without an extension", { 5, 6 } },
        { "entries of the mail without an image", { firstOfMail, firstOfMail + 1 } },
        { "PDF entries of the mail", { firstOfMail + 2, firstOfMail + 3 } },
    };
    for (const TGroup& group : groups) {
        EXPECT_FALSE(entries.data(entries.index(group.Rows.first()), Qt::DecorationRole).value<QIcon>().isNull()) << group.Name;
        for (const int row : group.Rows)
            EXPECT_EQ(ImageKey(entries, row), ImageKey(entries, group.Rows.first())) << group.Name << ", row " << row;
    }
    EXPECT_NE(ImageKey(entries, firstOfMail), ImageKey(entries, firstOfMail + 2)) << "a PDF's image is not the blank one";
    EXPECT_EQ(entries.data(entries.index(firstOfMail + 2), TAttachmentEntries::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(entries.data(entries.index(firstOfMail), TAttachmentEntries::ImageIndexRole).toInt(), -1);
}
