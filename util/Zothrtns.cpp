#include "Zothrtns.h"
#include "platform/uIniFile.h"
#include "platform/uSysUtils.h"

QString ReadIniStr(const QString& FileName, const QString& Section, const QString& Key)
{
    return TIniFile(FileName).ReadString(Trim(Section), Trim(Key), QString());
}

void WriteIniStr(const QString& FileName, const QString& Section, const QString& Key, const QString& Value)
{
    TIniFile(FileName).WriteString(Trim(Section), Trim(Key), Value);
}
