// The mail client's main window. Other programs find it by its class "TQuendalForm" and its
// caption; every message posted or broadcast to it passes through the application's message
// hook first.
#pragma once
#include <QMainWindow>
#include <memory>

namespace platform {
class TMessageWindow;
}

class TQuendalForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TQuendalForm(QWidget* parent = nullptr);
    ~TQuendalForm() override;

    // The window other programs post to, listening under the current caption; nullptr while
    // the window has no caption.
    platform::TMessageWindow* MessageWindow() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Listens under the caption (the class stays), giving up the earlier caption.
    void ListenAs(const QString& caption);
    void MessageReceived(quint32 msg, quintptr wParam, qintptr lParam);

    std::unique_ptr<platform::TMessageWindow> FMessageWindow;
};
