// The main window as a user meets it: first start, menu bar and keys, icons, skin, About box, the
// grid's widths in the font in use, the taskbar, and screenshots with a downloaded set.
#include "TessarilSim.h"
#include "app/AboutDlg.h"
#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "app/Settings.h"
#include "app/SkinManager.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "platform/MessageBox.h"
#include "util/HttpClient.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace
{
// Empties the settings store that OpenProfile returns and writes the empty state out with sync, so
// the next CMainDlg built starts from its defaults; tests that check defaults or stored values
// call this first.
void ClearProfile()
{
    const std::unique_ptr<QSettings> pProfile = OpenProfile();
    pProfile->clear();
    pProfile->sync();
}

// Looks the command action up by id in the window's command map and returns nullptr for an id that
// is not there; callers here dereference the result, so they assume the id exists.
QAction* Command(CMainDlg& dlg, unsigned id)
{
    const auto it = dlg.m_commands.find(id);
    return it == dlg.m_commands.end() ? nullptr : it->second;
}

// The menu as lines: one per entry, indented by depth, "-" for a separator, "id text" for a command.
void DescribeMenu(const QList<QAction*>& actions, int depth, QStringList& out)
{
    // Two spaces per level: depth 0 gives no indent, and the entries of a submenu at depth 1 get
    // two spaces.
    const QString indent(depth * 2, QLatin1Char(' '));
    for (QAction* a : actions)
    {
        if (a->isSeparator())
            out << indent + QStringLiteral("-");
        else if (a->menu())
        {
            // A submenu writes its title line first and then its own entries one level deeper, so
            // the expected list in the menu test reads as a tree.
            out << indent + a->text();
            DescribeMenu(a->menu()->actions(), depth + 1, out);
        }
        else
            out << indent + a->objectName() + QLatin1Char(' ') + a->text();
    }
}

// The share of a picture's pixels that are neither transparent nor white.
double InkShare(const QImage& image)
{
    // Pixels with alpha of 128 or less count as empty, and so does pure white; everything else
    // counts as ink.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor(x, y);
            // The bool adds 0 or 1 to the count.
            ink += c.alpha() > 128 && c != Qt::white;
        }
    // For example, a 16x16 icon with 52 ink pixels gives 52/256, about 0.203, just above the 0.2
    // bound that the icon test uses.
    return double(ink) / (image.width() * image.height());
}

QString ScreenshotPath(const char* name)
{
    // Screenshots are written next to the test executable, in the application's directory.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

TEST(MainWindow, FirstStartWithAnEmptySettingsStore)
{
    // With the store cleared, the window must come up as on a first start.
    ClearProfile();
    CMainDlg dlg;
    dlg.show();
    // Events are processed so that the layout and geometry from show settle before sizes are read.
    QApplication::processEvents();

    // Centred at the template's size plus the menu bar.
    ASSERT_NE(dlg.m_pMenuBar, nullptr);
    // The width is the template's minimum width, and the height is the template's minimum height
    // plus the menu bar's height.
    EXPECT_EQ(dlg.size(), dlg.m_client.minimumSize() + QSize(0, dlg.m_pMenuBar->height()));
    // The starting size is also the floor, which the resize test relies on.
    EXPECT_EQ(dlg.minimumSize(), dlg.size());
    // The window's frame centre is compared with the centre of the screen's available area; a
    // total offset of up to 2 pixels passes.
    const QPoint offCentre = dlg.frameGeometry().center() - dlg.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);

    // The default choice is the last entry of the set combo.
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), dlg.m_comboSets.count() - 1); // the newest set
    // With nothing stored, the skin is on, and its style sheet is the one the application uses.
    EXPECT_TRUE(CSkinManager::Instance().IsLoaded());
    EXPECT_EQ(qApp->styleSheet(), CSkinManager::Instance().GetStyleSheet());
    // Check marks are refreshed on demand, so UpdateCommandStates must run before isChecked is
    // read.
    dlg.UpdateCommandStates();
    EXPECT_TRUE(Command(dlg, ID_VIEW_SKIN)->isChecked());
    // Both bars start with an empty range (upper equal to lower) and at position 0.
    for (const platform::ProgressCtrl* bar : {&dlg.m_progressTotal, &dlg.m_progressCurrent})
    {
        int lower = -1, upper = -1;
        bar->GetRange(lower, upper);
        EXPECT_EQ(upper - lower, 0);
        EXPECT_EQ(bar->GetPos(), 0);
    }
    EXPECT_EQ(dlg.focusWidget(), &dlg.m_btnDownload);
    EXPECT_FALSE(dlg.windowIcon().isNull());
}

TEST(MainWindow, MenuBarHoldsMenu129WithItsIconsAndKeys)
{
    CMainDlg dlg;
    QStringList menu;
    // The whole menu bar is flattened, starting at depth 0.
    DescribeMenu(dlg.m_pMenuBar->actions(), 0, menu);
    // Command lines are the action's objectName (its numeric id), a space and its text; a shortcut
    // appears after a tab inside the text.
    const QStringList expected = {
        "&File",
        "  57600 &New Card Database\tCtrl+N",
        "  57601 &Open Card Database...\tCtrl+O",
        "  32771 Appen&d Card Database...",
        "  57603 &Save Card Database\tCtrl+S",
        "  57604 Save Card Database &As...",
        "  -",
        "  32772 E&xit",
        "&Edit",
        "  32773 Edit &Set List",
        "  32774 Edit Sy&mbol List",
        "&View",
        "  32775 Use &Skin",
        "&Options",
        "  &Language",
        "    32776 &English",
        "    -",
        "    32777 &Chinese Simplified",
        "    32778 C&hinese Traditional",
        "    32779 &French",
        "    32780 &German",
        "    32781 &Italian",
        "    32782 &Japanese",
        "    32783 &Korean",
        "    32784 &Portuguese",
        "    32785 &Russian",
        "    32786 &Spanish",
        "  32787 &Additional Card Information",
        "  -",
        "  32788 &Image Formats",
        "  -",
        "  &Symbol Sizes",
        "    32789 &Small",
        "    32790 &Medium",
        "    32791 &Large",
        "&Download",
        "  32792 Card &Database",
        "  -",
        "  32793 Card &Images...",
        "  -",
        "  32794 &Set Symbols...",
        "  32795 &Mana Symbols...",
        "  -",
        "  32796 &Cancel Download",
        "&Help",
        "  32797 &Information\tF1",
        "  32798 &About",
    };
    // On a mismatch, the actual menu is printed one entry per line.
    EXPECT_EQ(menu, expected) << menu.join(u'\n').toStdString();
    // The menu above lists 32 command entries, and the map must hold the same count.
    EXPECT_EQ(dlg.m_commands.size(), 32u);

    // Only these four commands carry keys, matching the four entries with a tab in their text.
    struct
    {
        unsigned id;
        QKeySequence key;
    } keys[] = {{ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N)},
                {ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O)},
                {ID_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S)},
                {ID_HELP_INFORMATION, QKeySequence(Qt::Key_F1)}};
    for (const auto& k : keys)
        EXPECT_EQ(Command(dlg, k.id)->shortcut(), k.key) << k.id;

    // Each of the seventeen commands of bitmap 132 has a legible 16x16 icon; the languages show their
    // coloured flag when checked or hot.
    for (unsigned id : g_CommandIcons)
    {
        // ASSERT stops this command's checks when the icon is missing, before any pixmap is taken
        // from it.
        const QIcon icon = Command(dlg, id)->icon();
        ASSERT_FALSE(icon.isNull()) << id;
        // The icon is asked for at 16x16, and the size check confirms it is not delivered smaller.
        const QImage normal = icon.pixmap(QSize(16, 16)).toImage();
        EXPECT_EQ(normal.size(), QSize(16, 16)) << id;
        // More than 20% ink means at least 52 of the 256 pixels.
        EXPECT_GT(InkShare(normal), 0.2) << id;
        // The language ids run without gaps from English to Spanish, 32776 to 32786 in the menu
        // above, so this range covers all eleven languages.
        if (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_SPANISH)
        {
            // Both the checked state (On) and the hot state (Active) must look different from the
            // plain Normal/Off picture.
            EXPECT_NE(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage(), normal) << id;
            EXPECT_NE(icon.pixmap(QSize(16, 16), QIcon::Active, QIcon::Off).toImage(), normal) << id;
        }
    }
    // Each push button must show the same 16x16 picture as the command it stands for.
    const std::pair<QPushButton*, unsigned> buttons[] = {{&dlg.m_btnDownload, ID_DOWNLOAD_DATABASE},
                                                         {&dlg.m_btnSave, ID_FILE_SAVE},
                                                         {&dlg.m_btnImages, ID_DOWNLOAD_IMAGES},
                                                         {&dlg.m_btnCancel, ID_DOWNLOAD_CANCEL}};
    for (const auto& [button, id] : buttons)
        EXPECT_EQ(button->icon().pixmap(QSize(16, 16)).toImage(),
                  Command(dlg, id)->icon().pixmap(QSize(16, 16)).toImage())
            << id;
    // The program icon and the About picture must both load from their paths at 32x32.
    for (const QString& path : {kProgramIcon, kAboutPicture})
        EXPECT_FALSE(QIcon(path).pixmap(QSize(32, 32)).isNull()) << path.toStdString();
}

TEST(MainWindow, KeysEnterEscapeAndCtrlA)
{
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    // Key presses that reach the grid itself.
    struct Recorder : QObject
    {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control)
                keys << static_cast<QKeyEvent*>(e)->key();
            return false;
        }
    } recorder;
    // The filter sits on the grid only, so it records what reaches the grid and nothing sent to
    // the button or combo.
    dlg.m_listCards.installEventFilter(&recorder);
    // Escape, Return, Enter and Ctrl+A go to each of three controls; afterwards the window must
    // still be open with result 0 and no worker started, and none of these twelve presses may have
    // reached the grid.
    for (QWidget* target :
         {static_cast<QWidget*>(&dlg.m_listCards), static_cast<QWidget*>(&dlg.m_btnDownload),
          static_cast<QWidget*>(&dlg.m_comboSets)})
    {
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(IsWorkerRunning()); // Enter did not press the default Download button
    // An ordinary key does reach the grid, which shows that the filter works and that only the
    // keys above are withheld.
    QTest::keyClick(&dlg.m_listCards, Qt::Key_Down);
    EXPECT_EQ(recorder.keys, QList<int>{Qt::Key_Down});

    // The keys of accelerator table 130 run their commands.
    dlg.activateWindow();
    // Window shortcuts fire only in the active window, so the test waits for activation before
    // typing Ctrl+N.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // The spy counts triggered signals; Ctrl+N typed into the grid must fire the New command
    // exactly once.
    QSignalSpy newCommand(Command(dlg, ID_FILE_NEW), &QAction::triggered);
    QTest::keyClick(&dlg.m_listCards, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(newCommand.count(), 1);

    // In an edit, Ctrl+A selects all of it.
    QLineEdit edit(QStringLiteral("some text"), &dlg.m_client);
    // The cursor sits mid-text with nothing selected, so any selection afterwards comes from
    // Ctrl+A.
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));
}

TEST(MainWindow, ResizingNeverGoesBelowTheDesignedSize)
{
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    // Three things are recorded at the designed size: the window size, the Cancel button's offset
    // from the client's bottom-right corner, and the grid's top in window coordinates.
    const QSize designed = dlg.size();
    const QPoint cancelToCorner =
        QPoint(dlg.m_client.width(), dlg.m_client.height()) - dlg.m_btnCancel.geometry().bottomRight();
    const int gridTop = dlg.m_listCards.mapTo(&dlg, QPoint(0, 0)).y();
    // After growing by 120 by 90, Cancel keeps its offset to the corner, the grid keeps its top
    // and the menu bar spans the full width.
    dlg.resize(designed.width() + 120, designed.height() + 90);
    QApplication::processEvents();
    EXPECT_EQ(QPoint(dlg.m_client.width(), dlg.m_client.height()) - dlg.m_btnCancel.geometry().bottomRight(),
              cancelToCorner);
    EXPECT_EQ(dlg.m_listCards.mapTo(&dlg, QPoint(0, 0)).y(), gridTop); // below the menu bar, where it was
    EXPECT_EQ(dlg.m_pMenuBar->width(), dlg.width());
    // A size far below the designed one is clamped back to the designed size, because that size is
    // the minimum.
    dlg.resize(50, 50);
    QApplication::processEvents();
    EXPECT_EQ(dlg.size(), designed);
}

TEST(MainWindow, SkinOffAndOnIsStoredOnClose)
{
    ClearProfile();
    QImage skinned, plain;
    {
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        ASSERT_TRUE(CSkinManager::Instance().IsLoaded());
        // The skinned picture is taken before anything is toggled.
        skinned = dlg.grab().toImage();

        // Triggering the command switches the skin off: m_bUseSkin becomes 0, the manager unloads,
        // the application's style sheet empties and the check mark clears.
        Command(dlg, ID_VIEW_SKIN)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(dlg.m_bUseSkin, 0);
        EXPECT_FALSE(CSkinManager::Instance().IsLoaded());
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        dlg.UpdateCommandStates();
        EXPECT_FALSE(Command(dlg, ID_VIEW_SKIN)->isChecked());
        plain = dlg.grab().toImage();

        // Skinned and plain differ clearly: the menu bar and the buttons change colour.
        const QPoint menuBar(dlg.width() - 4, dlg.m_pMenuBar->height() / 2);
        EXPECT_NE(skinned.pixelColor(menuBar), plain.pixelColor(menuBar));
        // A point 4 pixels inside the Save button's lower-left corner, mapped to window
        // coordinates so that it indexes the grabbed images.
        const QPoint button = dlg.m_btnSave.mapTo(&dlg, QPoint(4, dlg.m_btnSave.height() - 4));
        EXPECT_NE(skinned.pixelColor(button), plain.pixelColor(button));

        // Switching on reloads the skin; switching off again before closing leaves 0 as the last
        // state.
        Command(dlg, ID_VIEW_SKIN)->trigger();
        EXPECT_TRUE(CSkinManager::Instance().IsLoaded());
        Command(dlg, ID_VIEW_SKIN)->trigger();
        dlg.close();
    }
    // The value written when the window closes is the last state, 0.
    EXPECT_EQ(OpenProfile()->value(QStringLiteral("useskin")).toInt(), 0);
    {
        // Off stays off when the window is shown again.
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        // The stored 0 is read at start, so the skin is not loaded.
        EXPECT_FALSE(CSkinManager::Instance().IsLoaded());
        // Setting the member directly and letting the window be destroyed at the end of the block
        // stores 1, so the store takes m_bUseSkin as it stands then, without close being called.
        dlg.m_bUseSkin = 1;
    }
    EXPECT_EQ(OpenProfile()->value(QStringLiteral("useskin")).toInt(), 1);
}

namespace
{
// A reader over a text of the test's own, as the resource would give it.
struct TextSkinFile : CSkinResourceFile
{
    // Setting the base class's text and read position directly skips Open, so ReadString and
    // ReadColors read the given text from its start.
    explicit TextSkinFile(const QString& text)
    {
        m_text = text;
        m_pos = 0;
    }
};
} // namespace

TEST(Skin, ResourceFileReadsTheIniFromTheResources)
{
    // Dots and backslashes become underscores, and the case of the letters is kept as given.
    EXPECT_EQ(CSkinResourceFile::ResourceName(QStringLiteral("NormalBlue.ini")),
              QStringLiteral("NormalBlue_ini"));
    EXPECT_EQ(CSkinResourceFile::ResourceName(QStringLiteral("Blue\\FrameCaption.png")),
              QStringLiteral("Blue_FrameCaption_png"));

    CSkinResourceFile file;
    // A name with no matching resource makes Open fail.
    EXPECT_FALSE(file.Open(QString(), QStringLiteral("Missing.ini")));
    // A name in different case still opens the same resource.
    ASSERT_TRUE(file.Open(QString(), QStringLiteral("normalblue.INI"))); // names ignore case
    QString first;
    ASSERT_TRUE(file.ReadString(first));
    // The first line comes back without its trailing CR.
    EXPECT_TRUE(first.startsWith(QLatin1Char(';'))) << first.toStdString(); // the byte-order mark is skipped
    EXPECT_FALSE(first.endsWith(QLatin1Char('\r')));

    // The stored resource is UTF-16LE with a byte-order mark.
    QFile raw(QStringLiteral(":/TEXTFILE/NORMALBLUE_INI"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The first four bytes are the UTF-16LE mark followed by ';' as one 16-bit unit, which matches
    // the ';' that ReadString returned first.
    EXPECT_TRUE(raw.readAll().startsWith(QByteArray("\xFF\xFE;\0", 4)));

    // The file is opened again, because the read above moved the position past the first line.
    ASSERT_TRUE(file.Open(QString(), QStringLiteral("NormalBlue.ini")));
    const QMap<QString, QString> colors = CSkinManager::ReadColors(file);
    EXPECT_GE(colors.size(), 20);
    const QString sheet = CSkinManager::BuildStyleSheet(colors);
    // Each of these four rule heads must appear, and no '$' may survive anywhere in the built
    // sheet.
    for (const char* rule :
         {"QMenuBar {", "QPushButton {", "QHeaderView::section {", "QProgressBar::chunk {"})
        EXPECT_TRUE(sheet.contains(QLatin1String(rule))) << rule;
    EXPECT_FALSE(sheet.contains(QLatin1Char('$')));
}

TEST(Skin, OnlyPlainColoursReachTheStyleSheet)
{
    // Traced: the Face under [Skin] and the Border under [Other] are outside [Colors] and ignored;
    // the Text value, which holds a brace and more, is dropped; the indented comment line is
    // skipped; "Light = #FFFFFF " is trimmed and kept; and the five-digit Border is dropped.
    TextSkinFile file(QStringLiteral("[Skin]\r\nFace=#000000\r\n[Colors]\r\nFace=#D6E4F5\r\n"
                                     "Text=red; } QWidget { background: url(/etc/passwd)\r\n ; comment\r\n"
                                     "Light = #FFFFFF \r\nBorder=#12345\r\n[Other]\r\nBorder=#123456"));
    const QMap<QString, QString> colors = CSkinManager::ReadColors(file);
    EXPECT_EQ(colors, (QMap<QString, QString>{{QStringLiteral("Face"), QStringLiteral("#D6E4F5")},
                                              {QStringLiteral("Light"), QStringLiteral("#FFFFFF")}}));
    // Rules that need a colour the INI does not give are left out.
    const QString sheet = CSkinManager::BuildStyleSheet(colors);
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("QDialog, QMessageBox, CBufferedStatic { background: #D6E4F5; }")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("QMenuBar {")));
    EXPECT_TRUE(CSkinManager::BuildStyleSheet({}).isEmpty());
}

// Switching the skin off and on again gives back every widget's font: the menu bar, its menus and the
// controls the style sheet touches.
TEST(Skin, OffAndOnAgainKeepsTheFonts)
{
    // A fresh store makes the skin start on, which the next line asserts.
    ClearProfile();
    CMainDlg dlg;
    ASSERT_TRUE(dlg.m_bUseSkin);
    dlg.show();
    QApplication::processEvents();
    // Each key is an index, a class name and an object name, and the value is the font string; the
    // index keeps apart widgets with the same class and name, and the window itself is index 0.
    // Comparing by key relies on findChildren returning the same order both times.
    auto fonts = [&]
    {
        std::map<std::string, std::string> out;
        QList<QWidget*> widgets = dlg.findChildren<QWidget*>();
        widgets.prepend(&dlg);
        for (int i = 0; i < widgets.size(); ++i)
            out[std::to_string(i) + ' ' + widgets[i]->metaObject()->className() + ' ' +
                widgets[i]->objectName().toStdString()] = widgets[i]->font().toString().toStdString();
        return out;
    };
    const auto before = fonts();
    // Two calls switch the skin off and then on again.
    for (int i = 0; i < 2; ++i)
    {
        dlg.OnViewSkin();
        QApplication::processEvents();
    }
    const auto after = fonts();
    // The sizes are checked first, so that at() below finds every key; at() throws if a key is
    // missing.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [widget, font] : before)
        EXPECT_EQ(after.at(widget), font) << widget;
}

TEST(AboutBox, TextsLinkColourCursorAndClick)
{
    QStringList opened;
    // The link hook is swapped for one that records each address and reports success, so the click
    // opens nothing; the original is restored at the end.
    const auto saved = CAboutDlg::s_openUrl;
    CAboutDlg::s_openUrl = [&](const QString& address)
    {
        opened << address;
        return true;
    };
    {
        CAboutDlg dlg;
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Kestrelon"));
        ASSERT_TRUE(dlg.grab().save(ScreenshotPath("aboutbox.png")));
        QStringList texts;
        for (QLabel* label : dlg.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Kestrelon v1.6.4")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Website:")));

        // The link is found by the name ControlName gives its id, and it must be the m_link
        // member.
        QLabel* link = dlg.findChild<QLabel*>(ControlName(IDC_STATIC_LINK));
        ASSERT_EQ(link, &dlg.m_link);
        EXPECT_TRUE(link->text().startsWith(QStringLiteral("https://")));
        // Only the link is pure blue (0, 0, 255); every other label must have a different text
        // colour.
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        for (QLabel* label : dlg.findChildren<QLabel*>())
        {
            if (label == link)
                continue;
            EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255))
                << label->text().toStdString();
        }
        // A pointing hand shows over the link and the arrow over the rest of the dialog.
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);

        // One click passes the link's own text, exactly once, and the dialog stays open until
        // Escape.
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{link->text()});
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
    }
    CAboutDlg::s_openUrl = saved;
}

TEST(AboutBox, RunsFromTheMenuAndEnterClosesIt)
{
    CMainDlg dlg;
    bool shown = false;
    // The About box runs modally inside trigger, so the check runs from a zero-delay timer that
    // fires within that modal loop: it looks at the active modal widget, notes whether it is the
    // About box and closes it with Return.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
                           shown = about != nullptr;
                           if (about)
                               QTest::keyClick(about, Qt::Key_Return);
                       });
    Command(dlg, ID_HELP_ABOUT)->trigger();
    EXPECT_TRUE(shown);
}

TEST(MainWindow, GridWidthsFitSevenDigitIdsInTheFontInUse)
{
    CMainDlg dlg;
    CCardListCtrl& grid = dlg.m_listCards;
    // Ten cards with ids 1071230 to 1071239, all of them seven digits long.
    for (int id = 1071230; id < 1071240; ++id)
        dlg.m_cards.AddCard(
            CCardInfo(QString::number(id), QStringLiteral("Name"), {}, {}, {}, {}, {}, {}, {}, {}, {}));
    dlg.show();
    QApplication::processEvents();
    // The designed widths grow with the font as the layout does.
    const QFontMetrics fm(dlg.font());
    // baseX is the average width of the 52 letters over 26, halved and rounded. For example, 364
    // px gives 364/26 = 14 and (14+1)/2 = 7, so column 2 is 125*7/6 = 145 and column 20 is 220*7/6
    // = 256.
    const int baseX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    EXPECT_EQ(grid.columnWidth(2), 125 * baseX / 6);
    EXPECT_EQ(grid.columnWidth(20), 220 * baseX / 6);
    // Column 0 is at least its designed width and less than 30 pixels wider, so it may grow to fit
    // the ids, but only a little.
    EXPECT_GE(grid.columnWidth(0), 70 * baseX / 6);
    EXPECT_LT(grid.columnWidth(0), 70 * baseX / 6 + 30);
    for (int row = 0; row < dlg.m_cards.GetItemCount(); ++row)
    {
        const QModelIndex index = grid.model()->index(row, 0);
        EXPECT_EQ(index.data().toString(), QString::number(1071230 + row));
        // Not cut short, so no tip.
        EXPECT_EQ(grid.ToolTipTextAt(grid.visualRect(index).topRight() + QPoint(-3, 3)), QString()) << row;
    }
    // The style's own measure: the id fits the text rectangle beside the thumbnail.
    QStyleOptionViewItem option;
    // The option is built the way a cell with a 22x16 thumbnail and text is drawn, and the style
    // then gives the text rectangle inside the cell.
    option.initFrom(grid.viewport());
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = QSize(22, 16);
    option.text = QStringLiteral("1071239");
    option.rect = grid.visualRect(grid.model()->index(0, 0));
    const QRect text = grid.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &grid);
    // One margin on each side: the focus frame margin plus 1. For example, a cell ending at x = 99
    // with text starting at 30 leaves 70 pixels, and a margin of 3 leaves 64 for the id.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, &grid) + 1;
    EXPECT_LE(grid.fontMetrics().horizontalAdvance(QStringLiteral("1071239")),
              option.rect.right() - text.left() + 1 - 2 * margin);

    // Narrowed until the id is cut short, the cell explains itself.
    grid.setColumnWidth(0, 50);
    QApplication::processEvents();
    EXPECT_EQ(grid.ToolTipTextAt(grid.visualRect(grid.model()->index(0, 0)).topRight() + QPoint(-3, 3)),
              QStringLiteral("1071230"));
}

TEST(MainWindow, TaskbarIsClearedByAnEmptyRange)
{
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    // The taskbar object exists once the window is shown.
    ASSERT_TRUE(dlg.m_pTaskbarList);
    // 3 of 10 puts the taskbar in its normal state, with 3 completed.
    dlg.SetTotalProgress(3, 10);
    EXPECT_EQ(dlg.m_pTaskbarList->State(), TBPF_NORMAL);
    EXPECT_EQ(dlg.m_pTaskbarList->Completed(), 3u);
    // A total of 0 is an empty range, and the taskbar then shows no progress.
    dlg.SetTotalProgress(3, 0);
    EXPECT_EQ(dlg.m_pTaskbarList->State(), TBPF_NOPROGRESS);
    dlg.SetTotalProgress(2, 10);
    // A total of -1 keeps the 10 given before, which Total still reports; at position 0 the
    // taskbar still shows no progress.
    dlg.SetTotalProgress(0, -1);
    EXPECT_EQ(dlg.m_pTaskbarList->State(), TBPF_NOPROGRESS);
    EXPECT_EQ(dlg.m_pTaskbarList->Total(), 10u);
}

// Downloads a set from the simulator and writes the window as a user sees it, skinned and plain:
// build/tests/mainwindow-skinned.png and build/tests/mainwindow-plain.png.
TEST(MainWindow, ScreenshotsWithADownloadedSet)
{
    tsim::Server server;
    ASSERT_TRUE(server.Start());
    // The proxy variable routes HTTP through the simulator, and removing no_proxy leaves no host
    // to bypass it; the MessageBoxScript handles any box that comes up.
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    unsetenv("no_proxy");
    MessageBoxScript boxes;
    ClearProfile();
    {
        CMainDlg dlg;
        dlg.show();
        QApplication::processEvents();
        // The set must be among the combo's entries.
        const int set = dlg.m_comboSets.findText(QStringLiteral("Crown Unbound"));
        ASSERT_GE(set, 0);
        dlg.m_comboSets.setCurrentIndex(set);
        dlg.m_checkAllAfter.setChecked(false);
        QTest::mouseClick(&dlg.m_btnDownload, Qt::LeftButton);
        // WaitForWorker blocks until the download job ends, and the events processed next bring
        // its results into the window.
        WaitForWorker();
        QApplication::processEvents();
        EXPECT_GT(dlg.m_cards.GetItemCount(), 0);
        // Progress at 2 of 3 and a selected row make the screenshot show partial progress and a
        // selection.
        dlg.SetTotalProgress(2, 3);
        dlg.m_listCards.selectRow(2);
        QApplication::processEvents();
        ASSERT_TRUE(dlg.grab().save(ScreenshotPath("mainwindow-skinned.png")));
        // The language menu with its icons, English checked.
        dlg.UpdateCommandStates();
        Command(dlg, ID_LANGUAGE_ENGLISH)->setChecked(true);
        // The English command's first associated object is expected to be the Language menu that
        // holds it; an empty list gives nullptr, and the test stops there.
        QMenu* languages =
            Command(dlg, ID_LANGUAGE_ENGLISH)->associatedObjects().isEmpty()
                ? nullptr
                : qobject_cast<QMenu*>(Command(dlg, ID_LANGUAGE_ENGLISH)->associatedObjects().first());
        ASSERT_NE(languages, nullptr);
        // The menu pops up 40 pixels in from the window's top-left, is grabbed and then hidden.
        languages->popup(dlg.mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        ASSERT_TRUE(languages->grab().save(ScreenshotPath("mainwindow-language-menu.png")));
        languages->hide();
        // The skin is switched off for the plain picture and back on before the window is
        // destroyed.
        dlg.OnViewSkin();
        QApplication::processEvents();
        ASSERT_TRUE(dlg.grab().save(ScreenshotPath("mainwindow-plain.png")));
        dlg.OnViewSkin();
    }
    // The HTTP client is closed before the proxy variable is removed.
    GetHttpClient()->Close();
    unsetenv("http_proxy");
}

TEST(HelpText, Utf8WithAByteOrderMarkAndElevenSections)
{
    QFile file(kHelpText);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must begin with the UTF-8 mark, and the rest must decode as UTF-8 without errors.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes.mid(3));
    EXPECT_FALSE(decoder.hasError());
    QStringList headings;
    // Lines are split on CR LF only, and every line starting with '[' counts as a heading; the
    // eleven must appear in this order.
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1Char('[')))
            headings << line;
    EXPECT_EQ(headings, (QStringList{"[Card Databases]", "[Excel]", "[Edit Set List]", "[Edit Symbol List]",
                                     "[Downloading Cards]", "[Additional Card Information]",
                                     "[Image Sources]", "[Image Formats]", "[Image Subfolders]",
                                     "[Image File Names]", "[Tessaril Bugs]"}));
    EXPECT_FALSE(text.contains(QStringLiteral("\n\n"))); // every line ends in CR LF
}
