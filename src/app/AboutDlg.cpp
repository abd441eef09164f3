/*
 * Builds a fixed-size About box: a sunken frame holding the program name and version, a website
 * label and a note, beside a picture and an OK button. The website label acts as a link: the
 * dialog filters the label's mouse events and, on a left-button release, passes the label's text
 * to s_openUrl. By default s_openUrl hands the address to the desktop's URL handler; being a
 * static function object, it can be reassigned, and when empty a click does nothing.
 */
#include "app/AboutDlg.h"

#include "KestrelonConfig.h"

#include "app/AppResources.h"
#include "app/DialogFont.h"
#include "app/ResourceIds.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

std::function<bool(const QString&)> CAboutDlg::s_openUrl = [](const QString& address)
{ return QDesktopServices::openUrl(QUrl(address)); };

namespace
{
const QString kWebsite = QStringLiteral("https://kestrelon.org/");
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_link(kWebsite)
{
    setObjectName(ControlName(IDD_ABOUTBOX));
    setWindowTitle(QStringLiteral("About Kestrelon"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(GetDialogFont());

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken); // etched
    auto* name = new QLabel(QStringLiteral("Kestrelon v" KESTRELON_VERSION), frame);
    auto* website = new QLabel(QStringLiteral("Website:"), frame);
    m_link.setParent(frame);
    m_link.setObjectName(ControlName(IDC_STATIC_LINK));
    // Plain text keeps the address shown literally, and that text is exactly what a click opens.
    m_link.setTextFormat(Qt::PlainText);
    m_link.setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the label's events are routed to eventFilter below.
    m_link.installEventFilter(this);
    // Pure blue on the dialog's own background, also under the skin; every other text keeps its colour.
    m_link.setStyleSheet(QStringLiteral("color: #0000ff;"));
    auto* note =
        new QLabel(QStringLiteral("Card databases, images and symbols for the RUV card game."), frame);
    note->setWordWrap(true);

    auto* frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(name, 0, 0, 1, 2);
    frameLayout->addWidget(website, 1, 0);
    frameLayout->addWidget(&m_link, 1, 1);
    frameLayout->addWidget(note, 2, 0, 1, 2);
    // The link column takes the spare width, and the empty row 3 takes the spare height so the
    // rows stay at the top.
    frameLayout->setColumnStretch(1, 1);
    frameLayout->setRowStretch(3, 1);

    auto* picture = new QLabel(this);
    picture->setObjectName(ControlName(IDB_ABOUT));
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setPixmap(QIcon(kAboutPicture).pixmap(QSize(72, 72)));
    picture->setAlignment(Qt::AlignCenter);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(picture);
    right->addStretch(1);
    right->addWidget(ok);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(right);
    setWindowIcon(QIcon(kProgramIcon));
    // The layout's preferred size is raised to at least 360x150 and then fixed, so a hint of
    // 300x200 gives 360x200.
    setFixedSize(sizeHint().expandedTo(QSize(360, 150)));
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnClickedLink()
{
    // The link opens whatever its own text says; the box stays open.
    if (s_openUrl)
        s_openUrl(m_link.text());
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the release; every other event goes to the base filter.
    if (watched == &m_link && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        OnClickedLink();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
