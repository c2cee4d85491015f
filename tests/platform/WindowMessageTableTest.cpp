/*
 * Checks RegisterWindowMessage, which gives each name an id from 0xC000 to 0xFFFF and ignores
 * letter case. The ids live in the table file "window-messages" in RuntimeDir(), so ids registered
 * by bustest::THelper child processes must match those registered here, in either order and when
 * the children register at the same time. Other tests write the table file directly: once with a
 * line left unfinished, and once with a table that is already full. UniqueName gives each test
 * names no earlier run has registered.
 */
#include "BusHelperProcess.h"
#include "uMessageBus.h"
#include "uSysUtils.h"
#include <gtest/gtest.h>
#include <memory>

using namespace platform;
using bustest::UniqueName;

TEST(RegisterWindowMessage, SameNameGivesSameIdAndLetterCaseDoesNotMatter)
{
    const QString name = UniqueName("Quendal Restore Message");
    const quint32 id = RegisterWindowMessage(name);
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(name), id);
    EXPECT_EQ(RegisterWindowMessage(name.toUpper()), id);
    EXPECT_EQ(RegisterWindowMessage(name.toLower()), id);
}

TEST(RegisterWindowMessage, DifferentNamesGetDifferentIds)
{
    // Names that differ only in characters a careless table format would lose or mix up.
    const QString base = UniqueName("Olvane");
    // The literal "%20" must not collide with a space, since the full table below spells a space
    // as "%20".
    const QStringList names = { base, base + QStringLiteral(" "), base + QStringLiteral("\t2"), base + QStringLiteral("\n3"),
        base + QStringLiteral("%20"), base + QStringLiteral(" ShowWindow /opt/Quendal/Quendal"), base + QStringLiteral("ä"),
        base + QStringLiteral("ö") };
    QList<quint32> ids;
    for (const QString& name : names)
        ids << RegisterWindowMessage(name);
    for (int i = 0; i < ids.size(); ++i) {
        // Registering again must return the same id, and every pair of ids must differ.
        EXPECT_EQ(RegisterWindowMessage(names[i]), ids[i]) << qPrintable(names[i]);
        for (int j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]) << qPrintable(names[i]) << " / " << qPrintable(names[j]);
    }
}

TEST(RegisterWindowMessage, IdsAreSharedWithOtherProcesses)
{
    // Registered first by another process, then here, and the other way round.
    const QString first = UniqueName("registered there first");
    // The helper's "register" action prints the id it got as one line, which ReadLine returns.
    bustest::THelper there({ QStringLiteral("register"), first });
    const QString idThere = there.ReadLine();
    ASSERT_FALSE(idThere.isEmpty());
    // Upper case here must find the entry the other process made.
    EXPECT_EQ(QString::number(RegisterWindowMessage(first.toUpper())), idThere);

    const QString second = UniqueName("registered here first");
    const quint32 idHere = RegisterWindowMessage(second);
    bustest::THelper again({ QStringLiteral("register"), second.toLower() });
    EXPECT_EQ(again.ReadLine(), QString::number(idHere));
}

TEST(RegisterWindowMessage, HalfWrittenLineOfADeadWriterIsIgnored)
{
    const QString kept = UniqueName("kept");
    const quint32 keptId = RegisterWindowMessage(kept);
    const QString table = RuntimeDir() + QStringLiteral("/window-messages");
    // "C0" is appended without a line end, like a writer that died mid-line.
    testsupport::writeFile(table, testsupport::readFile(table) + "C0"); // cut off mid-line

    const quint32 next = RegisterWindowMessage(UniqueName("next"));
    EXPECT_NE(next, keptId);
    EXPECT_EQ(RegisterWindowMessage(kept), keptId);
    // The next registration must leave the file ending on a complete line.
    EXPECT_TRUE(testsupport::readFile(table).endsWith('\n'));
}

TEST(RegisterWindowMessage, FailsWhenNoIdIsLeftOrTheNameIsEmpty)
{
    // A full table, put back afterwards for the tests that run after this one in the same process.
    const QString table = RuntimeDir() + QStringLiteral("/window-messages");
    const QByteArray saved = testsupport::readFile(table);
    // The only entry holds the top id for the name "last one", with its space written as "%20".
    // Registering "LAST ONE" must find that entry, and a new name must fail because no id above
    // 0xFFFF is left.
    testsupport::writeFile(table, "FFFF\tlast%20one\n");
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("LAST ONE")), 0xFFFFu);
    EXPECT_THROW(RegisterWindowMessage(UniqueName("one too many")), Exception);
    EXPECT_THROW(RegisterWindowMessage(QString()), Exception);
    // The saved table is written back only after the checks; EXPECT failures do not stop the test
    // before this step.
    testsupport::writeFile(table, saved);
}

TEST(RegisterWindowMessage, ProcessesRegisteringAtTheSameTimeAgree)
{
    const QString a = UniqueName("Olvane Quendal System Close");
    const QString b = UniqueName("Olvane Quendal Release Resource");
    std::vector<std::unique_ptr<bustest::THelper>> helpers;
    for (int i = 0; i < 8; ++i)
        helpers.push_back(std::make_unique<bustest::THelper>(QStringList { QStringLiteral("register"), i % 2 ? a : b.toUpper() }));
    QStringList ids;
    for (auto& h : helpers)
        ids << h->ReadLine();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ids[i], QString::number(RegisterWindowMessage(i % 2 ? a : b))) << i;
    // ids[0] belongs to b and ids[1] to a.
    EXPECT_NE(ids[0], ids[1]);
}
