// A program for the start-up benchmark: starts like Kestrelon (or, built with STARTUP_MINIMAL, as a
// minimal Qt dialog), and once the window has painted for the first time prints the monotonic clock in
// nanoseconds and ends at once.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#ifndef STARTUP_MINIMAL
#include "app/MainApp.h"
#endif

namespace
{
class FirstPaint : public QObject
{
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->isWindow() && !m_seen)
        {
            m_seen = true;
            // Runs once the whole paint pass is done.
            QTimer::singleShot(0,
                               []
                               {
                                   timespec now{};
                                   clock_gettime(CLOCK_MONOTONIC, &now);
                                   std::printf("shown %lld\n",
                                               (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
                                   std::fflush(stdout);
                                   _exit(0);
                               });
        }
        return false;
    }
    bool m_seen = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
#ifdef STARTUP_MINIMAL
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("A minimal dialog"), &dlg));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &dlg));
    return dlg.exec();
#else
    CMainApp theApp;
    return theApp.InitInstance();
#endif
}
