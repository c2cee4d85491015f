/*
 * Checks TIniFile, which reads and writes a text file of sections and keys. Lookups ignore letter
 * case and take the first match. A write changes only the bytes of one value and then replaces the
 * whole file by a rename. Each test writes raw bytes into its own temporary folder, calls one
 * TIniFile method, and compares the exact bytes or value that come back. The cases cover parsing,
 * numbers and flags, where new keys go, file modes, line breaks in names, text encoding,
 * duplicates, failed writes, and writers that take turns through a TNamedMutex named after the
 * canonical path.
 */
#include "platform/uIniFile.h"
#include "platform/uMessageBus.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Owner, group and other bits only (Qt also reports the "user" bits of the current user).
QFileDevice::Permissions modeOf(const QString& file)
{
    // Masking lets a test expect exactly owner read and write, and nothing else, for a new file.
    return QFile::permissions(file) & QFileDevice::Permissions(0x7077);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("test.ini")) const { return dir.filePath(name); }
};

struct ReadCase {
    const char* what;
    QByteArray content;
    const char* section;
    const char* key;
    QString expected;
};

} // namespace

TEST_F(IniFileTest, ReadsByTheProfileRules)
{
    // A default no case's file holds, so a missing key can be told apart from an empty value.
    const QString def = QStringLiteral("<default>");
    const ReadCase cases[] = {
        { "plain value", "[Sec]\nKey=value\n", "Sec", "Key", "value" },
        { "names ignore letter case", "[SeC]\nkEy=v\n", "sec", "KEY", "v" },
        { "value and key trimmed", "[s]\n  k \t=   v w \t\n", "s", "k", "v w" },
        { "double quotes stripped, inner spaces kept", "[s]\nk= \"  x \" \n", "s", "k", "  x " },
        { "single quotes stripped", "[s]\nk='x'\n", "s", "k", "x" },
        { "unmatched quotes kept", "[s]\nk=\"x'\n", "s", "k", "\"x'" },
        { "only one pair of quotes stripped", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\"" },
        { "a lone quote is not a pair", "[s]\nk=\"\n", "s", "k", "\"" },
        { "first of duplicate keys", "[s]\nk=1\nK=2\n", "s", "k", "1" },
        { "first of duplicate sections", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "1" },
        { "keys of a later duplicate section unseen", "[s]\nk=1\n[s]\nj=3\n", "s", "j", def },
        { "missing section", "[s]\nk=1\n", "t", "k", def },
        { "missing key", "[s]\nk=1\n", "s", "j", def },
        { "empty value is not missing", "[s]\nk=\n", "s", "k", "" },
        { "comment line ignored", "[s]\n;k=1\nk=2\n", "s", "k", "2" },
        { "line without = ignored", "[s]\nk\nk=2\n", "s", "k", "2" },
        { "key before any section ignored", "k=1\n[s]\n", "s", "k", def },
        { "value holds =", "[s]\nk=a=b\n", "s", "k", "a=b" },
        { "key of another section", "[a]\nk=1\n[b]\nj=2\n", "b", "k", def },
        { "CRLF line ends", "[s]\r\nk=v\r\nj=w\r\n", "s", "k", "v" },
        { "section header with spaces", "  [ s ]  \nk=v\n", "s", "k", "v" },
        { "no final line end", "[s]\nk=v", "s", "k", "v" },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v" },
        { "UTF-8 text", "[s]\nk=Gr\xC3\xBC\xC3\x9F" "e\n", "s", "k", QStringLiteral("Grüße") },
        { "not UTF-8: Latin-1", "[s]\nk=Gr\xFC\xDF" "e\n", "s", "k", QStringLiteral("Grüße") },
    };
    // The same file is rewritten for each case and read through a fresh TIniFile, so each case
    // sees only its own content.
    for (const ReadCase& c : cases) {
        writeFile(path(), c.content);
        EXPECT_EQ(TIniFile(path()).ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), def), c.expected)
            << c.what;
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    // Besides giving the defaults, reading must not create the missing file.
    const TIniFile ini(path(QStringLiteral("none.ini")));
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
    EXPECT_TRUE(ini.ReadBool("s", "k", true));
    EXPECT_FALSE(ini.SectionExists("s"));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_FALSE(QFile::exists(ini.FileName()));
}

TEST_F(IniFileTest, ReadsIntegersAndFlags)
{
    const struct {
        const char* value;
        // Hex needs a 0x or 0X prefix and takes no sign. Worked: 0x1A = 1 * 16 + 10 = 26.
        // 0xFFFFFFFF comes back as -1, the 32-bit pattern read as signed, while 2147483648 is one
        // past the largest int and gives the default. Text after the digits, spaces inside the
        // number, or a bare sign all give the default.
        int expected; // with default -99
    } cases[] = {
        { "26", 26 }, { "0x1A", 26 }, { "0X1a", 26 }, { "\"0x10\"", 16 }, { " 42 ", 42 }, { "-5", -5 }, { "+7", 7 },
        { "0xFFFFFFFF", -1 }, { "-2147483648", -2147483647 - 1 },
        { "0x", -99 }, { "abc", -99 }, { "$1A", -99 }, { "-0x1A", -99 }, { "12abc", -99 }, { "1.5", -99 },
        { "2147483648", -99 }, { "0x1G", -99 }, { "", -99 }, { "+", -99 }, { "1 2", -99 },
    };
    for (const auto& c : cases) {
        writeFile(path(), QByteArray("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(TIniFile(path()).ReadInteger("s", "k", -99), c.expected) << c.value;
    }

    const struct {
        const char* value;
        bool def;
        // A nonzero integer is true and zero is false. Text that is not a number gives the
        // default, so "yes" follows def.
        bool expected;
    } flags[] = {
        { "1", false, true }, { "2", false, true }, { "-1", false, true }, { "0x0", true, false }, { "0", true, false },
        { "yes", false, false }, { "yes", true, true }, { "true", false, false },
    };
    for (const auto& f : flags) {
        writeFile(path(), QByteArray("[s]\nk=") + f.value + "\n");
        EXPECT_EQ(TIniFile(path()).ReadBool("s", "k", f.def), f.expected) << f.value << " def " << f.def;
    }
}

TEST_F(IniFileTest, WriteChangesOneValueAndKeepsEveryOtherByte)
{
    // The writer finds [First] and Key despite the different case. It keeps everything up to and
    // including the "=", the leading spaces too, then replaces the old value and its trailing
    // spaces with "new". CRLF line ends stay CRLF.
    const QByteArray crlf = "; settings\r\n\r\n[First]\r\n  Key = old value  \r\nOther=\"q\"\r\n\r\n[Second]\r\nkey=x\r\n";
    writeFile(path(), crlf);
    TIniFile(path()).WriteString("first", "KEY", "new");
    EXPECT_EQ(readFile(path()), QByteArray("; settings\r\n\r\n[First]\r\n  Key =new\r\nOther=\"q\"\r\n\r\n[Second]\r\nkey=x\r\n"));

    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    writeFile(path(), lf);
    TIniFile(path()).WriteString("second", "key", "y");
    lf.replace("key=x", "key=y");
    EXPECT_EQ(readFile(path()), lf);
}

TEST_F(IniFileTest, NewKeysFollowTheLastKeyOfTheirSection)
{
    // A new key goes right after the last key line of its section, before the comment and blank
    // line that precede [b]. An empty section gets it right after its header. When the last line
    // has no line end, one is added in the file's own style, CRLF here. An unknown section is
    // appended at the end.
    writeFile(path(), "[a]\r\nk=1\r\n; about b\r\n\r\n[b]\r\n[c]\r\nx=1");
    TIniFile ini(path());
    ini.WriteString("a", "j", "2");
    ini.WriteString("b", "m", "3");
    ini.WriteString("c", "y", "4");
    ini.WriteString("d", "z", "5");
    EXPECT_EQ(readFile(path()),
        QByteArray("[a]\r\nk=1\r\nj=2\r\n; about b\r\n\r\n[b]\r\nm=3\r\n[c]\r\nx=1\r\ny=4\r\n[d]\r\nz=5\r\n"));
    EXPECT_EQ(ini.ReadSection("a"), QStringList({ "k", "j" }));
    EXPECT_EQ(ini.ReadString("d", "z", ""), "5");
}

TEST_F(IniFileTest, NewFileUsesLineFeedsAndIsPrivate)
{
    TIniFile ini(path(QStringLiteral("sub/new.ini")));
    // The folder is made only after the TIniFile is built, so construction does not touch the
    // disk.
    QDir(dir.path()).mkdir("sub");
    ini.WriteString("s", "k", "v");
    ini.WriteInteger("s", "n", -3);
    ini.WriteBool("t", "f", true);
    EXPECT_EQ(readFile(ini.FileName()), QByteArray("[s]\nk=v\nn=-3\n[t]\nf=1\n"));
    EXPECT_EQ(modeOf(ini.FileName()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(IniFileTest, ExistingFileKeepsItsPermissions)
{
    writeFile(path(), "[s]\nk=1\n");
    // Mode 0644 must survive the write, even though the new content arrives in a new file.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(path(), perms);
    TIniFile(path()).WriteString("s", "k", "2");
    EXPECT_EQ(modeOf(path()), perms);
}

TEST_F(IniFileTest, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    writeFile(path(), "[s]\nk=old\n");
    // A reader that opened the file before the write keeps reading the old, complete file:
    // the new content arrives by a rename, not by rewriting the file in place.
    QFile reader(path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    TIniFile(path()).WriteString("s", "k", "new");
    EXPECT_EQ(reader.readAll(), QByteArray("[s]\nk=old\n"));
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nk=new\n"));
    // Hidden is included so a leftover dot-file, such as a temporary file, would also be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "test.ini" }));
}

TEST_F(IniFileTest, LineBreaksInAValueNeverSplitTheLine)
{
    writeFile(path(), "[s]\nk=1\nnext=2\n");
    TIniFile ini(path());
    // Each CR and each LF becomes a space, so CRLF gives two: "a\r\nb" turns into "a  b". In a
    // section name, a line break followed by [evil] stays on the header line and forms the single
    // section "s [evil]".
    ini.WriteString("s", "k", "a\r\nb\nc\rd");
    ini.WriteString("s\n[evil]", "j\r\nx", "v");
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nk=a  b c d\nnext=2\n[s [evil]]\nj  x=v\n"));
    EXPECT_EQ(ini.ReadString("s", "next", ""), "2");
    EXPECT_EQ(ini.ReadSections(), QStringList({ "s", "s [evil]" }));
}

TEST_F(IniFileTest, WriteIntoFirstOfDuplicatesAndKeepLeadingSpacesForTheReader)
{
    writeFile(path(), "[s]\nk=1\nk=2\n[S]\nk=3\n");
    TIniFile ini(path());
    // The write lands in the first section and the first key whose names match, whatever their
    // case. Leading spaces are written as given, but the reader trims them.
    ini.WriteString("S", "K", "  spaced  ");
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nk=  spaced  \nk=2\n[S]\nk=3\n"));
    EXPECT_EQ(ini.ReadString("s", "k", ""), "spaced");
}

TEST_F(IniFileTest, UnwritableLocationRaisesWithTheFileName)
{
    // A regular file stands where the parent folder should be, so no file can be made there. The
    // message must name the full path.
    writeFile(path(QStringLiteral("plain")), "not a folder");
    TIniFile ini(path(QStringLiteral("plain/settings.ini")));
    try {
        ini.WriteString("s", "k", "v");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to %1").arg(ini.FileName()));
    }

    // A folder without write permission, where the permissions bind (not for root).
    const QString locked = path(QStringLiteral("locked"));
    QDir().mkpath(locked);
    writeFile(locked + "/a.ini", "[s]\nk=1\n");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root may write into a read-only folder. The probe shows whether the mode applies, and the
    // check runs only when it does.
    QFile probe(locked + "/probe");
    const bool permissionsBind = !probe.open(QIODevice::WriteOnly);
    probe.close();
    QFile::remove(locked + "/probe");
    if (permissionsBind) {
        EXPECT_THROW(TIniFile(locked + "/a.ini").WriteString("s", "k", "2"), EIniFileException);
        EXPECT_EQ(readFile(locked + "/a.ini"), QByteArray("[s]\nk=1\n"));
    }
    // Gives back write permission so QTemporaryDir can remove the folder.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(IniFileTest, WritesUtf8AndKeepsALatin1FileReadable)
{
    // The byte-order mark is kept, and the value is written as UTF-8.
    writeFile(path(), "\xEF\xBB\xBF[s]\nk=1\n");
    TIniFile(path()).WriteString("s", "k", QStringLiteral("Grüße €"));
    EXPECT_EQ(readFile(path()), QByteArray("\xEF\xBB\xBF[s]\nk=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n"));

    // Latin-1 text stays Latin-1 while the new text fits; text it cannot hold turns the whole
    // file into UTF-8, so both the old and the new value read back.
    writeFile(path(), "[s]\nold=Gr\xFC\xDF" "e\nk=1\n");
    TIniFile ini(path());
    // é fits Latin-1 and is written as the single byte E9. The € below does not fit, so every old
    // value is re-encoded to UTF-8 as well.
    ini.WriteString("s", "k", QStringLiteral("é"));
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nold=Gr\xFC\xDF" "e\nk=\xE9\n"));
    ini.WriteString("s", "k", QStringLiteral("€"));
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nold=Gr\xC3\xBC\xC3\x9F" "e\nk=\xE2\x82\xAC\n"));
    EXPECT_EQ(ini.ReadString("s", "old", ""), QStringLiteral("Grüße"));
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("€"));

    // A new section whose name fits Latin-1 and whose value does not: the whole file, the new
    // header included, ends up in UTF-8.
    writeFile(path(), "[s]\nold=\xE9\n");
    // Whether a file stays Latin-1 is decided for the whole text written, the new header included,
    // not for each part.
    ini.WriteString(QStringLiteral("Café"), "k", QStringLiteral("€"));
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nold=\xC3\xA9\n[Caf\xC3\xA9]\nk=\xE2\x82\xAC\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Café"), "k", ""), QStringLiteral("€"));
}

TEST_F(IniFileTest, ALatin1FileIsToldFromUtf8ToItsLastByte)
{
    // A text cut off in the middle of a multi-byte sequence is not valid UTF-8, so every byte is
    // read as Latin-1: E2 82 become U+00E2 U+0082.
    struct Case {
        const char* what;
        QByteArray content;
        QString expected;
    };
    const Case cases[] = {
        // The last byte alone looks like the start of a two-byte UTF-8 sequence.
        {"Latin-1 at the very end, no line end", "[s]\nk=Caf\xE9", QStringLiteral("Café")},
        {"Latin-1 at the very end, with a line end", "[s]\nk=Caf\xE9\n", QStringLiteral("Café")},
        {"a three-byte lead byte cut off at the end", "[s]\nk=x\xE2\x82", QStringLiteral("x\u00E2\u0082")},
        {"UTF-8 to the end", "[s]\nk=Caf\xC3\xA9", QStringLiteral("Café")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.content);
        EXPECT_EQ(TIniFile(path()).ReadString("s", "k", ""), c.expected);
    }
}

TEST_F(IniFileTest, DeletingAKeyRemovesEveryDuplicateAndKeepsTheRest)
{
    // Many duplicates, as a file a program appended to for years may hold.
    QByteArray content = "; head\n[One]\n";
    // 20000 keys alternate between DUP and dup, so deleting must match them whatever their case.
    for (int i = 0; i < 20000; ++i)
        content += (i % 2 ? "dup=" : "DUP=") + QByteArray::number(i) + "\n";
    content += "keep=1\n\n[Two]\ndup=x\n[one]\ndup=later\n";
    writeFile(path(), content);
    TIniFile ini(path());
    // Only the first section named one is cleaned. keep=1, the blank line and the later [one]
    // section stay untouched.
    ini.DeleteKey("one", "dup");
    EXPECT_EQ(readFile(path()), QByteArray("; head\n[One]\nkeep=1\n\n[Two]\ndup=x\n[one]\ndup=later\n"))
        << "the first section of the name only, as the reader sees it";

    // Erasing a section removes every section of the name, however many.
    content = "[a]\nx=1\n";
    for (int i = 0; i < 20000; ++i)
        content += "[Gone]\nk=" + QByteArray::number(i) + "\n";
    content += "[b]\ny=2\n";
    writeFile(path(), content);
    // Every [Gone] section goes, and each one's keys with it. The match ignores case.
    ini.EraseSection("gone");
    EXPECT_EQ(readFile(path()), QByteArray("[a]\nx=1\n[b]\ny=2\n"));
}

TEST_F(IniFileTest, ListsAndRemovesSectionsAndKeys)
{
    writeFile(path(), "[One]\na=1\nB=2\nb=3\n[two]\nc=4\n[ONE]\nd=5\n");
    TIniFile ini(path());
    // Sections are listed once each, by their first spelling. ReadSection gives the keys of the
    // first [One] only, once per name: a and B, without the later b or d.
    EXPECT_EQ(ini.ReadSections(), QStringList({ "One", "two" }));
    EXPECT_EQ(ini.ReadSection("one"), QStringList({ "a", "B" }));
    EXPECT_TRUE(ini.SectionExists("TWO"));
    EXPECT_TRUE(ini.ValueExists("one", "b"));
    EXPECT_FALSE(ini.ValueExists("one", "d"));

    // Both B=2 and b=3 go. After that, EraseSection removes both [One] and [ONE].
    ini.DeleteKey("one", "b");
    EXPECT_EQ(readFile(path()), QByteArray("[One]\na=1\n[two]\nc=4\n[ONE]\nd=5\n"));
    ini.EraseSection("one");
    EXPECT_EQ(readFile(path()), QByteArray("[two]\nc=4\n"));
    // Names that match nothing leave the file byte for byte as it was.
    ini.DeleteKey("missing", "x");
    ini.EraseSection("missing");
    EXPECT_EQ(readFile(path()), QByteArray("[two]\nc=4\n"));
}

TEST_F(IniFileTest, OverlappingWritersOfDifferentKeysLoseNothing)
{
    // Each write reads the file and replaces it whole; writers that did not take turns would
    // overwrite each other's new keys. Four threads, each with its own handle and its own
    // spelling of the path (as separate programs may name the file), the file not there yet.
    QDir(dir.path()).mkdir("real");
    // A symbolic link makes two of the spellings reach the same folder through another name.
    ASSERT_TRUE(QFile::link(path("real"), path("link")));
    const QStringList spellings = { path("real/test.ini"), path("real/./test.ini"), path("link/test.ini"),
        QDir::current().relativeFilePath(path("link/test.ini")) };
    constexpr int Writers = 4, Keys = 40;
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&spellings, w] {
            TIniFile ini(spellings[w]);
            for (int k = 0; k < Keys; ++k)
                ini.WriteInteger(QStringLiteral("w%1").arg(w % 2), QStringLiteral("k%1_%2").arg(w).arg(k), k);
        });
    for (std::thread& t : threads)
        t.join();
    const TIniFile ini(path("real/test.ini"));
    int missing = 0;
    for (int w = 0; w < Writers; ++w)
        for (int k = 0; k < Keys; ++k)
            missing += ini.ReadInteger(QStringLiteral("w%1").arg(w % 2), QStringLiteral("k%1_%2").arg(w).arg(k), -1) == k ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList({ "test.ini" }));
}

TEST_F(IniFileTest, AWriterThatHangsHoldingTheTurnDelaysOthersButDoesNotStopThem)
{
    writeFile(path(), "[s]\nk=1\n");
    // The turn as a writer of this file holds it (a stopped process, say).
    platform::TNamedMutex holder(QStringLiteral("ini:") + QFileInfo(path()).canonicalFilePath());
    ASSERT_TRUE(holder.TryAcquire());
    TIniFile(path()).WriteString("s", "k", "2");
    EXPECT_EQ(readFile(path()), QByteArray("[s]\nk=2\n"));
}
