// The mail client's hidden global window: its application-wide message hook answers the
// registered messages of other instances and programs (show, release, system close, the data
// messages, restore, language change) and passes every other message to the hook it replaced.
// No message is marked handled, so each still reaches its window afterwards.
#pragma once
#include "util/uAppWindow.h"
#include <QObject>

class TGlobalForm : public QObject {
    Q_OBJECT
public:
    // Made hidden and never shown; installs its hook at once.
    explicit TGlobalForm(QObject* parent = nullptr);
    // Puts the hook it replaced back.
    ~TGlobalForm() override;

    void ConnectToDatabase();
    // Compares the low 16 bits of the message number with the registered ids, in order.
    void HandleAppMessage(const TAppMessage& Message, bool& Handled);

private:
    void FormCreate();

    TAppMessageHook PrevHandleAppMessage;
};
