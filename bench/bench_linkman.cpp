// Reading, deleting from and adding to a large contact list: each should take time in step with the
// number of contacts (twice the contacts, twice the time), not with its square.
//
//   bench_linkman            prints one line per size: contacts, then the best of three runs in ms of
//                            ReadLinkMen, DeleteLinkMan (the last contact, so the whole file is
//                            walked) and AppendLinkMan
#include "client/uLinkManFile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A contact list as the add-contact dialog writes it: n contacts, every one different.
QByteArray ContactList(int n)
{
    QByteArray xml = "<LinkMan>";
    for (int i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(i);
        xml += "<attribute id=\"PH260304\"><firstname>First" + k + "</firstname><lastname>Last" + k
            + "</lastname><emailaddr>person" + k + "@example.org</emailaddr><createtime>20260304090507</createtime>"
              "<lastlinktime>20260304090508</lastlinktime></attribute>";
    }
    return xml + "</LinkMan>";
}

// The best of three runs of work in ms, the file written anew before each.
double BestMs(const QString& path, const QByteArray& file, const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        Write(path, file);
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LinkMan.xml"));
    std::printf("%10s %10s %12s %12s\n", "contacts", "read ms", "delete ms", "add ms");
    for (int n = 10000; n <= 80000; n *= 2) {
        const QByteArray file = ContactList(n);
        const QByteArray k = QByteArray::number(n - 1);
        const TLinkMan last { QString::fromLatin1("First" + k), QString::fromLatin1("Last" + k),
                              QString::fromLatin1("person" + k + "@example.org"), 0 };
        int read = 0;
        bool deleted = true;
        const double readMs = BestMs(path, file, [&] { read = int(ReadLinkMen(path).size()); });
        const double deleteMs = BestMs(path, file, [&] { deleted = deleted && DeleteLinkMan(path, last); });
        const double addMs = BestMs(path, file, [&] { AppendLinkMan(path, "New", "Contact", "new@example.org"); });
        if (read != n || !deleted)
            std::fprintf(stderr, "unexpected: %d contacts read of %d, deleted %d\n", read, n, int(deleted));
        std::printf("%10d %10.1f %12.1f %12.1f\n", n, readMs, deleteMs, addMs);
    }
    return 0;
}
