#include "fGlobalForm.h"
#include "QuenGlb.h"
#include "util/Zothrtns.h"
#include "util/uBringToFront.h"
#include "util/zInter.h"
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The program file whose copy stays when another program asks the clients to release their
// resources.
const QString ResidentProgramFile = QStringLiteral("quendal");

bool IsMsg(quint16 Id, quint16 Registered)
{
    return Registered != 0 && Id == Registered;
}

} // namespace

TGlobalForm::TGlobalForm(QObject* parent)
    : QObject(parent)
{
    FormCreate();
}

TGlobalForm::~TGlobalForm()
{
    SetAppMessageHook(PrevHandleAppMessage);
}

void TGlobalForm::FormCreate()
{
    TranslateComponent(this);
    PrevHandleAppMessage = SetAppMessageHook([this](const TAppMessage& Message, bool& Handled) { HandleAppMessage(Message, Handled); });
    ConnectToDatabase();
}

void TGlobalForm::ConnectToDatabase()
{
}

void TGlobalForm::HandleAppMessage(const TAppMessage& Message, bool& Handled)
{
    const quint16 id = quint16(Message.Msg);
    if (IsMsg(id, ShowWindowMsg)) {
        BringApplicationToFront();
    } else if (IsMsg(id, ReleaseResourceMsg)) {
        if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != ResidentProgramFile) {
            HideAllForms();
            QCoreApplication::quit();
        }
    } else if (IsMsg(id, SysCloseMsg)) {
        HideAllForms();
        CloseAllDataSets();
        QCoreApplication::quit();
    } else if (IsMsg(id, CloseDataMsg)) {
        // Nothing to do: the client keeps no dataset open.
    } else if (IsMsg(id, OpenDataMsg)) {
        // Nothing to do: the client shows no splash window that would want the time.
    } else if (IsMsg(id, RestoreMsg)) {
        BringApplicationToFront();
    } else if (IsMsg(id, LanguageChangingMsg())) {
        TranslateComponent(QCoreApplication::instance());
    } else if (PrevHandleAppMessage) {
        PrevHandleAppMessage(Message, Handled);
    }
}
