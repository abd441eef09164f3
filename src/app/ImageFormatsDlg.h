#pragma once
// The Image Formats dialog: image source, renditions, file and folder naming of card images, with
// presets. It edits the main window's four image settings in place, and only at OK.
#include <QDialog>

class CMainDlg;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CImageFormatsDlg : public QDialog
{
    Q_OBJECT
public:
    // pMainDlg holds the settings; the dialog has no parent window.
    explicit CImageFormatsDlg(CMainDlg* pMainDlg, QWidget* pParent = nullptr);
    ~CImageFormatsDlg() override;

    // IDOK or IDCANCEL.
    int DoModal();

    // Checks every control by the four values (a value no button of a group stands for leaves that group
    // without a checked button), then runs the enabling rules.
    void SetControls(unsigned source, unsigned format, unsigned subfolder, unsigned filename);

    void OnImageSource();
    void OnFormatChanged();
    void OnFullsChanged();
    void OnNamingChanged();
    void OnLoadDefaults();
    void OnBnClickedOk();

    // Controls 1018 to 1045 in id order, then the preset list.
    QRadioButton* m_radioSourceTessaril;  // 1018
    QRadioButton* m_radioSourceAlternate; // 1019
    QCheckBox* m_checkOriginals;          // 1020
    QCheckBox* m_checkFulls;              // 1021
    QCheckBox* m_checkFullSuffix;         // 1022
    QCheckBox* m_checkKeepOriginals;      // 1023
    QCheckBox* m_checkCrops;              // 1024
    QRadioButton* m_radioNameId;          // 1025
    QRadioButton* m_radioNameName;        // 1026
    QRadioButton* m_radioNamePrinted;     // 1027
    QLabel* m_staticAltSuffix;            // 1028
    QRadioButton* m_radioAltNumber;       // 1029
    QRadioButton* m_radioAltParens;       // 1030
    QRadioButton* m_radioAltBrackets;     // 1031
    QCheckBox* m_checkAltSpace;           // 1032
    QLabel* m_staticSplitSeparator;       // 1033
    QRadioButton* m_radioSplitNone;       // 1034
    QRadioButton* m_radioSplitUnderscore; // 1035
    QCheckBox* m_checkFormatFolder;       // 1036
    QCheckBox* m_checkCategoryFolder;     // 1037
    QRadioButton* m_radioSetName;         // 1038
    QRadioButton* m_radioSetAltName;      // 1039
    QRadioButton* m_radioSetCode;         // 1040
    QRadioButton* m_radioSetNone;         // 1041
    QRadioButton* m_radioLangName;        // 1042
    QRadioButton* m_radioLangCode3;       // 1043
    QRadioButton* m_radioLangCode2;       // 1044
    QRadioButton* m_radioLangNone;        // 1045
    QComboBox* m_comboPresets;            // 1015
    QPushButton* m_btnLoadDefaults;       // 1016
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;

private:
    void OnInitDialog();

    CMainDlg* m_pMainDlg;
    QButtonGroup* m_groups[6];
};
