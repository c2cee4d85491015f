// Test helper: reads the mail client's project variables from the shared block, as a chained
// start does, into variables whose ExePath and DraftsDataDirectory are "own exe" and "own drafts",
// and prints one line "<name> <hex of the UTF-8 text>" per text field, then "Passed <0|1>",
// "PassedSmallInt1 <n>" and "PassedLongInt1 <n>".
#include "PvarFields.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tProjectVar pv;
    pv.ExePath = QStringLiteral("own exe");
    pv.DraftsDataDirectory = QStringLiteral("own drafts");
    pv.CopyIn();
    const auto say = [](const QByteArray& name, const QString& text) {
        std::printf("%s %s\n", name.constData(), text.toUtf8().toHex().constData());
    };
    for (const pvartest::TField& f : pvartest::CarriedTextFields())
        say(f.Name, pv.*f.Member);
    for (int i = 0; i < 5; ++i)
        say("Reserved" + QByteArray::number(i), pv.Reserved[i]);
    say("ExePath", pv.ExePath);
    say("DraftsDataDirectory", pv.DraftsDataDirectory);
    std::printf("Passed %d\nPassedSmallInt1 %d\nPassedLongInt1 %d\n", pv.Passed ? 1 : 0, int(pv.PassedSmallInt1), int(pv.PassedLongInt1));
    return 0;
}
