/*
 * Builds the Image Formats dialog by hand, loads the main window's four image settings into it,
 * and writes them back only on OK. SetControls turns the four values into check marks and radio
 * marks, then runs OnImageSource, OnFullsChanged and OnNamingChanged so that the enable rules
 * match the new marks; the same handlers run on user clicks. Presets go through SetControls too,
 * so loading one changes only the controls. OnBnClickedOk rebuilds each value from the marks
 * alone, one bit per checked control, and assigns it straight to the CMainDlg fields.
 */
#include "app/ImageFormatsDlg.h"

#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "app/Settings.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// One row of the preset list: the label shown in the combo and the four values that SetControls
// takes, in its parameter order.
struct Preset
{
    const char* name;
    unsigned source, format, subfolder, filename;
};

// Kept in combo order; OnLoadDefaults indexes this array by the combo's current index, so both
// must list the same entries in the same order.
constexpr Preset s_presets[] = {
    {"Program Defaults", 1, 1, 0x200, 0x52},
    {"Deck Workstation", 1, 2, 0x1, 0x51},
    {"Collector Album", 1, 2, 0x133, 0x16A},
    {"Wyvern Engine", 1, 2, 0x1, 0x40},
};

// Creates any control type that has a (text, parent) constructor and names it with
// ControlName(id), the same naming the main window gives its template controls.
template <class T> T* Make(QWidget* parent, int id, const QString& text)
{
    auto* control = new T(text, parent);
    control->setObjectName(ControlName(id));
    return control;
}

// Sets a group's marks with exclusivity lifted, so that a value no button stands for can leave all clear.
void SetGroup(QButtonGroup* group, const std::initializer_list<std::pair<QAbstractButton*, bool>>& marks)
{
    // Exclusivity is dropped first because an exclusive group ignores unchecking its checked
    // button; restoring it afterwards keeps user clicks to one mark.
    group->setExclusive(false);
    for (const auto& [button, checked] : marks)
        button->setChecked(checked);
    group->setExclusive(true);
}
} // namespace

CImageFormatsDlg::CImageFormatsDlg(CMainDlg* pMainDlg, QWidget* pParent)
    : QDialog(pParent), m_pMainDlg(pMainDlg)
{
    setWindowTitle(QStringLiteral("Image Formats"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Same family and size as GetDialogFont; once that function has installed its substitution, a
    // missing Tahoma resolves the same way here, since substitutions are process-wide.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setObjectName(ControlName(IDD_IMAGEFORMATS_DIALOG));

    // Image Source
    auto* groupSource = new QGroupBox(QStringLiteral("Image &Source"), this);
    m_radioSourceTessaril = Make<QRadioButton>(
        groupSource, IDC_RADIO_SOURCE_TESSARIL,
        QStringLiteral("Official Tessaril site (Typically 223x310 pixels with entire rounded border)"));
    m_radioSourceAlternate = Make<QRadioButton>(
        groupSource, IDC_RADIO_SOURCE_ALTERNATE,
        QStringLiteral("Alternate image server (English only, 480x680 pixels with partial border)"));
    auto* layoutSource = new QVBoxLayout(groupSource);
    layoutSource->addWidget(m_radioSourceTessaril);
    layoutSource->addWidget(m_radioSourceAlternate);

    // Image Formats to Create
    auto* groupFormats = new QGroupBox(QStringLiteral("&Image Formats to Create"), this);
    m_checkOriginals = Make<QCheckBox>(groupFormats, IDC_CHECK_ORIGINALS, QStringLiteral("Originals"));
    m_checkFulls = Make<QCheckBox>(groupFormats, IDC_CHECK_FULLS,
                                   QStringLiteral("Fulls (Partial border, no rounded corners)"));
    m_checkFullSuffix = Make<QCheckBox>(groupFormats, IDC_CHECK_FULL_SUFFIX,
                                        QStringLiteral("Use .full.jpg instead of just .jpg"));
    m_checkKeepOriginals = Make<QCheckBox>(groupFormats, IDC_CHECK_KEEP_ORIGINALS,
                                           QStringLiteral("Keep Originals for Planes/Schemes"));
    m_checkCrops = Make<QCheckBox>(groupFormats, IDC_CHECK_CROPS, QStringLiteral("Crops (Just the artwork)"));
    auto* layoutFormats = new QGridLayout(groupFormats);
    // Column 0 is only an indent: widgets spanning both columns sit flush left, while Suffix and
    // Keep Originals, placed in column 1 alone, appear 16 pixels in under Fulls.
    layoutFormats->setColumnMinimumWidth(0, 16);
    layoutFormats->addWidget(m_checkOriginals, 0, 0, 1, 2);
    layoutFormats->addWidget(m_checkFulls, 1, 0, 1, 2);
    layoutFormats->addWidget(m_checkFullSuffix, 2, 1);
    layoutFormats->addWidget(m_checkKeepOriginals, 3, 1);
    layoutFormats->addWidget(m_checkCrops, 4, 0, 1, 2);

    // File Naming
    auto* groupNaming = new QGroupBox(QStringLiteral("File &Naming"), this);
    m_radioNameId = Make<QRadioButton>(groupNaming, IDC_RADIO_NAME_ID, QStringLiteral("Use card ID column"));
    m_radioNameName = Make<QRadioButton>(groupNaming, IDC_RADIO_NAME_NAME,
                                         QStringLiteral("Use card Name column (Oracle English name)"));
    m_radioNamePrinted = Make<QRadioButton>(groupNaming, IDC_RADIO_NAME_PRINTED,
                                            QStringLiteral("Use card Printed Name column"));
    m_staticAltSuffix =
        Make<QLabel>(groupNaming, IDC_STATIC_ALT_SUFFIX, QStringLiteral("&Alternate art suffixes:"));
    m_radioAltNumber =
        Make<QRadioButton>(groupNaming, IDC_RADIO_ALT_NUMBER, QStringLiteral("Just the number"));
    m_radioAltParens = Make<QRadioButton>(groupNaming, IDC_RADIO_ALT_PARENS,
                                          QStringLiteral("Put the number in parentheses"));
    m_radioAltBrackets = Make<QRadioButton>(groupNaming, IDC_RADIO_ALT_BRACKETS,
                                            QStringLiteral("Put the number in square brackets"));
    m_checkAltSpace =
        Make<QCheckBox>(groupNaming, IDC_CHECK_ALT_SPACE, QStringLiteral("Add a space before the suffix"));
    m_staticSplitSeparator =
        Make<QLabel>(groupNaming, IDC_STATIC_SPLIT_SEPARATOR, QStringLiteral("S&plit card separator:"));
    m_radioSplitNone = Make<QRadioButton>(groupNaming, IDC_RADIO_SPLIT_NONE,
                                          QStringLiteral("Nothing (Squish names together)"));
    m_radioSplitUnderscore =
        Make<QRadioButton>(groupNaming, IDC_RADIO_SPLIT_UNDERSCORE, QStringLiteral("Underscore"));
    // The buddies let each label's & mnemonic move focus to the first radio button of its choice.
    m_staticAltSuffix->setBuddy(m_radioAltNumber);
    m_staticSplitSeparator->setBuddy(m_radioSplitNone);
    auto* layoutNaming = new QGridLayout(groupNaming);
    layoutNaming->setColumnMinimumWidth(0, 16);
    int row = 0;
    // row runs on across the loops, so each widget gets its own grid row in the listed order; the
    // first four span both columns and the next four are indented.
    for (QWidget* w : {static_cast<QWidget*>(m_radioNameId), static_cast<QWidget*>(m_radioNameName),
                       static_cast<QWidget*>(m_radioNamePrinted), static_cast<QWidget*>(m_staticAltSuffix)})
        layoutNaming->addWidget(w, row++, 0, 1, 2);
    for (QWidget* w : {static_cast<QWidget*>(m_radioAltNumber), static_cast<QWidget*>(m_radioAltParens),
                       static_cast<QWidget*>(m_radioAltBrackets), static_cast<QWidget*>(m_checkAltSpace)})
        layoutNaming->addWidget(w, row++, 1);
    layoutNaming->addWidget(m_staticSplitSeparator, row++, 0, 1, 2);
    layoutNaming->addWidget(m_radioSplitNone, row++, 1);
    layoutNaming->addWidget(m_radioSplitUnderscore, row++, 1);

    // Folder Naming
    auto* groupFolders = new QGroupBox(QStringLiteral("&Folder Naming"), this);
    m_checkFormatFolder =
        Make<QCheckBox>(groupFolders, IDC_CHECK_FORMAT_FOLDER, QStringLiteral("Per-format subfolder"));
    m_checkCategoryFolder =
        Make<QCheckBox>(groupFolders, IDC_CHECK_CATEGORY_FOLDER, QStringLiteral("Per-category subfolder"));
    auto* labelSet = new QLabel(QStringLiteral("Per-set s&ubfolder:"), groupFolders);
    m_radioSetName =
        Make<QRadioButton>(groupFolders, IDC_RADIO_SET_NAME, QStringLiteral("Full set name (Oracle name)"));
    m_radioSetAltName =
        Make<QRadioButton>(groupFolders, IDC_RADIO_SET_ALTNAME, QStringLiteral("Alternate set name"));
    m_radioSetCode = Make<QRadioButton>(groupFolders, IDC_RADIO_SET_CODE, QStringLiteral("Set code"));
    m_radioSetNone = Make<QRadioButton>(groupFolders, IDC_RADIO_SET_NONE, QStringLiteral("None"));
    auto* labelLang = new QLabel(QStringLiteral("P&er-language subfolder:"), groupFolders);
    m_radioLangName =
        Make<QRadioButton>(groupFolders, IDC_RADIO_LANG_NAME, QStringLiteral("Full language name"));
    m_radioLangCode3 =
        Make<QRadioButton>(groupFolders, IDC_RADIO_LANG_CODE3, QStringLiteral("3-letter language code"));
    m_radioLangCode2 =
        Make<QRadioButton>(groupFolders, IDC_RADIO_LANG_CODE2, QStringLiteral("2-letter language code"));
    m_radioLangNone = Make<QRadioButton>(groupFolders, IDC_RADIO_LANG_NONE, QStringLiteral("None"));
    labelSet->setBuddy(m_radioSetName);
    labelLang->setBuddy(m_radioLangName);
    auto* layoutFolders = new QGridLayout(groupFolders);
    layoutFolders->setColumnMinimumWidth(0, 16);
    row = 0;
    layoutFolders->addWidget(m_checkFormatFolder, row++, 0, 1, 2);
    layoutFolders->addWidget(m_checkCategoryFolder, row++, 0, 1, 2);
    layoutFolders->addWidget(labelSet, row++, 0, 1, 2);
    for (QWidget* w : {m_radioSetName, m_radioSetAltName, m_radioSetCode, m_radioSetNone})
        layoutFolders->addWidget(w, row++, 1);
    layoutFolders->addWidget(labelLang, row++, 0, 1, 2);
    for (QWidget* w : {m_radioLangName, m_radioLangCode3, m_radioLangCode2, m_radioLangNone})
        layoutFolders->addWidget(w, row++, 1);

    // Presets and buttons
    m_comboPresets = new QComboBox(this);
    m_comboPresets->setObjectName(ControlName(IDC_COMBO_PRESETS));
    m_btnLoadDefaults = Make<QPushButton>(this, IDC_BUTTON_DEFAULTS, QStringLiteral("Load &Defaults"));
    m_btnOK = Make<QPushButton>(this, IDOK, QStringLiteral("&OK"));
    m_btnCancel = Make<QPushButton>(this, IDCANCEL, QStringLiteral("&Cancel"));
    // OK is the default button, so Enter accepts; autoDefault is cleared on the others so that
    // focusing them does not take Enter away from OK.
    m_btnOK->setDefault(true);
    m_btnLoadDefaults->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);

    // The source group spans the top; below it, formats and naming form the left column, and
    // folders, presets and buttons form the right, where the stretch pushes presets and buttons to
    // the bottom.
    auto* right = new QVBoxLayout;
    right->addWidget(groupFolders);
    right->addStretch(1);
    right->addWidget(m_comboPresets);
    right->addWidget(m_btnLoadDefaults);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    right->addLayout(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(groupFormats);
    left->addWidget(groupNaming);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupSource);
    layout->addLayout(columns);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Radio groups: one mark at most, none where the setting matches no button.
    const std::vector<std::vector<QAbstractButton*>> groups = {
        {m_radioSourceTessaril, m_radioSourceAlternate},
        {m_radioNameId, m_radioNameName, m_radioNamePrinted},
        {m_radioAltNumber, m_radioAltParens, m_radioAltBrackets},
        {m_radioSplitNone, m_radioSplitUnderscore},
        {m_radioSetName, m_radioSetAltName, m_radioSetCode, m_radioSetNone},
        {m_radioLangName, m_radioLangCode3, m_radioLangCode2, m_radioLangNone},
    };
    // Group indices follow this list's order; SetControls addresses m_groups[0] to m_groups[5] by
    // them, so reordering the list means reordering those calls.
    for (size_t g = 0; g < groups.size(); ++g)
    {
        m_groups[g] = new QButtonGroup(this);
        for (QAbstractButton* button : groups[g])
            m_groups[g]->addButton(button);
    }

    // Handlers are bound to clicked, which Qt emits for user action but not for setChecked, so
    // SetControls calls them itself after changing marks. Controls with no connection here change
    // no other control.
    connect(m_radioSourceTessaril, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnImageSource);
    connect(m_radioSourceAlternate, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnImageSource);
    connect(m_checkOriginals, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnFormatChanged);
    connect(m_checkFulls, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnFullsChanged);
    connect(m_checkCrops, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnFormatChanged);
    for (QRadioButton* naming : {m_radioNameId, m_radioNameName, m_radioNamePrinted})
        connect(naming, &QAbstractButton::clicked, this, &CImageFormatsDlg::OnNamingChanged);
    connect(m_btnLoadDefaults, &QPushButton::clicked, this, &CImageFormatsDlg::OnLoadDefaults);
    connect(m_btnOK, &QPushButton::clicked, this, &CImageFormatsDlg::OnBnClickedOk);
    // Cancel only rejects, so the main window's settings are not touched and DoModal returns
    // IDCANCEL.
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before OnInitDialog, whose setCurrentIndex(0) needs the items to exist.
    for (const Preset& preset : s_presets)
        m_comboPresets->addItem(QString::fromLatin1(preset.name));

    OnInitDialog();
}

CImageFormatsDlg::~CImageFormatsDlg() = default;

// Closing the window or pressing Cancel rejects the dialog, so anything but the accept() in
// OnBnClickedOk gives IDCANCEL.
int CImageFormatsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CImageFormatsDlg::OnInitDialog()
{
    // Without a main window the controls stay as built, all unmarked and all enabled, and no
    // enable rule runs until a click or Load Defaults.
    if (m_pMainDlg)
    {
        setWindowIcon(m_pMainDlg->windowIcon());
        SetControls(unsigned(m_pMainDlg->m_nImageSource), unsigned(m_pMainDlg->m_nImageFormat),
                    unsigned(m_pMainDlg->m_nSubfolder), unsigned(m_pMainDlg->m_nFilename));
    }
    // Selects the first preset, Program Defaults, so Load Defaults with no other choice loads it.
    m_comboPresets->setCurrentIndex(0);
}

void CImageFormatsDlg::SetControls(unsigned source, unsigned format, unsigned subfolder, unsigned filename)
{
    // A source other than 1 or 2 leaves both source buttons clear.
    SetGroup(m_groups[0], {{m_radioSourceTessaril, source == 1}, {m_radioSourceAlternate, source == 2}});
    m_checkOriginals->setChecked(format & IMAGEFORMAT_ORIGINALS);
    m_checkFulls->setChecked(format & IMAGEFORMAT_FULLS);
    m_checkCrops->setChecked(format & IMAGEFORMAT_CROPS);
    m_checkFullSuffix->setChecked(filename & FILENAME_FULL_SUFFIX);
    m_checkKeepOriginals->setChecked(filename & FILENAME_KEEP_ORIGINALS);
    m_checkAltSpace->setChecked(filename & FILENAME_ALTSUFFIX_SPACE);
    // Each multi-choice setting is cut out of filename or subfolder by its mask and compared with
    // the values written here; for example, a masked suffix of 0, 4 or 8 marks Number, Parens or
    // Brackets, and any other value marks none.
    const unsigned name = filename & FILENAME_NAME_MASK;
    SetGroup(m_groups[1],
             {{m_radioNameId, name == 0}, {m_radioNameName, name == 1}, {m_radioNamePrinted, name == 2}});
    const unsigned suffix = filename & FILENAME_ALTSUFFIX_MASK;
    SetGroup(m_groups[2], {{m_radioAltNumber, suffix == 0},
                           {m_radioAltParens, suffix == 4},
                           {m_radioAltBrackets, suffix == 8}});
    // Split has no mask: any underscore bit marks Underscore and its absence marks Nothing, so
    // this group is never left empty.
    const bool underscore = filename & FILENAME_SPLIT_UNDERSCORE;
    SetGroup(m_groups[3], {{m_radioSplitNone, !underscore}, {m_radioSplitUnderscore, underscore}});
    m_checkFormatFolder->setChecked(subfolder & SUBFOLDER_FORMAT);
    m_checkCategoryFolder->setChecked(subfolder & SUBFOLDER_CATEGORY);
    const unsigned set = subfolder & SUBFOLDER_SET_MASK;
    // The set buttons take 0, 3, 1, 2 in button order, not in value order; for languages, 0 is
    // None, and 0x10, 0x30, 0x20 are name, 3-letter and 2-letter code.
    SetGroup(m_groups[4], {{m_radioSetName, set == 0},
                           {m_radioSetAltName, set == 3},
                           {m_radioSetCode, set == 1},
                           {m_radioSetNone, set == 2}});
    const unsigned lang = subfolder & SUBFOLDER_LANGUAGE_MASK;
    SetGroup(m_groups[5], {{m_radioLangName, lang == 0x10},
                           {m_radioLangCode3, lang == 0x30},
                           {m_radioLangCode2, lang == 0x20},
                           {m_radioLangNone, lang == 0}});

    // Order matters: OnImageSource may clear Originals, and OnFullsChanged then calls
    // OnFormatChanged, which counts the formats; run the other way round, the format folder could
    // stay forced by an Originals mark that has just been removed.
    OnImageSource();
    OnFullsChanged();
    OnNamingChanged();
}

void CImageFormatsDlg::OnImageSource()
{
    // The alternate server has no rounded originals.
    const bool alternate = m_radioSourceAlternate->isChecked();
    // Only the alternate source clears Originals; switching back to the official site re-enables
    // the box but does not re-check it.
    if (alternate)
        m_checkOriginals->setChecked(false);
    m_checkOriginals->setEnabled(!alternate);
}

void CImageFormatsDlg::OnFormatChanged()
{
    // Two or more renditions cannot share one folder.
    const int count =
        int(m_checkOriginals->isChecked()) + int(m_checkFulls->isChecked()) + int(m_checkCrops->isChecked());
    // Example: Originals and Crops checked gives a count of 2, so the format folder is checked and
    // locked. Dropping back to one format only unlocks it and leaves its check as it was.
    if (count >= 2)
    {
        m_checkFormatFolder->setEnabled(false);
        m_checkFormatFolder->setChecked(true);
    }
    else
    {
        m_checkFormatFolder->setEnabled(true);
    }
}

void CImageFormatsDlg::OnFullsChanged()
{
    const bool fulls = m_checkFulls->isChecked();
    // Suffix and Keep Originals follow the Fulls mark; while disabled they keep their own marks,
    // which OK still saves.
    m_checkFullSuffix->setEnabled(fulls);
    m_checkKeepOriginals->setEnabled(fulls);
    // Fulls also changes the format count, so the folder rule runs as well.
    OnFormatChanged();
}

void CImageFormatsDlg::OnNamingChanged()
{
    // Files named by id carry no alternate-art suffix and no split-card names.
    const bool byName = !m_radioNameId->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(m_staticAltSuffix), static_cast<QWidget*>(m_radioAltNumber),
          static_cast<QWidget*>(m_radioAltParens), static_cast<QWidget*>(m_radioAltBrackets),
          static_cast<QWidget*>(m_checkAltSpace), static_cast<QWidget*>(m_staticSplitSeparator),
          static_cast<QWidget*>(m_radioSplitNone), static_cast<QWidget*>(m_radioSplitUnderscore)})
        w->setEnabled(byName);
}

void CImageFormatsDlg::OnLoadDefaults()
{
    // currentIndex is -1 when the combo has no current item; that or any index outside s_presets
    // falls back to the first preset.
    const int index = m_comboPresets->currentIndex();
    const Preset& preset = s_presets[index >= 0 && index < int(std::size(s_presets)) ? index : 0];
    // Only the controls change; the main window's settings stay as they were until OK.
    SetControls(preset.source, preset.format, preset.subfolder, preset.filename);
}

void CImageFormatsDlg::OnBnClickedOk()
{
    if (m_pMainDlg)
    {
        // The marks alone count, enabled or not; bits no control shows are cleared.
        if (m_radioSourceTessaril->isChecked())
            m_pMainDlg->m_nImageSource = IMAGESOURCE_TESSARIL;
        else if (m_radioSourceAlternate->isChecked())
            m_pMainDlg->m_nImageSource = IMAGESOURCE_ALTERNATE;

        // Built from the three boxes alone; Originals, unchecked whenever the alternate source is
        // chosen, then adds nothing.
        int format = 0;
        if (m_checkOriginals->isChecked())
            format |= IMAGEFORMAT_ORIGINALS;
        if (m_checkFulls->isChecked())
            format |= IMAGEFORMAT_FULLS;
        if (m_checkCrops->isChecked())
            format |= IMAGEFORMAT_CROPS;
        m_pMainDlg->m_nImageFormat = format;

        int subfolder = 0;
        // Full set name and language None have no entry: the clear bits already give the value
        // SetControls reads as them.
        const std::pair<QAbstractButton*, int> folderBits[] = {
            {m_checkFormatFolder, SUBFOLDER_FORMAT},      {m_checkCategoryFolder, SUBFOLDER_CATEGORY},
            {m_radioSetAltName, SUBFOLDER_SET_ALTNAME},   {m_radioSetCode, SUBFOLDER_SET_CODE},
            {m_radioSetNone, SUBFOLDER_SET_NONE},         {m_radioLangName, SUBFOLDER_LANGUAGE_NAME},
            {m_radioLangCode3, SUBFOLDER_LANGUAGE_CODE3}, {m_radioLangCode2, SUBFOLDER_LANGUAGE_CODE2},
        };
        for (const auto& [button, bit] : folderBits)
            if (button->isChecked())
                subfolder |= bit;
        m_pMainDlg->m_nSubfolder = subfolder;

        int filename = 0;
        // Likewise, Use card ID and Just the number add no bit, since SetControls reads 0 as them,
        // and Nothing as split separator is simply the absence of the underscore bit.
        const std::pair<QAbstractButton*, int> nameBits[] = {
            {m_radioNameName, FILENAME_NAME_NAME},
            {m_radioNamePrinted, FILENAME_NAME_PRINTED},
            {m_radioAltParens, FILENAME_ALTSUFFIX_PARENS},
            {m_radioAltBrackets, FILENAME_ALTSUFFIX_BRACKETS},
            {m_checkFullSuffix, FILENAME_FULL_SUFFIX},
            {m_checkAltSpace, FILENAME_ALTSUFFIX_SPACE},
            {m_checkKeepOriginals, FILENAME_KEEP_ORIGINALS},
            {m_radioSplitUnderscore, FILENAME_SPLIT_UNDERSCORE},
        };
        for (const auto& [button, bit] : nameBits)
            if (button->isChecked())
                filename |= bit;
        m_pMainDlg->m_nFilename = filename;
    }
    // accept() closes with Accepted, which DoModal returns as IDOK; it runs even without a main
    // window, when nothing is written.
    accept();
}
