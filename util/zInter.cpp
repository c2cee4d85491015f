// The translation module's state, its start-up, the language file and TranslateText.
#include "zInter.h"
#include "Zothrtns.h"
#include "Zstrrtns.h"
#include "uLanguageTable.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

const QString LanguageIniName = QStringLiteral("Language.INI");
const QString SetupSection = QStringLiteral("Setup");
const QString RecStrFileNameKey = QStringLiteral("RecStrFileName");

struct TLanguageState {
    QString LanguageIniPath;
    QString LanguageFilePath;
    bool ArabicLanguage = false;
    bool Partner = false; // the file's path names a partner's texts: translations get padded
    quint16 LanguageChangingMsg = 0;
    TzLanguageTable Table;
};

TLanguageState& State()
{
    static TLanguageState state;
    return state;
}

// The bytes of an existing language file. Raises EInOutError when it cannot be read (a folder
// where the file should be included).
QByteArray ReadLanguageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = QFileInfo(path).isDir() ? EISDIR : errno;
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()), err);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()), EIO);
    return bytes;
}

// The file-name part of a path (after its last "/").
QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void BroadcastLanguageChange()
{
    // Posted to every window of the user, this program's own too; nobody is waited for.
    platform::BroadcastSystemMessage(LanguageChangingMsg(), 0, 0, false);
}

void ReportStartupProblem(const char* what, const std::exception_ptr& error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(ExceptionMessage(error)));
}

} // namespace

void InitInterUnit(const QString& languageIniPath)
{
    TLanguageState& s = State();
    s.LanguageIniPath = languageIniPath.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + LanguageIniName
                                                   : languageIniPath;
    s.LanguageChangingMsg = RegisterAppMessage(QStringLiteral("Olvane International Language Changing"));
    s.Table.Clear();
    s.LanguageFilePath.clear();
    s.ArabicLanguage = s.Partner = false;

    const QString path = ReadIniStr(s.LanguageIniPath, SetupSection, RecStrFileNameKey);
    // The steps of SetLanguageFile, each going on after the other's failure: a program folder
    // the user cannot write, or a language file gone unreadable, must not keep the program from
    // starting.
    try {
        WriteIniStr(s.LanguageIniPath, SetupSection, RecStrFileNameKey, path);
    } catch (...) {
        ReportStartupProblem("The language setting cannot be stored", std::current_exception());
    }
    try {
        LoadLanguageFile();
    } catch (...) {
        ReportStartupProblem("The texts stay untranslated", std::current_exception());
    }
    BroadcastLanguageChange();
}

QString TranslateText(const QString& text)
{
    // Blank: nothing but characters up to U+0020.
    const bool blank = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x20; });
    if (blank)
        return QString();
    // The text without its leading and trailing spaces, looked at in place: most texts are
    // looked up once and dropped.
    QStringView key(text);
    while (key.front() == u' ')
        key = key.sliced(1);
    while (key.back() == u' ')
        key.chop(1);
    const TLanguageState& s = State();
    const QString* translation = s.Table.Find(key);
    if (!translation || translation->isEmpty())
        return text;
    if (!s.Partner)
        return *translation;
    return *translation + RepeatChar(qint32(translation->size() / 4), QLatin1Char(' '));
}

void SetLanguageFile(const QString& path)
{
    WriteIniStr(State().LanguageIniPath, SetupSection, RecStrFileNameKey, path);
    LoadLanguageFile();
    BroadcastLanguageChange();
}

void LoadLanguageFile()
{
    TLanguageState& s = State();
    s.Table.Clear();
    s.ArabicLanguage = false;
    s.LanguageFilePath = ReadIniStr(s.LanguageIniPath, SetupSection, RecStrFileNameKey);
    s.ArabicLanguage = HasPrefix(UpperCaseAscii(FileNamePart(s.LanguageFilePath)), QStringLiteral("ARAB"));
    s.Partner = UpperCaseAscii(s.LanguageFilePath).contains(QLatin1String("PARTNER"));
    if (s.LanguageFilePath.isEmpty())
        return;
    // A relative path is taken in the folder of "Language.INI": a desktop starts programs in the
    // user's home folder, not in the program folder.
    const QString file = QFileInfo(s.LanguageIniPath).dir().absoluteFilePath(s.LanguageFilePath);
    if (!QFileInfo::exists(file))
        return;
    s.Table.Load(DecodeLanguageFile(ReadLanguageFile(file)));
}

quint16 LanguageChangingMsg()
{
    TLanguageState& s = State();
    if (s.LanguageChangingMsg == 0)
        s.LanguageChangingMsg = RegisterAppMessage(QStringLiteral("Olvane International Language Changing"));
    return s.LanguageChangingMsg;
}

QString LanguageIniPath() { return State().LanguageIniPath; }
QString LanguageFilePath() { return State().LanguageFilePath; }
bool ArabicLanguage() { return State().ArabicLanguage; }
QStringList SourceTexts() { return State().Table.SourceTexts(); }
QStringList TranslatedTexts() { return State().Table.TranslatedTexts(); }
