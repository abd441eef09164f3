#pragma once
// The resizable dialog in which the set list and the symbol list are edited and the help text is shown.
#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <vector>

class QComboBox;
class QPushButton;

// Multi-line edit painted on the skin's colours: the window colour while it can be written, the 3D-face
// colour when read-only or disabled. It hands back its text exactly as the user left it (CR LF line
// ends, bare LF and CR, non-breaking spaces), so that confirming an untouched list does not rewrite it.
class CBufferedEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    enum SysColor
    {
        COLOR_WINDOW = 5,
        COLOR_3DFACE = 15
    };
    // The loaded skin's colour for a system colour; an invalid colour means "no skin, use the palette".
    using SysColorSource = QColor (*)(int nIndex);
    static void SetSysColorSource(SysColorSource pfnSource);

    explicit CBufferedEdit(QWidget* pParent = nullptr);

    void SetText(const QString& text);
    QString GetText() const;
    QColor GetBackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_strBase; // the text last set, returned as it was while the user has not changed it
};

class CTextEditDlg : public QDialog
{
    Q_OBJECT
public:
    // The arrays are not copied: they must outlive the dialog. Without preset names the preset list is
    // hidden and Load Defaults uses the first preset text.
    CTextEditDlg(const QString& title, const QString& text, const QStringList* pPresetTexts,
                 const QStringList* pPresetNames, bool bReadOnly, QWidget* pParent = nullptr);
    ~CTextEditDlg() override;

    // IDOK or IDCANCEL; after IDOK the edited text is in m_strText.
    int DoModal();

    QString m_strTitle;
    QString m_strText;
    const QStringList* m_pPresetTexts;
    const QStringList* m_pPresetNames;
    bool m_bReadOnly;
    CBufferedEdit* m_edit;
    QComboBox* m_comboPresets;
    QPushButton* m_btnOK;
    QPushButton* m_btnLoadDefaults;
    QPushButton* m_btnCancel;

    void OnLoadDefaults();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void done(int nResult) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnInitDialog();
    void ScrollToEnd();

    struct Anchor
    {
        QWidget* pWidget;
        QRect rcInitial;
        bool bTopLeftFollows; // the top-left corner follows the bottom-right of the dialog too
    };
    std::vector<Anchor> m_anchors;
    QSize m_sizeInitial;
};
