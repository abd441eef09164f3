/*
 * Turns a skin's INI colours into one application-wide Qt style sheet. LoadSkin opens the INI
 * through the resource-file object handed over by SetResourceFile, and ReadColors collects the
 * #RRGGBB entries of its [Colors] section. BuildStyleSheet substitutes those colours into the rule
 * templates and drops any rule that names a colour it lacks. Apply installs the result and gives
 * unstyled widgets their parent's font back. The single instance from Instance holds the file and
 * the sheet last applied, so SetResourceFile must come before LoadSkin can load anything.
 */
#include "app/SkinManager.h"

#include <QApplication>
#include <QColor>
#include <QRegularExpression>
#include <QWidget>

namespace
{
// The style sheet, one rule per entry; $Name stands for the colour Name of the INI's [Colors].
const char* const s_rules[] = {
    "QDialog, QMessageBox, CBufferedStatic { background: $Face; }",
    "QLabel, QCheckBox, QRadioButton, QGroupBox { color: $Text; }",
    "QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: $DisabledText; }",
    "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $MenuBarTop, stop:1 "
    "$MenuBarBottom);"
    " border-bottom: 1px solid $Border; color: $MenuText; }",
    "QMenuBar::item { background: transparent; padding: 3px 8px; border: 1px solid transparent; }",
    "QMenuBar::item:selected, QMenuBar::item:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 $HotTop, stop:1 $HotBottom); border: 1px solid $HotBorder; border-radius: 2px; }",
    "QMenu { background: $MenuBackground; border: 1px solid $Border; color: $MenuText; }",
    "QMenu::item:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $HotTop,"
    " stop:1 $HotBottom); color: $MenuText; }",
    "QMenu::item:disabled { color: $DisabledText; }",
    "QMenu::separator { height: 1px; background: $MenuSeparator; margin: 3px 4px; }",
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $ButtonTop, stop:1 "
    "$ButtonBottom);"
    " border: 1px solid $ButtonBorder; border-radius: 3px; padding: 3px 10px; color: $Text; }",
    "QPushButton:focus { border: 1px solid $FocusBorder; }",
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $HotTop, stop:1 "
    "$HotBottom);"
    " border: 1px solid $HotBorder; }",
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $PressedBottom,"
    " stop:1 $PressedTop); border: 1px solid $HotBorder; }",
    "QPushButton:disabled { background: $Face; border: 1px solid $DisabledBorder; color: $DisabledText; }",
    "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $HeaderTop,"
    " stop:1 $HeaderBottom); color: $Text; border: none; border-right: 1px solid $GridLines;"
    " border-bottom: 1px solid $Border; padding: 2px 4px; }",
    "QTableView { gridline-color: $GridLines; selection-background-color: $Selection;"
    " selection-color: $SelectionText; border: 1px solid $Border; background: $Light; }",
    "QProgressBar { background: $Light; border: 1px solid $Border; border-radius: 2px; }",
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $ChunkTop,"
    " stop:1 $ChunkBottom); }",
};

// Gives every part of a window that has no font of its own its parent's font.
void KeepInheritedFonts(QWidget* parent)
{
    // children() lists only direct children; the recursion below reaches deeper levels.
    for (QObject* child : parent->children())
    {
        auto* widget = qobject_cast<QWidget*>(child);
        // Windows such as dialogs are top-level widgets and are visited on their own by the loop
        // in Apply.
        if (!widget || widget->isWindow())
            continue;
        // WA_SetFont marks a font set explicitly; such widgets keep it.
        if (!widget->testAttribute(Qt::WA_SetFont))
            widget->setFont(parent->font());
        // Recursing after the set lets grandchildren take the font their parent has just received.
        KeepInheritedFonts(widget);
    }
}
} // namespace

CSkinManager& CSkinManager::Instance()
{
    // Created on the first call and kept until exit, so m_file and m_styleSheet persist between
    // loads.
    static CSkinManager s_manager;
    return s_manager;
}

void CSkinManager::SetResourceFile(CSkinResourceFile* file)
{
    // reset deletes any earlier file; a null pointer makes LoadSkin fail until another file is
    // set.
    m_file.reset(file);
}

QMap<QString, QString> CSkinManager::ReadColors(CSkinResourceFile& file)
{
    QMap<QString, QString> colors;
    QString line;
    // Any section header other than [Colors] turns collection off again.
    bool inColors = false;
    while (file.ReadString(line))
    {
        const QString text = line.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
            continue;
        if (text.startsWith(QLatin1Char('[')))
        {
            // A case-insensitive compare, so "[colors]" also counts.
            inColors = text.compare(QStringLiteral("[Colors]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Skips lines with no '=' or with an empty name.
        if (!inColors || eq <= 0)
            continue;
        const QString value = text.mid(eq + 1).trimmed();
        // Only plain colours reach the style sheet, so the INI cannot inject rules of its own.
        static const QRegularExpression s_colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        // "Face = #D4D0C8" stores Face → "#D4D0C8"; "red" or "#FFF" is dropped, and a repeated
        // name keeps its last value.
        if (s_colour.match(value).hasMatch())
            colors.insert(text.left(eq).trimmed(), value);
    }
    return colors;
}

QString CSkinManager::BuildStyleSheet(const QMap<QString, QString>& colors)
{
    // No colours, no skin.
    if (colors.isEmpty())
        return {};
    // Names are letters only, so in "$MenuBarTop;" the capture stops before the ';'.
    static const QRegularExpression s_name(QStringLiteral("\\$([A-Za-z]+)"));
    QStringList rules;
    for (const char* rule : s_rules)
    {
        QString text = QString::fromLatin1(rule);
        // A rule with any unknown name is dropped whole instead of reaching Qt with "$Name" still
        // in it.
        bool complete = true;
        QString out;
        qsizetype last = 0;
        for (auto it = s_name.globalMatch(text); it.hasNext();)
        {
            const QRegularExpressionMatch m = it.next();
            const auto colour = colors.find(m.captured(1));
            if (colour == colors.end())
            {
                complete = false;
                break;
            }
            // Copies the text between matches and then the colour: "color: $DisabledText;" with
            // DisabledText=#808080 gives "color: #808080;".
            out += text.mid(last, m.capturedStart() - last) + *colour;
            last = m.capturedEnd();
        }
        if (complete)
            rules.append(out + text.mid(last));
    }
    // If every rule was dropped the join is empty, and Apply then clears the skin.
    return rules.join(QLatin1Char('\n'));
}

bool CSkinManager::LoadSkin(const QString& path, const QString& iniName)
{
    // An empty INI name means no skin; it is cleared and counts as success.
    if (iniName.isEmpty())
    {
        Apply(QString());
        return true;
    }
    if (!m_file || !m_file->Open(path, iniName))
    {
        Apply(QString());
        return false;
    }
    const QString sheet = BuildStyleSheet(ReadColors(*m_file));
    // The file is closed before the sheet is applied.
    m_file->Close();
    Apply(sheet);
    return true;
}

void CSkinManager::Apply(const QString& styleSheet)
{
    // An unchanged sheet means no restyle and no font pass, so clearing when no skin is set does
    // nothing.
    if (styleSheet == m_styleSheet)
        return;
    m_styleSheet = styleSheet;
    // Without a QApplication the sheet is still recorded in m_styleSheet, so a later call with the
    // same sheet returns early too.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    app->setStyleSheet(styleSheet);
    // Changing the sheet leaves widgets that inherited their font (the menu bar, the grid's header, scroll
    // bars) with the font Qt keeps for their class, so switching the skin twice would not give the window
    // back as it was: they take their parent's font again.
    for (QWidget* window : QApplication::topLevelWidgets())
        KeepInheritedFonts(window);
}
