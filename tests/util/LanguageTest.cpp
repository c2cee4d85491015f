// The language file, "Language.INI" and TranslateText.
#include "LanguageTestSupport.h"
#include "util/uLanguageTable.h"
#include "platform/uSysUtils.h"
#include <QStringEncoder>
#include <QTemporaryDir>

using langtest::TLanguageFolder;

namespace {

// The lines of a German file written by a translator, with the cases the rules single out.
const QString GermanLines = QStringLiteral(
    "Save ~|~ Speichern\n"            // translation keeps its leading space
    "Open~|~Oeffnen~|~ignored\n"      // text after a second separator is dropped
    "Cancel\n"                        // no separator: translates nothing
    "Exit~|~\n"                       // the first line of a text decides...
    "Exit~|~Quit\n"                   // ...so this one is never used
    "\tTabbed~|~Mit Tab\n"            // only spaces are trimmed from the source
    "  Spaced out  ~|~Gesperrt\n"
    "école~|~Schule\n"
    "Σοφός~|~Weise\n"
    "~|~Leer\n"                       // an empty source text never matches
    "Preis in €~|~Preis in Euro\n");

class LanguageTest : public ::testing::Test {
protected:
    void Use(const QString& languageFile)
    {
        FFolder.WriteIni(languageFile);
        InitInterUnit(FFolder.IniPath());
    }
    void UseGerman(const QByteArray& bytes) { Use(FFolder.WriteFile(QStringLiteral("german.lng"), bytes)); }

    TLanguageFolder FFolder;
};

TEST_F(LanguageTest, TranslatesByTheFirstEntryOfTheTrimmedTextWithoutRegardToCase)
{
    UseGerman(GermanLines.toUtf8());
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        { "Save", " Speichern" },
        { "  save  ", " Speichern" },
        { "SAVE", " Speichern" },
        { "Open", "Oeffnen" },
        { "Cancel", "Cancel" },
        { "Exit", "Exit" },
        { "\tTabbed", "Mit Tab" },
        { "Tabbed", "Tabbed" },
        { "spaced OUT", "Gesperrt" },
        { "École", "Schule" },     // case folding beyond ASCII
        { "ΣΟΦΌΣ", "Weise" },      // capital and final sigma fold alike
        { "preis in €", "Preis in Euro" },
        { "  Unknown text  ", "  Unknown text  " }, // not found: unchanged, spaces and all
        { "", "" },
        { " ", "" },
        { "\t\r\n ", "" },                          // blank: the empty string
        { "Leer", "Leer" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateText(c.text), c.expected) << qPrintable(c.text);
    ASSERT_EQ(SourceTexts().size(), 11);
    EXPECT_EQ(SourceTexts()[0], "Save");
    EXPECT_EQ(TranslatedTexts()[0], " Speichern");
    EXPECT_EQ(SourceTexts()[2], "Cancel");
    EXPECT_EQ(TranslatedTexts()[2], "");
    EXPECT_EQ(SourceTexts()[9], "");
    EXPECT_EQ(TranslatedTexts()[9], "Leer");
}

TEST_F(LanguageTest, ReadsEveryEncodingAndLineEnd)
{
    const auto utf16 = [](const QString& text, QStringConverter::Encoding e) {
        return QByteArray(QStringEncoder(e, QStringConverter::Flag::WriteBom).encode(text));
    };
    const struct {
        const char* name;
        const char* lineEnd;
        std::function<QByteArray(const QString&)> encode;
    } cases[] = {
        { "UTF-8 with mark, CR LF", "\r\n", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); } },
        { "UTF-8 without mark, LF", "\n", [](const QString& t) { return t.toUtf8(); } },
        { "UTF-16 LE, CR", "\r", [&](const QString& t) { return utf16(t, QStringConverter::Utf16LE); } },
        { "UTF-16 BE, CR LF", "\r\n", [&](const QString& t) { return utf16(t, QStringConverter::Utf16BE); } },
    };
    const QString text = QStringLiteral("école~|~Schule#Preis in €~|~Preis in Euro#Grün~|~Green#last~|~Letzte");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseGerman(c.encode(QString(text).replace(QLatin1Char('#'), QLatin1String(c.lineEnd))));
        EXPECT_EQ(SourceTexts().size(), 4);
        EXPECT_EQ(TranslateText("ÉCOLE"), "Schule");
        EXPECT_EQ(TranslateText("Preis in €"), "Preis in Euro");
        EXPECT_EQ(TranslateText("grün"), "Green");
        EXPECT_EQ(TranslateText("Last"), "Letzte");
    }

    // A file made on Windows: bytes that are not UTF-8 are Windows-1252 (0x80 is the euro sign).
    UseGerman("\xE9" "cole~|~Schule\r\nPreis in \x80~|~Preis in Euro\r\n");
    EXPECT_EQ(TranslateText("École"), "Schule");
    EXPECT_EQ(TranslateText("Preis in €"), "Preis in Euro");

    // Mixed line ends; an empty line is an entry; no empty entry after the last line break; LF
    // then CR is two line breaks.
    UseGerman("a~|~1\r\n\r\nb~|~2\rc~|~3\n\rd~|~4\r\n");
    EXPECT_EQ(SourceTexts(), QStringList({ "a", "", "b", "c", "", "d" }));
    EXPECT_EQ(TranslatedTexts(), QStringList({ "1", "", "2", "3", "", "4" }));
}

TEST_F(LanguageTest, APartnerFileGetsAQuarterOfTheLengthInSpaces)
{
    const QByteArray lines = "three~|~abc\nfour~|~abcd\nseven~|~abcdefg\neight~|~abcdefgh\nnine~|~Bonjour!!\n";
    const QString partnerFiles[] = {
        FFolder.WriteFile("PartnerFrench.txt", lines),
        FFolder.WriteFile("partner/french.lng", lines), // in the folder's name counts too
    };
    for (const QString& file : partnerFiles) {
        SCOPED_TRACE(qPrintable(file));
        Use(file);
        EXPECT_EQ(TranslateText("three"), "abc");
        EXPECT_EQ(TranslateText("four"), "abcd ");
        EXPECT_EQ(TranslateText("seven"), "abcdefg ");
        EXPECT_EQ(TranslateText("eight"), "abcdefgh  ");
        EXPECT_EQ(TranslateText("nine"), "Bonjour!!  ");
        EXPECT_EQ(TranslateText("missing"), "missing"); // only translations are padded
    }
    Use(FFolder.WriteFile("partne.lng", lines));
    EXPECT_EQ(TranslateText("eight"), "abcdefgh");
}

TEST_F(LanguageTest, ArabicByTheFileNamesFirstFourLetters)
{
    const struct {
        const char* file;
        bool arabic;
    } cases[] = {
        { "arabic.lng", true }, { "Arab-2.lng", true }, { "ARAB", true }, { "xarabic.lng", false },
        { "arabic/french.lng", false }, { "ara.lng", false },
    };
    for (const auto& c : cases) {
        Use(FFolder.Path(c.file)); // whether the file exists does not matter
        EXPECT_EQ(ArabicLanguage(), c.arabic) << c.file;
    }
}

TEST_F(LanguageTest, ARelativePathIsTakenInTheFolderOfLanguageIni)
{
    FFolder.WriteFile("lang/de.lng", "Save~|~Speichern\n");
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Use(QStringLiteral("lang/de.lng"));
    QDir::setCurrent(before);
    EXPECT_EQ(LanguageFilePath(), "lang/de.lng"); // kept as written
    EXPECT_EQ(TranslateText("Save"), "Speichern");
    EXPECT_EQ(FFolder.ReadIni(), "[Setup]\nRecStrFileName=lang/de.lng\n");
}

TEST_F(LanguageTest, TheStartUpCreatesLanguageIniWithAnEmptyValueAndTranslatesNothing)
{
    InitInterUnit(FFolder.IniPath());
    EXPECT_EQ(FFolder.ReadIni(), "[Setup]\nRecStrFileName=\n");
    EXPECT_EQ(LanguageIniPath(), FFolder.IniPath());
    EXPECT_EQ(LanguageFilePath(), "");
    EXPECT_TRUE(SourceTexts().isEmpty());
    EXPECT_EQ(TranslateText(" Save "), " Save ");
    EXPECT_EQ(TranslateText("  "), "");

    // A path to nothing: empty tables, no error.
    SetLanguageFile(FFolder.Path("missing.lng"));
    EXPECT_EQ(LanguageFilePath(), FFolder.Path("missing.lng"));
    EXPECT_TRUE(SourceTexts().isEmpty());
}

TEST_F(LanguageTest, SetLanguageFileStoresTheFileAndLoadsIt)
{
    InitInterUnit(FFolder.IniPath());
    const QString german = FFolder.WriteFile("german.lng", "Save~|~Speichern\n");
    SetLanguageFile(german);
    EXPECT_EQ(FFolder.ReadIni(), "[Setup]\nRecStrFileName=" + german.toUtf8() + "\n");
    EXPECT_EQ(TranslateText("Save"), "Speichern");

    // LoadLanguageFile takes what "Language.INI" names now.
    FFolder.WriteIni(FFolder.WriteFile("french.lng", "Save~|~Enregistrer\n"));
    LoadLanguageFile();
    EXPECT_EQ(TranslateText("Save"), "Enregistrer");
}

TEST_F(LanguageTest, AnUnwritableLanguageIniDoesNotStopTheStartUpButSetLanguageFileRaises)
{
    const QString german = FFolder.WriteFile("german.lng", "Save~|~Speichern\n");
    FFolder.WriteIni(german);
    if (!TLanguageFolder::MakeUnwritable(FFolder.IniPath()))
        GTEST_SKIP() << "no way to make a file unwritable here";
    const QByteArray before = FFolder.ReadIni();

    testing::internal::CaptureStderr();
    InitInterUnit(FFolder.IniPath());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to write to"), std::string::npos) << err;
    EXPECT_EQ(TranslateText("Save"), "Speichern"); // the named file is still loaded
    EXPECT_EQ(FFolder.ReadIni(), before);

    EXPECT_THROW(SetLanguageFile(FFolder.Path("other.lng")), Exception);
    TLanguageFolder::MakeWritable(FFolder.IniPath());
}

TEST_F(LanguageTest, AnUnreadableLanguageFileLeavesTheTextsUntranslated)
{
    // A folder where the file should be cannot be read, also by root.
    const QString unreadable = FFolder.Path("german.lng");
    ASSERT_TRUE(QDir().mkpath(unreadable));
    FFolder.WriteIni(unreadable);

    testing::internal::CaptureStderr();
    InitInterUnit(FFolder.IniPath());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("german.lng"), std::string::npos) << err;
    EXPECT_TRUE(SourceTexts().isEmpty());
    EXPECT_EQ(TranslateText("Save"), "Save");

    // After the start-up the error reaches the caller.
    EXPECT_THROW(SetLanguageFile(unreadable), EInOutError);
    EXPECT_THROW(LoadLanguageFile(), EInOutError);
}

TEST(LanguageTable, IndexHoldsTheFirstEntryOfEachFoldedText)
{
    // A generated file: many entries, every one found by its folded text, duplicates by the first.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("Text number %1~|~Nummer %1\n").arg(i);
    text += QStringLiteral("TEXT NUMBER 7~|~duplicate\n");
    TzLanguageTable table;
    table.Load(text);
    EXPECT_EQ(table.SourceTexts().size(), 5001);
    for (int i = 0; i < 5000; i += 499) {
        const QString* found = table.Find(QStringLiteral("text NUMBER %1").arg(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, QStringLiteral("Nummer %1").arg(i));
    }
    EXPECT_EQ(*table.Find(u"Text number 7"), "Nummer 7");
    EXPECT_EQ(table.Find(u"Text number 5000"), nullptr);
    EXPECT_EQ(table.Find(u""), nullptr);
}

} // namespace
