#pragma once

// Every text the main window shows, as UTF-8, so that captions, menus and hints can be
// compared with the design in one place. The half-width katakana (ﾌｧｲﾙ, ﾍﾙﾌﾟ, ﾊﾞｰｼﾞｮﾝ,
// ｱﾌﾟﾘｹｰｼｮﾝ) are distinct characters from their full-width forms: keep them half-width.

#include <array>

#include "convert/formats.h"

namespace rr::ui::text {

/// The application title, also the main window's caption and the caption of error boxes.
inline constexpr char kAppTitle[] = "Velmo君のBrindorコンバーター";

// Menus. "&" marks the access key. The commands' captions and hints are their rows in
// TSDIAppForm::commands().
inline constexpr char kFileMenu[] = "ﾌｧｲﾙ(&F)";
inline constexpr char kViewMenu[] = "表示(&V)";
inline constexpr char kHelpMenu[] = "ﾍﾙﾌﾟ(&H)";

// The speed buttons' hints: the text before the first "|" is the tooltip, the text after it
// goes to the status bar.
inline constexpr char kOpenBtnHint[] = "開く|";  // open
inline constexpr char kSaveBtnHint[] = "保存|";  // save

// The speed bar.
inline constexpr char kBeatClassification[] = "Beat classification :";  // Label31
inline constexpr char kFullName[] = "FullName";                         // RadioButton1
inline constexpr char kInitial[] = "Initial";                           // RadioButton2
inline constexpr char kSavePatientData[] = "Save Pt.data :";            // Label64
inline constexpr char kYes[] = "Yes";                                   // RadioButton3
inline constexpr char kNo[] = "No";                                     // RadioButton4

/// Label1 .. Label14, the names of the header fields, top to bottom ("Reseved" as designed).
inline constexpr std::array<const char*, 14> kHeaderNames{
    "Reseved indicator",
    "size of heading block",
    "Name of creating prog",
    "Revision of this program",
    "last modifying prog name",
    "Revision of this prog_2",
    "sampling freq of r-r data",
    "ms conversion / r-r unit",
    "offset of patients data info",
    "offset of data table info",
    "length of data table",
    "offset of freq analysis info",
    "length of freq analysis info",
    "Del Mar applications",
};

/// Label32 .. Label47, the names of the shown patient fields, top to bottom.
inline constexpr std::array<const char*, 16> kPatientNames{
    "report", "doc",    "p_name", "id",         "dob",        "age",      "sex",      "height",
    "weight", "rprtdt", "testdt", "start time", "medication", "hospital", "h_street", "h_city",
};

inline constexpr char kFilename[] = "filename : ";  // Label29
inline constexpr char kNoFile[] = "****";           // Label30 until a file is opened
inline constexpr char kNoValue[] = "0";             // every value label until the first Open
inline constexpr char kAutoSave[] = "auto save";

// Error box texts. A failure names the action first, then the path on its own line, then
// the reason: the system's words in the user's language, or one of the reasons below. The
// box ends the text with a full stop of its language where it has none.
/// The action that failed, each a Japanese sentence of its own.
inline constexpr char kOpenFailed[] = "ﾌｧｲﾙを開けませんでした。";        // could not open the file
inline constexpr char kAutoSaveFailed[] = "自動保存できませんでした。";  // could not auto save
inline constexpr char kSaveAsFailed[] = "保存できませんでした。";        // could not save
inline constexpr char kSaveImageFailed[] = "画像を保存できませんでした。";  // the tachogram's image
/// An export that met an invalid floating-point operation: the design's own text, alone.
inline constexpr char kInvalidOperation[] = "無効な浮動小数点操作";
/// "is not a regular file" (a folder, a FIFO, a device).
inline constexpr char kNotRegularFile[] = "通常のﾌｧｲﾙではありません";
/// "is the file that was read; it holds the only copy of the recording, so it is not
/// overwritten" (an export onto the loaded file, by any of its names: an input named .csv,
/// a Save As onto it).
inline constexpr char kOntoInput[] = "読み込んだﾌｧｲﾙ自身です。記録の唯一の原本なので上書きしません";
/// "only one file can be named": more than one on the command line.
inline constexpr char kOneFileOnly[] = "指定できるﾌｧｲﾙは1つだけです";
/// "unknown error": an error that carries no text of its own.
inline constexpr char kUnknownError[] = "不明なエラー";

/// What the warning box after Open says first, above the path and what the read found:
/// "the file was opened; note the following".
inline constexpr char kOpenedWithWarnings[] = "ﾌｧｲﾙを開きました。次の点に注意してください。";

// What a read found that the user must know before trusting the output: one line each in
// one warning box after Open. Each line says what was found and what it means for the
// fields on the window and the CSV; %1 is the number the read reports. The lines end in a
// Japanese full stop of their own (the box adds none).
/// The file does not look like an R-R data file: empty, no beat and no end mark, or a
/// calibration no recorder writes (a text or a CSV opened by mistake).
inline constexpr char kWarnNotAnRrFile[] =
    "R-Rﾃﾞｰﾀのﾌｧｲﾙではないようです。表示している値は意味をなさないかもしれません。";
/// Asked before the auto save of such a file (%1: the CSV's path), since the CSV replaces a
/// file of that name: "auto save to the following? A file of that name is replaced."
inline constexpr char kAskAutoSave[] =
    "R-Rﾃﾞｰﾀのﾌｧｲﾙではないようですが、次のﾌｧｲﾙに自動保存しますか?"
    "同じ名前のﾌｧｲﾙは置き換えられます。\n%1";
/// The file holds no byte at all.
inline constexpr char kWarnEmptyFile[] =
    "ﾌｧｲﾙが空です。心拍のない記録として読み込みました。CSVに心拍の行はありません。";
/// The file ends inside the header.
inline constexpr char kWarnHeaderCut[] =
    "ﾍｯﾀﾞｰの途中でﾌｧｲﾙが終わっています。欠けた項目は0として読み込みました。";
/// The R-R data have no end mark: the file was cut, or its writer stopped early.
inline constexpr char kWarnNoEndMark[] =
    "R-Rﾃﾞｰﾀの終了ﾏｰｸがなく、ﾌｧｲﾙが途中で切れているようです。"
    "CSVにはﾌｧｲﾙの終わりまでにある心拍だけが入ります。";
/// The R-R data would start before the file (%1: size of heading block).
inline constexpr char kWarnBeatStreamOutsideFile[] =
    "size of heading block (%1) ではR-Rﾃﾞｰﾀの始まりがﾌｧｲﾙの先頭より前になります。"
    "心拍は読み込まず、CSVに心拍の行はありません。";
/// More beats than a recording holds (%1: that many, %2 its length h:mm:ss) than the
/// window takes (%3: the first so many, %4 their length). hrv2csv --all-beats converts all.
inline constexpr char kWarnBeatsLeftOut[] =
    "記録は%1拍(%2)あります。読み込んだのは最初の%3拍(%4)だけで、CSVにもそれだけが入ります。"
    "すべての心拍はhrv2csv --all-beatsで変換できます。";
/// The patient block (%1: its offset) is cut short by the end of the file.
inline constexpr char kWarnPatientCut[] =
    "患者情報(位置%1)の途中でﾌｧｲﾙが終わっています。欠けた項目は空になります。";
/// No patient block: its offset (%1) is negative.
inline constexpr char kWarnPatientOffsetNegative[] =
    "患者情報の位置(%1)が負の値なので、患者情報はありません。患者情報の項目は空になります。";
/// No patient block: its offset (%1) is at or past the end of the file.
inline constexpr char kWarnPatientPastEnd[] =
    "患者情報の位置(%1)がﾌｧｲﾙの終わり以降なので、患者情報はありません。"
    "患者情報の項目は空になります。";

// The status bar's facts, shown while no menu hint is.
/// After Open: "%1 beats, recording length %2" (h:mm:ss).
inline constexpr char kStatusOpened[] = "%1拍、記録時間 %2";
/// The length when the calibration gives none (not a number, or infinite).
inline constexpr char kUnknownLength[] = "不明";
/// After an auto save and after Save As: "saved: %1 (%2 beat rows)".
inline constexpr char kStatusAutoSaved[] = "自動保存しました: %1（心拍%2行）";
inline constexpr char kStatusSaved[] = "保存しました: %1（心拍%2行）";
/// Between the facts of the recording and those of its last export.
inline constexpr char kStatusSeparator[] = "　";

/// The name under which Save As offers each output format: its filter reads
/// "name (*suffix)". The CSV's is the design's own ("csvﾌｧｲﾙ (*.csv)").
struct FormatName {
    rr::convert::Format format;
    const char* name;
};
inline constexpr std::array<FormatName, 3> kFormatNames{{
    {rr::convert::Format::Csv, "csvﾌｧｲﾙ"},
    {rr::convert::Format::Rr, "R-R間隔ﾃｷｽﾄ"},              // one interval (ms) per line
    {rr::convert::Format::TimeRr, "時刻付きR-R間隔ﾃｷｽﾄ"},  // time, interval, class
}};
/// The "all files" entry that ends the save dialog's filters, as designed.
inline constexpr char kAllFiles[] = "すべてのﾌｧｲﾙ";

/// The name of `format` in kFormatNames; nullptr for a format the table lacks.
constexpr const char* formatName(rr::convert::Format format) {
    for (const FormatName& f : kFormatNames) {
        if (f.format == format) {
            return f.name;
        }
    }
    return nullptr;
}

}  // namespace rr::ui::text
