// The mail view showing hostile and ordinary HTML bodies: deep and many tables, deep blocks, and a
// 1 MB newsletter, then bodies that stress other costs of the text layout (long lines, huge
// spans, deep lists, huge sizes). A case's time is WriteHtml, the layout of the whole page and one
// paint of the visible part, in a shown view of the viewer's size. Each case runs in a child
// process of its own, stopped after a time limit (a case may hang or crash the view).
//
//   bench_mail_html                 runs every case (best of RUNS, default 3) and prints a table
//   bench_mail_html <case>          one case: prints "<ms> <peak KB> <resident KB before>"
//
// LIMIT (seconds, default 30) is how long a child may run.
#include "BenchSupport.h"
#include "HostileHtml.h"
#include "client/uMailHtmlView.h"
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace hostilehtml;

struct TCase {
    const char* Name;
    const char* What;
    std::function<QString()> Html;
};

QString Repeat(const QString& piece, qsizetype bytes) { return piece.repeated(bytes / piece.size() + 1); }

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        { "tables-8", "8 nested tables", [] { return NestedTables(8); } },
        { "tables-12", "12 nested tables", [] { return NestedTables(12); } },
        { "tables-16", "16 nested tables", [] { return NestedTables(16); } },
        { "tables-20", "20 nested tables", [] { return NestedTables(20); } },
        { "tables-25", "25 nested tables", [] { return NestedTables(25); } },
        { "tables-3000", "3,000 nested tables", [] { return NestedTables(3000); } },
        { "siblings-1000x8", "1,000 sibling tables 8 deep", [] { return SiblingTables(1000, 8); } },
        { "siblings-8000x4", "8,000 sibling tables 4 deep", [] { return SiblingTables(8000, 4); } },
        { "divs-10000", "10,000 nested divs", [] { return NestedDivs(10000); } },
        { "divs-20000", "20,000 nested divs", [] { return NestedDivs(20000); } },
        { "divs-200000", "200,000 nested divs (1 MB)", [] { return BareDivs(200000); } },
        { "newsletter", "1 MB newsletter", [] { return Newsletter(1024 * 1024); } },
        { "newsletter-100k", "100 KB newsletter", [] { return Newsletter(100 * 1024); } },
        // Further costs of the layout a body can ask for.
        { "long-word", "1 MB word without a break", [] { return QStringLiteral("x").repeated(1024 * 1024); } },
        { "pre-long-line", "1 MB line in <pre>", [] { return QStringLiteral("<pre>") + Repeat(QStringLiteral("word "), 1024 * 1024) + QStringLiteral("</pre>"); } },
        { "nowrap-long-line", "1 MB line, white-space:nowrap", [] { return QStringLiteral("<p style=\"white-space:nowrap\">") + Repeat(QStringLiteral("word "), 1024 * 1024) + QStringLiteral("</p>"); } },
        { "colspan", "colspan=1000000", [] { return QStringLiteral("<table><tr><td colspan=\"1000000\">x</td></tr><tr><td>y</td></tr></table>"); } },
        { "rowspan", "rowspan=1000000", [] { return QStringLiteral("<table><tr><td rowspan=\"1000000\">x</td><td>y</td></tr></table>"); } },
        { "spans-many", "2,000 cells colspan=500", [] { return QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=\"500\">x</td></tr>").repeated(2000) + QStringLiteral("</table>"); } },
        { "lists-5000", "5,000 nested lists", [] { return NestedLists(5000); } },
        { "font-size-css", "font-size:100000px", [] { return QStringLiteral("<p style=\"font-size:100000px\">Big text</p>"); } },
        { "font-size-pt", "font-size:1000000pt", [] { return QStringLiteral("<p><span style=\"font-size:1000000pt\">Big text</span></p>"); } },
        { "img-huge", "img 100000000 x 100000000", [] { return QStringLiteral("<img src=\"a.png\" width=\"100000000\" height=\"100000000\">"); } },
        { "img-many-huge", "1,000 imgs 20000 x 20000", [] { return QStringLiteral("<img src=\"a.png\" width=\"20000\" height=\"20000\">").repeated(1000); } },
        { "table-width", "table and cells width 100000000", [] { return QStringLiteral("<table width=\"100000000\"><tr><td width=\"100000000\">x</td><td>y</td></tr></table>"); } },
        { "cellpadding", "cellpadding/spacing 10000000", [] { return QStringLiteral("<table cellpadding=\"10000000\" cellspacing=\"10000000\" border=\"10000000\"><tr><td>x</td></tr></table>"); } },
        { "margins", "margin/padding/indent 10000000px", [] { return QStringLiteral("<p style=\"margin-left:10000000px;padding:10000000px;text-indent:10000000px\">") + Repeat(QStringLiteral("word "), 100000) + QStringLiteral("</p>"); } },
        { "line-height", "line-height 10000000px, 10,000 lines", [] { return QStringLiteral("<p style=\"line-height:10000000px\">") + QStringLiteral("line<br>").repeated(10000) + QStringLiteral("</p>"); } },
        { "hr-width", "hr width 100000000", [] { return QStringLiteral("<hr width=\"100000000\" size=\"100000000\">"); } },
        { "sheet-margins", "style sheet margin 20000px, 500 p", [] { return QStringLiteral("<style>p{margin-top:20000px}</style>") + QStringLiteral("<p>x</p>").repeated(500); } },
        { "squeezed-cell", "600 KB of words in a squeezed cell", [] { return QStringLiteral("<table width=\"100%\"><tr><td>") + QStringLiteral("x ").repeated(300000) + QStringLiteral("</td><td width=\"100%\">y</td></tr></table>"); } },
        { "attributes", "a tag of 100,000 attributes", [] { return ManyAttributes(100000); } },
        { "inline-chains", "1 MB of <b> nested 100 deep", [] { return Repeat(QStringLiteral("<b>").repeated(100) + QStringLiteral("x") + QStringLiteral("</b>").repeated(100), 1024 * 1024); } },
        { "list-chains", "1 MB of lists nested 50 deep", [] { return Repeat(QStringLiteral("<ul><li>").repeated(50) + QStringLiteral("x") + QStringLiteral("</li></ul>").repeated(50), 1024 * 1024); } },
        { "style-rules", "20,000 style rules, 20,000 elements", [] { return ManyStyleRules(20000); } },
        { "script-divs", "40,000 divs inside a script", [] { return MarkupIn(QStringLiteral("script"), QStringLiteral("<div>").repeated(40000)); } },
        { "style-divs", "40,000 divs inside a style sheet", [] { return MarkupIn(QStringLiteral("style"), QStringLiteral("<div>").repeated(40000)); } },
        { "tags-blanks", "125,000 tags before 250,000 blanks", [] { return TagsBeforeManyBlanks(125000); } },
        { "tags-values", "10,000 tags in one unquoted value (1 MB)", [] { return TagsInUnquotedValues(10000); } },
        { "end-tags", "100,000 spans, 100,000 unmatched </div>", [] { return UnmatchedEndTags(100000); } },
    };
    return cases;
}

// One case in this process: the view as in the mail window, shown, then the body written into it.
int RunCase(const TCase& c)
{
    const QString html = c.Html();
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    QApplication::processEvents();
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    view.WriteHtml(html);
    QTextDocument* doc = view.document();
    doc->documentLayout()->blockBoundingRect(doc->lastBlock()); // the layout of the whole page
    view.viewport()->grab();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld %ld\n", ms, StatusKb("VmHWM"), baseline);
    return 0;
}

int RunAll()
{
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 3;
    const int limitMs = (qEnvironmentVariableIsSet("LIMIT") ? qEnvironmentVariableIntValue("LIMIT") : 30) * 1000;
    std::printf("WriteHtml + whole layout + one paint of a 790 x 420 view; best of %d runs, each in a child process\n\n", runs);
    std::printf("%-12s %-40s %10s %12s %10s\n", "case", "", "bytes", "ms", "peak MB");
    for (const TCase& c : Cases()) {
        const qsizetype bytes = c.Html().toUtf8().size();
        QString text;
        const ChildCaseResult best = BestChildCase(runs, [&] {
            return RunChildProgram(QCoreApplication::applicationFilePath(), { QString::fromLatin1(c.Name) }, limitMs, &text);
        });
        if (best.ok)
            std::printf("%-18s %-34s %10lld %12.1f %10.1f\n", c.Name, c.What, static_cast<long long>(bytes), best.ms, best.peakKb / 1024.0);
        else
            std::printf("%-18s %-34s %10lld %12s\n", c.Name, c.What, static_cast<long long>(bytes), qPrintable(text));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir session;
    PrepareWindowBench(session);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2) {
        for (const TCase& c : Cases())
            if (args[1] == QLatin1String(c.Name))
                return RunCase(c);
        std::fprintf(stderr, "unknown case %s\n", qPrintable(args[1]));
        return 1;
    }
    return RunAll();
}
