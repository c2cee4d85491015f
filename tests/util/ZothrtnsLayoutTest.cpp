// The layout store on real widgets: a window with a splitter-docked panel, a header tree, tabs
// with a hidden one, a nested window, and widgets that are no components.
#include "../common/TestSupport.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "util/Zothrtns.h"
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using platform::HKEY_LOCAL_MACHINE;
using platform::TRegistry;

namespace {

const QString Base = QStringLiteral("Software\\Olvane\\LayoutTest\\FormInfo");
const QString FormName = QStringLiteral("QuendalForm");
const QString Level = Base + QStringLiteral("\\QuendalForm"); // gate of the window
const QString Owned = Level + QStringLiteral("\\QuendalForm"); // gate of what it owns
const QString ChildLevel = Owned + QStringLiteral("\\frmChild"); // gate of what the nested window owns
const QString FormState = Owned + QStringLiteral("\\FormState");
const QString GridState = Owned + QStringLiteral("\\FilesGrid\\ListViewStatus");
const QString PagesState = Owned + QStringLiteral("\\QuenPageControl\\PageControlStatus");
const QString TreePanelState = Owned + QStringLiteral("\\QuenTreePanel\\WinControlState");
const QString DirPanelState = Owned + QStringLiteral("\\DirPanel\\WinControlState");
const QString ChildState = Owned + QStringLiteral("\\frmChild\\FormState");
const QString OkBtnState = ChildLevel + QStringLiteral("\\OkBtn\\WinControlState");

constexpr QSize DesignedSize(700, 450);

void SetAlign(QWidget* w, int align)
{
    w->setProperty("WinControlAlign", align);
}

// The window as the tests design it: in the layout a tool row (unnamed) with "Search", then the
// splitter "Splitter2" with the left-docked "QuenTreePanel" (holding "QuenTreeView", header
// hidden) and the client-aligned "QuenPageControl" (pages "FilesTab" with the header tree
// "FilesGrid", "NoDataTab" never shown, "LogTab"); outside the layout the custom-aligned
// "DirPanel", "SearchEdit" inside a widget with Qt's own kind of name, a named popup menu and the
// nested window "frmChild" with its custom-aligned "OkBtn".
struct TLayoutForm {
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QSplitter* Splitter = nullptr;
    QWidget* TreePanel = nullptr;
    QTabWidget* Pages = nullptr;
    QTreeWidget* Grid = nullptr;
    QWidget* DirPanel = nullptr;
    QDialog* Child = nullptr;
    QPushButton* OkBtn = nullptr;

    TLayoutForm()
    {
        Form->setObjectName(FormName);
        auto* layout = new QVBoxLayout(Form.get());
        auto* toolRow = new QWidget; // unnamed: no component, its named widgets belong to the window
        auto* rowLayout = new QHBoxLayout(toolRow);
        auto* search = new QPushButton(QStringLiteral("Search"));
        search->setObjectName(QStringLiteral("Search"));
        rowLayout->addWidget(search);
        rowLayout->addWidget(new QLabel(QStringLiteral("Folders")));
        layout->addWidget(toolRow);

        Splitter = new QSplitter(Qt::Horizontal);
        Splitter->setObjectName(QStringLiteral("Splitter2"));
        TreePanel = new QWidget;
        TreePanel->setObjectName(QStringLiteral("QuenTreePanel"));
        SetAlign(TreePanel, 3);
        auto* panelLayout = new QVBoxLayout(TreePanel);
        auto* tree = new QTreeWidget;
        tree->setObjectName(QStringLiteral("QuenTreeView"));
        tree->setHeaderHidden(true);
        panelLayout->addWidget(tree);
        Splitter->addWidget(TreePanel);

        Pages = new QTabWidget;
        Pages->setObjectName(QStringLiteral("QuenPageControl"));
        SetAlign(Pages, 5);
        auto* filesTab = new QWidget;
        filesTab->setObjectName(QStringLiteral("FilesTab"));
        auto* filesLayout = new QVBoxLayout(filesTab);
        Grid = new QTreeWidget;
        Grid->setObjectName(QStringLiteral("FilesGrid"));
        Grid->setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("From/To"), QStringLiteral("Name"), QStringLiteral("Size\\Bytes") });
        Grid->header()->setStretchLastSection(false);
        for (int column = 0; column < 4; ++column)
            Grid->setColumnWidth(column, 80);
        filesLayout->addWidget(Grid);
        Pages->addTab(filesTab, QStringLiteral("Files"));
        auto* noDataTab = new QWidget;
        noDataTab->setObjectName(QStringLiteral("NoDataTab"));
        Pages->addTab(noDataTab, QString());
        Pages->setTabVisible(1, false);
        auto* logTab = new QWidget;
        logTab->setObjectName(QStringLiteral("LogTab"));
        Pages->addTab(logTab, QStringLiteral("Log"));
        Splitter->addWidget(Pages);
        Splitter->setSizes({ 150, 500 });
        // Docked: the client pane takes what the window gains or loses.
        Splitter->setStretchFactor(0, 0);
        Splitter->setStretchFactor(1, 1);
        layout->addWidget(Splitter);

        DirPanel = new QWidget(Form.get());
        DirPanel->setObjectName(QStringLiteral("DirPanel"));
        SetAlign(DirPanel, 6);
        DirPanel->setGeometry(10, 10, 50, 20);

        auto* inner = new QWidget(Form.get());
        inner->setObjectName(QStringLiteral("qt_inner_box"));
        auto* searchEdit = new QLineEdit(inner);
        searchEdit->setObjectName(QStringLiteral("SearchEdit"));

        auto* menu = new QMenu(Form.get());
        menu->setObjectName(QStringLiteral("QuenPopupMenu"));

        Child = new QDialog(Form.get());
        Child->setObjectName(QStringLiteral("frmChild"));
        Child->resize(200, 100);
        OkBtn = new QPushButton(QStringLiteral("OK"), Child);
        OkBtn->setObjectName(QStringLiteral("OkBtn"));
        SetAlign(OkBtn, 6);
        OkBtn->setGeometry(5, 5, 40, 20);

        // Made as the program makes its windows: designed size, centred on the screen.
        Form->resize(DesignedSize);
        Form->move(CentredPos());
    }

    QPoint CentredPos() const
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        return screen.center() - QPoint(Form->width() / 2, Form->height() / 2);
    }

    void Show()
    {
        Form->show();
        QCoreApplication::processEvents();
    }

    // The user's arrangement that the save-and-restore tests bring back.
    void Arrange()
    {
        Show();
        Form->move(30, 40);
        Form->resize(640, 420);
        QCoreApplication::processEvents();
        const QList<int> sizes = Splitter->sizes();
        Splitter->setSizes({ 210, sizes[0] + sizes[1] - 210 });
        Grid->setColumnWidth(0, 111);
        Grid->setColumnWidth(1, 122);
        Grid->setColumnWidth(2, 133);
        Grid->setColumnWidth(3, 144);
        Pages->setCurrentIndex(2);
        DirPanel->setGeometry(15, 25, 60, 30);
        OkBtn->setGeometry(7, 9, 44, 22);
        QCoreApplication::processEvents();
    }
};

// Every value in the store below the test's keys, as its settings path.
QStringList StoredValues()
{
    QSettings file(TRegistry(HKEY_LOCAL_MACHINE).FileName(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Software/Olvane/LayoutTest"));
    return file.allKeys();
}

std::optional<qint32> Stored(const QString& key, const QString& name)
{
    return TRegistry(HKEY_LOCAL_MACHINE).IntegerValue(key, name);
}

void Store(const QString& key, const QString& name, qint32 value)
{
    TRegistry(HKEY_LOCAL_MACHINE).WriteInteger(key, name, value);
}

// A value of another type than an integer, as another program could leave it.
void StoreText(const QString& key, const QString& name, const QString& text)
{
    QSettings file(TRegistry(HKEY_LOCAL_MACHINE).FileName(), QSettings::IniFormat);
    file.setValue(QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/') + name, text);
}

class FormLayoutStore : public ::testing::Test {
protected:
    void SetUp() override { DeleteMachineKey(QStringLiteral("Software\\Olvane\\LayoutTest")); }
    void TearDown() override { DeleteMachineKey(QStringLiteral("Software\\Olvane\\LayoutTest")); }

    // Saves an arranged window, then makes the window again and restores it.
    std::unique_ptr<TLayoutForm> SaveArrangedAndRestoreAnother(const std::function<void()>& betweenThem = {})
    {
        {
            TLayoutForm arranged;
            arranged.Arrange();
            SaveFormLayout(arranged.Form.get(), Base, FormName);
        }
        if (betweenThem)
            betweenThem();
        auto again = std::make_unique<TLayoutForm>();
        RestoreFormLayout(again->Form.get(), Base, FormName);
        again->Show();
        return again;
    }
};

TEST_F(FormLayoutStore, SavesEachComponentUnderItsOwnKey)
{
    TLayoutForm form;
    form.Arrange();
    SaveFormLayout(form.Form.get(), Base, FormName);

    const struct {
        QString key;
        QStringList names;
    } expected[] = {
        { FormState, { "WindowState", "Top", "Width", "Left", "Height" } },
        { Owned + "\\Search\\WinControlState", { "WinControlAlign" } },
        { Owned + "\\Splitter2\\WinControlState", { "WinControlAlign" } },
        { TreePanelState, { "WinControlAlign", "Top", "Left", "Width", "Height" } },
        { Owned + "\\QuenTreeView\\WinControlState", { "WinControlAlign" } }, // no header shown
        { PagesState, { "QuenPageControl" } },
        { Owned + "\\FilesTab\\WinControlState", { "WinControlAlign" } },
        { Owned + "\\NoDataTab\\WinControlState", { "WinControlAlign" } },
        { Owned + "\\LogTab\\WinControlState", { "WinControlAlign" } },
        { GridState, { "Name: Width", "From/To: Width", "Size\\Bytes: Width" } },
        { DirPanelState, { "WinControlAlign", "Top", "Left", "Width", "Height" } },
        { Owned + "\\SearchEdit\\WinControlState", { "WinControlAlign" } }, // inside "qt_inner_box"
        { ChildState, { "WindowState", "Top", "Width", "Left", "Height" } },
        { OkBtnState, { "WinControlAlign", "Top", "Left", "Width", "Height" } }, // one level deeper
    };
    qsizetype count = 0;
    for (const auto& e : expected) {
        for (const QString& name : e.names)
            EXPECT_TRUE(Stored(e.key, name)) << qPrintable(e.key) << " " << qPrintable(name);
        count += e.names.size();
    }
    // Nothing else: no key for the unnamed row, the label, "qt_inner_box" or the popup menu, and
    // the captions with "/" and "\" are one value each, not keys below.
    EXPECT_EQ(StoredValues().size(), count) << qPrintable(StoredValues().join('\n'));
    EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(GridState + "\\From"));

    const struct {
        QString key;
        const char* name;
        qint32 value;
    } values[] = {
        { FormState, "WindowState", 0 },
        { FormState, "Top", 40 },
        { FormState, "Left", 30 },
        { FormState, "Width", 640 },
        { FormState, "Height", 420 },
        { TreePanelState, "WinControlAlign", 3 },
        { TreePanelState, "Width", 210 },
        { PagesState, "QuenPageControl", 1 }, // the second of the visible tabs
        { GridState, "Name: Width", 133 }, // two columns "Name": the later one wins
        { GridState, "From/To: Width", 122 },
        { GridState, "Size\\Bytes: Width", 144 },
        { DirPanelState, "WinControlAlign", 6 },
        { DirPanelState, "Top", 25 },
        { DirPanelState, "Left", 15 },
        { DirPanelState, "Width", 60 },
        { DirPanelState, "Height", 30 },
    };
    for (const auto& v : values)
        EXPECT_EQ(Stored(v.key, v.name), v.value) << qPrintable(v.key) << " " << v.name;
    EXPECT_EQ(Stored(Owned + "\\QuenPageControl\\WinControlState", "WinControlAlign"), std::nullopt);
}

TEST_F(FormLayoutStore, RestoresWhatWasSavedIntoTheWindowMadeAgain)
{
    const auto form = SaveArrangedAndRestoreAnother();
    EXPECT_EQ(form->Form->pos(), QPoint(30, 40));
    EXPECT_EQ(form->Form->size(), QSize(640, 420));
    EXPECT_EQ(form->TreePanel->width(), 210);
    EXPECT_EQ(form->Pages->currentIndex(), 2);
    EXPECT_EQ(form->Grid->columnWidth(0), 133);
    EXPECT_EQ(form->Grid->columnWidth(1), 122);
    EXPECT_EQ(form->Grid->columnWidth(2), 133);
    EXPECT_EQ(form->Grid->columnWidth(3), 144);
    EXPECT_EQ(form->DirPanel->geometry(), QRect(15, 25, 60, 30));
    EXPECT_EQ(form->OkBtn->geometry(), QRect(7, 9, 44, 22));
    // The client-aligned page control takes the rest of the splitter.
    EXPECT_EQ(form->TreePanel->width() + form->Pages->width() + form->Splitter->handleWidth(), form->Splitter->width());

    // A restore writes nothing, also where it finds no value.
    const QStringList before = StoredValues();
    QWidget other;
    other.setObjectName(QStringLiteral("Other"));
    auto* tabs = new QTabWidget(&other);
    tabs->setObjectName(QStringLiteral("Tabs"));
    tabs->addTab(new QWidget, QStringLiteral("A"));
    RestoreFormLayout(form->Form.get(), Base, FormName);
    RestoreFormLayout(&other, Base, QStringLiteral("Other"));
    EXPECT_EQ(StoredValues(), before);
}

TEST_F(FormLayoutStore, ControlsRestoreTheirBoundsByTheAlignmentTheyHaveNow)
{
    const auto form = SaveArrangedAndRestoreAnother([] {
        // A stored alignment is not read; a control made client-aligned keeps its place.
        Store(DirPanelState, "WinControlAlign", 0);
    });
    EXPECT_EQ(form->DirPanel->geometry(), QRect(15, 25, 60, 30));

    TLayoutForm clientAligned;
    SetAlign(clientAligned.DirPanel, 5);
    RestoreFormLayout(clientAligned.Form.get(), Base, FormName);
    EXPECT_EQ(clientAligned.DirPanel->geometry(), QRect(10, 10, 50, 20));

    // A stored width that is not positive is not applied.
    Store(DirPanelState, "Width", 0);
    TLayoutForm zeroWidth;
    RestoreFormLayout(zeroWidth.Form.get(), Base, FormName);
    EXPECT_EQ(zeroWidth.DirPanel->geometry(), QRect(10, 10, 50, 20));
}

TEST_F(FormLayoutStore, GatesStopTheSaveOfTheirLevel)
{
    const struct {
        const char* what;
        QString gateKey;
        bool numberZero; // else the text "0", which is no 32-bit integer value
        bool formSaved;
        bool panelSaved;
        bool childSaved;
        bool okBtnSaved;
    } cases[] = {
        { "window level", Level, true, false, false, false, false },
        { "owned level", Owned, true, true, false, false, false },
        { "nested window's level", ChildLevel, true, true, true, true, false },
        { "a text is no gate", Level, false, true, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteMachineKey(QStringLiteral("Software\\Olvane\\LayoutTest"));
        if (c.numberZero)
            Store(c.gateKey, "NeedSaveStatus", 0);
        else
            StoreText(c.gateKey, "NeedSaveStatus", "zero");
        TLayoutForm form;
        form.Show();
        SaveFormLayout(form.Form.get(), Base, FormName);
        EXPECT_EQ(bool(Stored(FormState, "WindowState")), c.formSaved);
        EXPECT_EQ(bool(Stored(TreePanelState, "WinControlAlign")), c.panelSaved);
        EXPECT_EQ(bool(Stored(ChildState, "WindowState")), c.childSaved);
        EXPECT_EQ(bool(Stored(OkBtnState, "WinControlAlign")), c.okBtnSaved);
        // A gate of 1 lets it go ahead.
        Store(c.gateKey, "NeedSaveStatus", 1);
        SaveFormLayout(form.Form.get(), Base, FormName);
        EXPECT_TRUE(Stored(OkBtnState, "WinControlAlign"));
    }
}

TEST_F(FormLayoutStore, GatesStopTheRestoreOfTheirLevel)
{
    const struct {
        const char* what;
        QString gateKey;
        bool formRestored;
        bool pagesRestored;
        bool childRestored;
        bool okBtnRestored;
    } cases[] = {
        { "window level", Level, false, false, false, false },
        { "owned level", Owned, true, false, false, false },
        { "nested window's level", ChildLevel, true, true, true, false },
    };
    {
        TLayoutForm arranged;
        arranged.Arrange();
        arranged.Child->move(70, 80);
        SaveFormLayout(arranged.Form.get(), Base, FormName);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.gateKey, "NeedRestoreStatus", 0);
        TLayoutForm form;
        const QPoint childPos = form.Child->pos();
        RestoreFormLayout(form.Form.get(), Base, FormName);
        EXPECT_EQ(form.Form->pos() == QPoint(30, 40), c.formRestored);
        EXPECT_EQ(form.Pages->currentIndex() == 2, c.pagesRestored);
        EXPECT_EQ(form.Child->pos() == QPoint(70, 80), c.childRestored);
        EXPECT_NE(form.Child->pos() == childPos, c.childRestored);
        EXPECT_EQ(form.OkBtn->geometry() == QRect(7, 9, 44, 22), c.okBtnRestored);
        Store(c.gateKey, "NeedRestoreStatus", 1);
    }
}

TEST_F(FormLayoutStore, MaximizedAndMinimizedWindows)
{
    {
        TLayoutForm form;
        form.Show();
        form.Form->showMaximized();
        QCoreApplication::processEvents();
        SaveFormLayout(form.Form.get(), Base, FormName);
    }
    EXPECT_EQ(Stored(FormState, "WindowState"), 2);
    EXPECT_FALSE(Stored(FormState, "Top")); // and no bounds
    EXPECT_FALSE(Stored(FormState, "Width"));
    {
        TLayoutForm form;
        const QPoint centred = form.Form->pos();
        RestoreFormLayout(form.Form.get(), Base, FormName);
        EXPECT_TRUE(form.Form->windowState().testFlag(Qt::WindowMaximized));
        EXPECT_EQ(form.Form->size(), DesignedSize); // the designed bounds to come back to
        EXPECT_EQ(form.Form->pos(), centred);
    }

    {
        TLayoutForm form;
        form.Show();
        form.Form->showMinimized();
        QCoreApplication::processEvents();
        SaveFormLayout(form.Form.get(), Base, FormName);
    }
    EXPECT_EQ(Stored(FormState, "WindowState"), 1);
    EXPECT_FALSE(Stored(FormState, "Top"));
    {
        TLayoutForm form;
        RestoreFormLayout(form.Form.get(), Base, FormName);
        form.Show();
        EXPECT_FALSE(form.Form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        EXPECT_EQ(form.Form->size(), DesignedSize);
    }

    // A window designed maximized gets no bounds, but the stored state normal.
    Store(FormState, "WindowState", 0);
    Store(FormState, "Width", 500);
    TLayoutForm designedMaximized;
    designedMaximized.Form->setWindowState(Qt::WindowMaximized);
    RestoreFormLayout(designedMaximized.Form.get(), Base, FormName);
    EXPECT_EQ(designedMaximized.Form->windowState(), Qt::WindowNoState);
    EXPECT_EQ(designedMaximized.Form->size(), DesignedSize);
}

TEST_F(FormLayoutStore, BoundsOffEveryScreenOrEmptyAreNotApplied)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char* what;
        qint32 top, left, width, height;
        bool applied;
    } cases[] = {
        { "inside", 10, 20, 400, 300, true },
        { "partly left of and above the screen", -20, -100, 400, 300, true },
        { "right of the screen", 10, screen.right() + 10, 400, 300, false },
        { "below the screen", screen.bottom() + 1, 10, 400, 300, false },
        { "left of the screen", 10, -500, 400, 300, false },
        { "no width", 10, 20, 0, 300, false },
        { "negative height", 10, 20, 400, -5, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(FormState, "Top", c.top);
        Store(FormState, "Left", c.left);
        Store(FormState, "Width", c.width);
        Store(FormState, "Height", c.height);
        TLayoutForm form;
        const QRect designed(form.Form->pos(), form.Form->size());
        RestoreFormLayout(form.Form.get(), Base, FormName);
        const QRect now(form.Form->pos(), form.Form->size());
        EXPECT_EQ(now, c.applied ? QRect(c.left, c.top, c.width, c.height) : designed);
    }

    // Values that are no 32-bit integers are absent: the rest is applied.
    Store(FormState, "Top", 10);
    Store(FormState, "Left", 20);
    Store(FormState, "Width", 400);
    StoreText(FormState, "Height", "300px");
    StoreText(FormState, "Width", "2147483648");
    TLayoutForm form;
    RestoreFormLayout(form.Form.get(), Base, FormName);
    EXPECT_EQ(QRect(form.Form->pos(), form.Form->size()), QRect(20, 10, DesignedSize.width(), DesignedSize.height()));
}

// The store in a configuration folder that cannot be made (XDG_CONFIG_HOME names a file). The
// folder is read once per process, so this runs in a process of its own: the test starts itself
// again with only this case and the file named in the environment.
TEST(FormLayoutStoreUnwritable, SaveRaisesOnceAndRestoreNeitherRaisesNorWrites)
{
    const QByteArray blocked = qgetenv("TARNWICK_LAYOUT_BLOCKED_CONFIG");
    if (blocked.isEmpty()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config"));
        QFile(file).open(QIODevice::WriteOnly);
        QProcess self;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_LAYOUT_BLOCKED_CONFIG"), file);
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        self.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=FormLayoutStoreUnwritable.*") });
        ASSERT_TRUE(self.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(self.readAll());
        EXPECT_EQ(self.exitCode(), 0) << qPrintable(output);
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << qPrintable(output);
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(QFileInfo(file).size(), 0);
        return;
    }

    qputenv("XDG_CONFIG_HOME", blocked);
    ASSERT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).FileName().startsWith(QString::fromLocal8Bit(blocked) + QLatin1Char('/')));
    int raised = 0;
    {
        TLayoutForm form;
        form.Arrange();
        try {
            SaveFormLayout(form.Form.get(), Base, FormName);
        } catch (const Exception& e) {
            ++raised;
            EXPECT_EQ(e.Message(), QStringLiteral("Failed to create key ") + FormState);
        }
    }
    EXPECT_EQ(raised, 1);

    // The window made again keeps its designed layout: nothing of the failed save is found.
    TLayoutForm form;
    const QPoint centred = form.Form->pos();
    EXPECT_NO_THROW(RestoreFormLayout(form.Form.get(), Base, FormName));
    EXPECT_EQ(form.Form->pos(), centred);
    EXPECT_EQ(form.Pages->currentIndex(), 0);
    EXPECT_FALSE(Stored(FormState, "Top"));
    EXPECT_TRUE(QFileInfo(QString::fromLocal8Bit(blocked)).isFile());
}

} // namespace
