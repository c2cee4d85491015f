// The add-contact dialog: first name, last name and address, appended to the contact list by
// Save as they are typed (nothing is checked), or left by Exit.
#pragma once
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TEditLinkInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditLinkInfoForm(QWidget* parent = nullptr);

    // The contact list Save appends to; the running client's by default.
    QString LinkManPath;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* FirstNameEdit = nullptr;
    QLabel* EmailLabel = nullptr;
    QComboBox* ComboBox1 = nullptr; // the address
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QLineEdit* LastNameEdit = nullptr;
    QLabel* Label2 = nullptr;

    // Save: appends the contact and closes; a failure is shown and the dialog stays open.
    void SpeedButton1Click();
    // Exit: closes without saving.
    void SpeedButton2Click();
};
