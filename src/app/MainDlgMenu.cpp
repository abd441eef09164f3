// The main window's menu bar (menu 129) with its command icons (bitmaps 132 and 133) and keys
// (accelerators 130).
#include "app/MainDlg.h"

#include "app/AppResources.h"
#include "app/ResourceIds.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace
{
// One entry of the menu: a command (id, text), a separator (id 0, no text) or a submenu (id 0, its
// text, then its entries up to the matching end marker).
struct MenuItem
{
    // Command id handed to OnCommand and used as the key of m_commands; it is 0 for separators,
    // popups and end markers, which never reach m_commands.
    unsigned id;
    const char* text;
    // During the build, Popup pushes a menu on the stack and End pops it, so each Popup needs
    // exactly one End after its entries or later entries land in the wrong menu.
    enum Kind
    {
        Command,
        Separator,
        Popup,
        End
    } kind = Command;
};

// Only kind is read for these two; id and text stay unused.
constexpr MenuItem Sep{0, nullptr, MenuItem::Separator};
constexpr MenuItem EndPopup{0, nullptr, MenuItem::End};
constexpr MenuItem Popup(const char* text)
{
    return {0, text, MenuItem::Popup};
}

// Entries are added in array order and nesting comes from Popup/End pairs: the End after Spanish
// closes Language, so Additional Card Information lands back in Options.
constexpr MenuItem s_menu[] = {
    Popup("&File"),
    {ID_FILE_NEW, "&New Card Database\tCtrl+N"},
    {ID_FILE_OPEN, "&Open Card Database...\tCtrl+O"},
    {ID_FILE_APPEND, "Appen&d Card Database..."},
    {ID_FILE_SAVE, "&Save Card Database\tCtrl+S"},
    {ID_FILE_SAVE_AS, "Save Card Database &As..."},
    Sep,
    {ID_FILE_EXIT, "E&xit"},
    EndPopup,
    Popup("&Edit"),
    {ID_EDIT_SETLIST, "Edit &Set List"},
    {ID_EDIT_SYMBOLLIST, "Edit Sy&mbol List"},
    EndPopup,
    Popup("&View"),
    {ID_VIEW_SKIN, "Use &Skin"},
    EndPopup,
    Popup("&Options"),
    Popup("&Language"),
    {ID_LANGUAGE_ENGLISH, "&English"},
    Sep,
    {ID_LANGUAGE_CHINESE_SIMPLIFIED, "&Chinese Simplified"},
    {ID_LANGUAGE_CHINESE_TRADITIONAL, "C&hinese Traditional"},
    {ID_LANGUAGE_FRENCH, "&French"},
    {ID_LANGUAGE_GERMAN, "&German"},
    {ID_LANGUAGE_ITALIAN, "&Italian"},
    {ID_LANGUAGE_JAPANESE, "&Japanese"},
    {ID_LANGUAGE_KOREAN, "&Korean"},
    {ID_LANGUAGE_PORTUGUESE, "&Portuguese"},
    {ID_LANGUAGE_RUSSIAN, "&Russian"},
    {ID_LANGUAGE_SPANISH, "&Spanish"},
    EndPopup,
    {ID_OPTIONS_EXTRAINFO, "&Additional Card Information"},
    Sep,
    {ID_OPTIONS_IMAGEFORMATS, "&Image Formats"},
    Sep,
    Popup("&Symbol Sizes"),
    {ID_SYMBOLSIZE_SMALL, "&Small"},
    {ID_SYMBOLSIZE_MEDIUM, "&Medium"},
    {ID_SYMBOLSIZE_LARGE, "&Large"},
    EndPopup,
    EndPopup,
    Popup("&Download"),
    {ID_DOWNLOAD_DATABASE, "Card &Database"},
    Sep,
    {ID_DOWNLOAD_IMAGES, "Card &Images..."},
    Sep,
    {ID_DOWNLOAD_SETSYMBOLS, "&Set Symbols..."},
    {ID_DOWNLOAD_MANASYMBOLS, "&Mana Symbols..."},
    Sep,
    {ID_DOWNLOAD_CANCEL, "&Cancel Download"},
    EndPopup,
    Popup("&Help"),
    {ID_HELP_INFORMATION, "&Information\tF1"},
    {ID_HELP_ABOUT, "&About"},
    EndPopup,
};

// Accelerator table 130.
struct Accelerator
{
    // Each id must name a command of s_menu, since the build looks up its action by id.
    unsigned id;
    QKeyCombination key;
};
const Accelerator s_accelerators[] = {
    {ID_FILE_NEW, Qt::CTRL | Qt::Key_N},
    {ID_FILE_OPEN, Qt::CTRL | Qt::Key_O},
    {ID_FILE_SAVE, Qt::CTRL | Qt::Key_S},
    {ID_HELP_INFORMATION, QKeyCombination(Qt::Key_F1)},
};

// The two ranges rely on consecutive ids: ID_LANGUAGE_FRENCH (32779) lies in 32776..32786, and
// ID_SYMBOLSIZE_MEDIUM (32790) lies in 32789..32791.
bool IsCheckable(unsigned id)
{
    return id == ID_VIEW_SKIN || id == ID_OPTIONS_EXTRAINFO ||
           (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_SPANISH) ||
           (id >= ID_SYMBOLSIZE_SMALL && id <= ID_SYMBOLSIZE_LARGE);
}
} // namespace

void CMainDlg::CreateMenuBar()
{
    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setObjectName(QStringLiteral("Menu Bar"));
    // Keeps the bar inside the window even where the platform has a global menu bar, so the layout
    // can place it at the end of this method.
    m_pMenuBar->setNativeMenuBar(false);
    // The language commands are one radio group: the mark sits on the chosen language.
    auto* languages = new QActionGroup(this);
    languages->setExclusive(true);

    // Chain of open submenus; when it is empty a Popup goes on the bar itself, and commands and
    // separators always go into stack.back(), so they must sit inside some Popup.
    std::vector<QMenu*> stack;
    for (const MenuItem& item : s_menu)
    {
        switch (item.kind)
        {
        case MenuItem::Popup:
        {
            const QString title = QString::fromUtf8(item.text);
            QMenu* menu = stack.empty() ? m_pMenuBar->addMenu(title) : stack.back()->addMenu(title);
            // Every menu and submenu refreshes check marks and enabled states each time it opens.
            connect(menu, &QMenu::aboutToShow, this, &CMainDlg::UpdateCommandStates);
            stack.push_back(menu);
            break;
        }
        case MenuItem::End:
            stack.pop_back();
            break;
        case MenuItem::Separator:
            stack.back()->addSeparator();
            break;
        case MenuItem::Command:
        {
            QAction* action = stack.back()->addAction(QString::fromUtf8(item.text));
            const unsigned id = item.id;
            // Decimal id as object name, following the ControlName convention: "32775" for Use
            // Skin.
            action->setObjectName(QString::number(id));
            action->setCheckable(IsCheckable(id));
            // Joined to the exclusive group, checking one language unchecks the one checked
            // before.
            if (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_SPANISH)
                languages->addAction(action);
            // The id is captured by value, so each action reports its own command through the
            // single OnCommand handler.
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            // The key and icon passes below find actions here by id.
            m_commands[id] = action;
            break;
        }
        }
    }

    for (const Accelerator& a : s_accelerators)
    {
        // Actions were built in the loop above, so this pass must come after it.
        QAction* action = m_commands.at(a.id);
        action->setShortcut(QKeySequence(a.key));
        // The window owns the keys too, so they work while no menu is open.
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window registers its shortcut there as well as in its menu.
        addAction(action);
    }

    // Bitmap 132 gives the normal images; bitmap 133 the languages' checked and hot images.
    for (size_t i = 0; i < std::size(g_CommandIcons); ++i)
    {
        // g_CommandIcons holds one command id per image; CommandIconPath(i) gives the image at
        // that position.
        QIcon icon(CommandIconPath(i));
        const unsigned id = g_CommandIcons[i];
        if (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_SPANISH)
        {
            // The flag index is the offset from English: French gives 32779 - 32776 = 3.
            const QString flag = LanguageIconPath(id - ID_LANGUAGE_ENGLISH);
            for (const QSize size : {QSize(16, 16), QSize(32, 32)})
            {
                // Only Normal/Off is left out, so an unchecked, unhovered language shows its
                // command image while the checked or hovered one shows the flag.
                icon.addFile(flag, size, QIcon::Normal, QIcon::On);
                icon.addFile(flag, size, QIcon::Active, QIcon::Off);
                icon.addFile(flag, size, QIcon::Active, QIcon::On);
            }
        }
        // Every id in g_CommandIcons must be a menu command, or this lookup has no action.
        m_commands.at(id)->setIcon(icon);
    }
    // Puts the bar above the window's layout; the window needs a layout before this call.
    layout()->setMenuBar(m_pMenuBar);
}
