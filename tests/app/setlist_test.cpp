/*
 * Tests the CSV splitter that turns list text into rows, the built-in set and symbol lists, and
 * how the main dialog parses those lists into its set combo box and its parallel string lists. The
 * edit tests drive the modal text edit dialog. OnTextEditDlg queues a callback before
 * OnEditSetList or OnEditSymbolList opens the dialog. The callback then runs inside the dialog's
 * own event loop and ends it by clicking OK or Cancel. Each test builds its own CMainDlg and sets
 * the list members directly before calling ParseSetList or ParseSymbolList.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "app/MainDlg.h"
#include "app/Settings.h"
#include "app/TextEditDlg.h"

using namespace Qt::Literals::StringLiterals;

namespace
{
using Rows = std::vector<QStringList>;

// Wraps SplitCsv with a comma delimiter and a fresh empty row vector, so each case can be compared
// as one value.
Rows Split(const QString& text)
{
    Rows rows;
    CMainDlg::SplitCsv(text, rows, u',');
    return rows;
}

// Runs fn on the text edit dialog once a command has opened it modally.
void OnTextEditDlg(std::function<void(CTextEditDlg&)> fn)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop the
    // tested command starts. Calling fn at once would run before the dialog exists. If no
    // CTextEditDlg is the active modal widget, the test records a failure instead of using a null
    // pointer.
    QTimer::singleShot(0,
                       [fn]
                       {
                           auto* pDlg = qobject_cast<CTextEditDlg*>(QApplication::activeModalWidget());
                           if (!pDlg)
                           {
                               ADD_FAILURE() << "no text edit dialog";
                               return;
                           }
                           fn(*pDlg);
                       });
}

// Collects item texts in index order, so a combo's whole contents compare against one QStringList.
QStringList ComboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items.append(combo.itemText(i));
    return items;
}
} // namespace

// The cases pin the splitter's rules. Empty input gives no rows. CR LF and bare LF end a row, but
// a bare CR stays inside a field ("a\rb"). A quote inside an unquoted field is literal. Text after
// a closing quote is appended, so "ab"cd gives abcd.
TEST(SplitCsv, Cases)
{
    const struct
    {
        QString text;
        Rows rows;
    } cases[] = {
        {u""_s, {}},
        {u"a,\"b,c\""_s, {{u"a"_s, u"b,c"_s}}},
        {u"\"\"\r\n"_s, {{u""_s}}},
        {u"\"x\"\"y\""_s, {{u"x\"y"_s}}},
        {u"\"ab\"cd,e"_s, {{u"abcd"_s, u"e"_s}}},
        {u"a\"b,c"_s, {{u"a\"b"_s, u"c"_s}}},
        {u"a\rb,c\r\n"_s, {{u"a\rb"_s, u"c"_s}}},
        {u"a\nb\r\nc"_s, {{u"a"_s}, {u"b"_s}, {u"c"_s}}},
        {u"a\r\n\r\nb\r\n"_s, {{u"a"_s}, {u""_s}, {u"b"_s}}},
        {u"a,b\nc\r\nd,e\nf,\"g\r\n\"\r\nh"_s,
         {{u"a"_s, u"b"_s}, {u"c"_s}, {u"d"_s, u"e"_s}, {u"f"_s, u"g\r\n"_s}, {u"h"_s}}},
        // A delimiter at the very end adds no field, one before a line break does.
        {u"a,"_s, {{u"a"_s}}},
        {u"a,\r\nb"_s, {{u"a"_s, u""_s}, {u"b"_s}}},
        // Delimiters and line breaks inside quotes belong to the field.
        {u"\"a\r\nb\",c\nd"_s, {{u"a\r\nb"_s, u"c"_s}, {u"d"_s}}},
        // Doubled quotes at either end of a quoted field, a field of quotes alone, and a quote after the
        // quoted stretch (kept as written).
        {u"\"\"\"a\"\"\",b"_s, {{u"\"a\""_s, u"b"_s}}},
        {u"\"\"\"\",\"\"\"\"\"\""_s, {{u"\""_s, u"\"\""_s}}},
        {u"\"a\"b\"c\r\n"_s, {{u"ab\"c"_s}}},
        // An unclosed quote, or a quote at the very end, loses its line and the rest.
        {u"a,b\r\nc,\"d\r\ne"_s, {{u"a"_s, u"b"_s}}},
        {u"a\r\nb,\""_s, {{u"a"_s}}},
        {u"\"a\"\""_s, {}},
    };
    // The input text is streamed on failure, so a failing case can be told apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.rows) << c.text.toStdString();

    Rows tabs;
    // The delimiter is a parameter. With a tab, commas are ordinary characters, so "a\tb,c" gives
    // the two fields a and "b,c".
    CMainDlg::SplitCsv(u"a\tb,c\r\n"_s, tabs, u'\t');
    EXPECT_EQ(tabs, (Rows{{u"a"_s, u"b,c"_s}}));
}

TEST(BuiltInLists, SetList)
{
    const QString& list = GetBuiltInSetList();
    // Both counts are 108, so every one of the 108 line breaks is a CR LF, and the last row also
    // ends with one.
    EXPECT_EQ(list.count(u"\r\n"_s), 108);
    EXPECT_EQ(list.count(u'\n'), 108);
    EXPECT_TRUE(list.endsWith(u"Special Sets,WA1,Warden's Arsenal\r\n"_s));

    const Rows rows = Split(list);
    ASSERT_EQ(rows.size(), 108u);
    // Counts rows by their first column. The expected 15 + 60 + 33 = 108 shows every row falls in
    // one of three categories.
    std::map<QString, int> categories;
    QStringList codes;
    for (const QStringList& row : rows)
    {
        ASSERT_GE(row.size(), 3);
        ++categories[row[0]];
        codes.append(row[1]);
    }
    EXPECT_EQ(categories,
              (std::map<QString, int>{{u"Core Sets"_s, 15}, {u"Expansions"_s, 60}, {u"Special Sets"_s, 33}}));
    // The code column is checked in list order, because the combo index of a set follows its row
    // position.
    EXPECT_EQ(
        codes.join(u','),
        u"1C,2C,UC,SP,RO,RC,MR,DH,AR,4C,FR,OT,HL,OB,GL,TV,5C,PF,WS,SW,BH,ER,P2T,JF,AM,AMH,6C,AMD,P3L,BM,TB,"
        "NR,SPT,OM,IC,DCP,EF,7C,AX,OY,SLM,LNF,HWD,MRW,SCF,8CR,CPV,GRH,CDF,PTC,JFE,MLC,SSC,9CR,DKM,QLM,RWT,"
        "HFR,HGL,HGR,BMS,STF,10C,MWD,KVW,DWH,GMR,NBL,VRD,SKS,GVA,DRS,OVS,SKR,C10,VRE,WW1,VWD,BVM,GDF,VWA,"
        "CVL,STW,TYT,C11,VRR,HVF,RSM,GDS,RSA,TVR,RSC,CWD,C12,VRL,SVB,GRM,GDG,GRN,MVE,GRD,WW2,VRS,C13,VRT,"
        "JVC,RDM,WA1"_s);
    // A full row has five columns: category, code, name, alternate code and alternate name.
    EXPECT_EQ(rows[0], (QStringList{u"Core Sets"_s, u"1C"_s, u"Crown Edition Prime"_s, u"P"_s,
                                    u"1st Crown Edition Prime"_s}));
    // Doubled quotes in the built-in text decode to literal quotes in the name.
    EXPECT_EQ(rows[codes.indexOf(u"HGR"_s)][2], u"Hollowglass \"Reflected\""_s);
}

TEST(BuiltInLists, SymbolList)
{
    const QString& list = GetBuiltInSymbolList();
    EXPECT_EQ(list.count(u"\r\n"_s), 47);
    const Rows rows = Split(list);
    ASSERT_EQ(rows.size(), 47u);
    QStringList names;
    for (const QStringList& row : rows)
        names.append(row.join(u':'));
    // Each row is joined with ':', which shows that only snow, tap and untap carry a second column
    // (S, T, Q). Every other row is a single field.
    EXPECT_EQ(names.join(u' '),
              u"W U B R G WU UB BR RG GW WB UR BG RW GU 2W 2U 2B 2R 2G WP UP BP RP GP P 0 1 2 3 "
              "4 5 6 7 8 9 10 11 12 13 14 15 16 X snow:S tap:T untap:Q"_s);
}

TEST(SetListParsing, ColumnsDefaultsAndSelection)
{
    CMainDlg dlg;
    // The rows cover the parsing rules. A row with fewer than three columns ("Too,Short") is
    // skipped. An empty or missing alternate code or name falls back to the code or name. A sixth
    // column is ignored. A bare LF also ends a row, and a last row with no line break still
    // counts.
    dlg.m_strSetList = u"Core Sets,1C,Crown Edition Prime,P,1st Crown Edition Prime\r\n"
                       "Expansions,MR,Marrow,MW\r\n"
                       "Too,Short\r\n"
                       "Core Sets,4C,Fourth Crown,,4th Crown\r\n"
                       "Special Sets,AB,Alpha Beta,,,ignored\n"
                       "Special Sets,WA1,Warden's Arsenal"_s;
    // ParseSetList selects the requested index when it is in range and the last set otherwise.
    // With five sets, -1, 5 and 1000 all select index 4.
    const struct
    {
        int nIndex;
        int nSelected;
    } selections[] = {{1, 1}, {0, 0}, {-1, 4}, {4, 4}, {5, 4}, {1000, 4}};
    for (const auto& s : selections)
    {
        dlg.ParseSetList(s.nIndex);
        EXPECT_EQ(dlg.m_comboSets.currentIndex(), s.nSelected) << s.nIndex;
    }

    EXPECT_EQ(ComboItems(dlg.m_comboSets),
              (QStringList{u"Crown Edition Prime"_s, u"Marrow"_s, u"Fourth Crown"_s, u"Alpha Beta"_s,
                           u"Warden's Arsenal"_s}));
    EXPECT_EQ(dlg.m_setCategories, (QStringList{u"Core Sets"_s, u"Expansions"_s, u"Core Sets"_s,
                                                u"Special Sets"_s, u"Special Sets"_s}));
    EXPECT_EQ(dlg.m_setCodes, (QStringList{u"1C"_s, u"MR"_s, u"4C"_s, u"AB"_s, u"WA1"_s}));
    EXPECT_EQ(dlg.m_setAltCodes, (QStringList{u"P"_s, u"MW"_s, u"4C"_s, u"AB"_s, u"WA1"_s}));
    EXPECT_EQ(dlg.m_setAltNames, (QStringList{u"1st Crown Edition Prime"_s, u"Marrow"_s, u"4th Crown"_s,
                                              u"Alpha Beta"_s, u"Warden's Arsenal"_s}));

    // Parsing again replaces everything.
    dlg.m_strSetList.clear();
    // With an empty list the combo ends up empty, and the selection is -1 even though index 0 was
    // asked for.
    dlg.ParseSetList(0);
    EXPECT_EQ(dlg.m_comboSets.count(), 0);
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), -1);
    EXPECT_TRUE(dlg.m_setCategories.isEmpty() && dlg.m_setCodes.isEmpty() && dlg.m_setAltCodes.isEmpty() &&
                dlg.m_setAltNames.isEmpty());
}

TEST(SymbolListParsing, EmptyLinesGiveEmptySymbols)
{
    CMainDlg dlg;
    // The symbol is the first field. The name is the second field, or the symbol when that field
    // is missing or empty ("tap,,x" gives tap). An empty line gives an empty entry rather than
    // being skipped. The trailing CR LF adds nothing, so there are four entries.
    dlg.m_strSymbolList = u"W\r\n\r\nsnow,S\r\ntap,,x\r\n"_s;
    dlg.ParseSymbolList();
    EXPECT_EQ(dlg.m_symbols, (QStringList{u"W"_s, u""_s, u"snow"_s, u"tap"_s}));
    EXPECT_EQ(dlg.m_symbolNames, (QStringList{u"W"_s, u""_s, u"S"_s, u"tap"_s}));

    dlg.m_strSymbolList = GetBuiltInSymbolList();
    dlg.ParseSymbolList();
    ASSERT_EQ(dlg.m_symbols.size(), 47);
    EXPECT_EQ(dlg.m_symbols.last(), u"untap"_s);
    EXPECT_EQ(dlg.m_symbolNames.last(), u"Q"_s);
    // 2W has no second column, so its name equals the symbol.
    EXPECT_EQ(dlg.m_symbolNames[dlg.m_symbols.indexOf(u"2W"_s)], u"2W"_s);
}

TEST(EditSetList, OkSelectsTheLastSetAndCancelChangesNothing)
{
    CMainDlg dlg;
    dlg.m_strSetList = u"C,A1,Alpha\r\nC,B2,Beta\r\nC,C3,Gamma\r\n"_s;
    dlg.ParseSetList(0);

    // Cancel after editing keeps list and selection.
    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            EXPECT_EQ(edit.windowTitle(), u"Edit Set List"_s);
            QTest::keyClicks(edit.m_edit, u"C,D4,Delta"_s);
            QTest::mouseClick(edit.m_btnCancel, Qt::LeftButton);
        });
    // Cancel keeps both the list text and the selection at index 0, even though text was typed.
    dlg.OnEditSetList();
    EXPECT_EQ(dlg.m_strSetList, u"C,A1,Alpha\r\nC,B2,Beta\r\nC,C3,Gamma\r\n"_s);
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), 0);

    // OK with the list untouched still selects the last set.
    OnTextEditDlg([](CTextEditDlg& edit) { QTest::mouseClick(edit.m_btnOK, Qt::LeftButton); });
    // OK reparses the list and selects the last set (index 2), even when the text is unchanged.
    dlg.OnEditSetList();
    EXPECT_EQ(dlg.m_strSetList, u"C,A1,Alpha\r\nC,B2,Beta\r\nC,C3,Gamma\r\n"_s);
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), 2);

    // The selection is reset to 0, so the next check shows it moving to the newly added last set.
    dlg.ParseSetList(0);
    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            QTest::keyClicks(edit.m_edit, u"C,D4,Delta"_s);
            QTest::mouseClick(edit.m_btnOK, Qt::LeftButton);
        });
    dlg.OnEditSetList();
    // Typing lands after the existing text, and the result is stored exactly as edited, with no CR
    // LF added after Delta.
    EXPECT_EQ(dlg.m_strSetList, u"C,A1,Alpha\r\nC,B2,Beta\r\nC,C3,Gamma\r\nC,D4,Delta"_s);
    EXPECT_EQ(dlg.m_comboSets.count(), 4);
    EXPECT_EQ(dlg.m_comboSets.currentText(), u"Delta"_s);
}

TEST(EditSetList, PresetsAreTheBuiltInListWithAndWithoutSpecialSets)
{
    CMainDlg dlg;
    dlg.m_strSetList = u"C,A1,Alpha\r\n"_s;
    dlg.ParseSetList(0);
    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            // The set editor offers two presets. Index 1 is the built-in list without its Special
            // Sets rows.
            ASSERT_EQ(edit.m_comboPresets->count(), 2);
            EXPECT_EQ(edit.m_comboPresets->itemText(0), u"All sets, including special sets"_s);
            EXPECT_EQ(edit.m_comboPresets->itemText(1), u"All regular sets (Core + expansion sets)"_s);
            EXPECT_FALSE(edit.m_bReadOnly);
            edit.m_comboPresets->setCurrentIndex(1);
            QTest::mouseClick(edit.m_btnLoadDefaults, Qt::LeftButton);
            QTest::mouseClick(edit.m_btnOK, Qt::LeftButton);
        });
    dlg.OnEditSetList();

    // 108 rows minus 33 special sets leaves 75 (15 core plus 60 expansions), and the last of them,
    // index 74, is selected.
    EXPECT_EQ(dlg.m_strSetList.count(u"\r\n"_s), 75);
    EXPECT_FALSE(dlg.m_strSetList.contains(u"Special Sets"_s));
    EXPECT_TRUE(
        dlg.m_strSetList.startsWith(u"Core Sets,1C,Crown Edition Prime,P,1st Crown Edition Prime\r\n"_s));
    EXPECT_EQ(dlg.m_comboSets.count(), 75);
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), 74);
    EXPECT_FALSE(dlg.m_setCategories.contains(u"Special Sets"_s));

    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            QTest::mouseClick(edit.m_btnLoadDefaults, Qt::LeftButton); // the first preset is selected
            QTest::mouseClick(edit.m_btnOK, Qt::LeftButton);
        });
    // Preset 0 is the full built-in list, stored verbatim: 108 sets, with Warden's Arsenal last
    // and selected.
    dlg.OnEditSetList();
    EXPECT_EQ(dlg.m_strSetList, GetBuiltInSetList());
    EXPECT_EQ(dlg.m_comboSets.count(), 108);
    EXPECT_EQ(dlg.m_comboSets.currentText(), u"Warden's Arsenal"_s);
}

TEST(EditSymbolList, OnePresetWithoutASelector)
{
    CMainDlg dlg;
    dlg.m_strSymbolList = u"W\r\n"_s;
    dlg.ParseSymbolList();
    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            EXPECT_EQ(edit.windowTitle(), u"Edit Symbol List"_s);
            // The symbol editor has a single preset and hides the preset selector, yet Load
            // Defaults still loads that preset.
            EXPECT_TRUE(edit.m_comboPresets->isHidden());
            QTest::mouseClick(edit.m_btnLoadDefaults, Qt::LeftButton);
            QTest::mouseClick(edit.m_btnOK, Qt::LeftButton);
        });
    dlg.OnEditSymbolList();
    EXPECT_EQ(dlg.m_strSymbolList, GetBuiltInSymbolList());
    EXPECT_EQ(dlg.m_symbols.size(), 47);

    OnTextEditDlg(
        [](CTextEditDlg& edit)
        {
            QTest::keyClicks(edit.m_edit, u"extra"_s);
            QTest::mouseClick(edit.m_btnCancel, Qt::LeftButton);
        });
    // Cancel after typing leaves the built-in symbol list just loaded unchanged.
    dlg.OnEditSymbolList();
    EXPECT_EQ(dlg.m_strSymbolList, GetBuiltInSymbolList());
}
