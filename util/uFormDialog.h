// A modal window built the way the library's forms are: FormActivate runs every time the window
// becomes active (the desktop's form-activation event), and the layout can be settled before the
// window exists on the screen.
#pragma once
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QLayout>

class TFormDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // Every activation of the window, the first one included.
    virtual void FormActivate() {}

    // Settles the window's minimum size now: settled later, each change goes to the platform
    // (the offscreen one answers each with a warning). Called at the end of construction.
    void SettleLayout()
    {
        ensurePolished();
        if (layout())
            layout()->activate();
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate)
            FormActivate();
        return QDialog::event(e);
    }
};

// The font of a form's design: the family at a height in pixels; where the desktop has no such
// family, a sans-serif one stands in.
inline QFont FormFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
