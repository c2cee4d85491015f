// INI files by the Windows private-profile rules, for the configuration files that lie beside
// the programs. Nothing is read ahead: each call opens the file, acts and releases it.
//
// Reading: section and key names match without regard to letter case; the value is what follows
// the first "=" with white space trimmed and one pair of surrounding double or single quotes
// removed; of duplicate sections or keys the first wins; a missing file, section or key gives the
// default. Lines without "=" and comment lines (";") are ignored.
// Writing: one key is replaced (or added at the end of its section, the section added at the end of
// the file when missing); every other byte of the file, its line endings included, stays as it
// was. The new content goes to a temporary file in the same folder that is then renamed into
// place. Writers of one file take turns (threads and processes of the user), so overlapping
// writes of different keys all arrive. A file the class creates is readable and writable by
// its owner only. A CR or LF inside a value is written as a space, so a value can never split
// a line. New lines take the line end the file already uses (CR LF or LF); a file the class
// creates uses LF.
// Encoding: UTF-8, with or without byte-order mark; a file that is not valid UTF-8 is read as
// Latin-1. New text is written in the file's encoding; text that a Latin-1 file cannot hold turns
// the whole file into UTF-8, its text unchanged.
#pragma once
#include "uSysUtils.h"
#include <QString>
#include <QStringList>

// A write that fails: "Unable to write to <file name>".
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal text; a text of three or more characters starting with "0x"/"0X" is hexadecimal;
    // anything else that is not a number gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // A number other than 0 is true, 0 is false; missing or not a number gives def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Names of the sections, or of the keys of one section, in file order, first spelling kept.
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

private:
    QString FFileName;
};
