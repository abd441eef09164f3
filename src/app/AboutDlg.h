#pragma once
// The About box: name and version, a picture and the program's web page as a link.
#include <QDialog>
#include <QLabel>
#include <functional>

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // Opens an address as the shell would; tests replace it. Returns whether it was opened.
    static std::function<bool(const QString&)> s_openUrl;

    QLabel m_link; // 1017: its text is the address it opens

protected:
    void OnClickedLink();
    bool eventFilter(QObject* watched, QEvent* event) override;
};
