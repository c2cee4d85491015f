// Deleting a key that an INI file holds many times over, and erasing a section that appears many
// times: the time should grow in step with the number of duplicates (twice the lines, twice the
// time), not with its square.
//
//   bench_ini_delete         prints one line per size: duplicates, DeleteKey ms, EraseSection ms
#include "platform/uIniFile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

double Ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    TIniFile ini(path);
    std::printf("%12s %14s %18s\n", "duplicates", "DeleteKey ms", "EraseSection ms");
    for (int n = 25000; n <= 400000; n *= 2) {
        QByteArray keys = "[s]\n";
        QByteArray sections;
        for (int i = 0; i < n; ++i) {
            keys += "k=" + QByteArray::number(i) + "\n";
            sections += "[s]\nk=" + QByteArray::number(i) + "\n";
        }
        Write(path, keys + "other=1\n");
        QElapsedTimer t;
        t.start();
        ini.DeleteKey(QStringLiteral("s"), QStringLiteral("k"));
        const double deleteMs = Ms(t);
        Write(path, sections + "[t]\nx=1\n");
        t.restart();
        ini.EraseSection(QStringLiteral("s"));
        std::printf("%12d %14.1f %18.1f\n", n, deleteMs, Ms(t));
    }
    return 0;
}
