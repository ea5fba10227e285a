#pragma once

// Every text of the HRV window, as UTF-8. Half-width katakana stay half-width, as in the
// main window's texts (ui/ui_strings.h).

namespace rr::ui::text {

/// The window's caption; %1 is the name of the opened file without its folder.
inline constexpr char kHrvCaption[] = "HRV解析 - %1";
inline constexpr char kHrvTitle[] = "HRV解析";

// Commands.
inline constexpr char kSaveHrvTables[] = "CSVで保存(&S)...";
inline constexpr char kSaveHrvTablesTitle[] = "HRV解析をCSVで保存";
inline constexpr char kHrvCsvFilter[] = "CSVﾌｧｲﾙ (*.csv)";
/// The segment table's file beside the summary's: %1 the summary's name without ".csv".
inline constexpr char kSegmentsFileName[] = "%1_segments.csv";
/// Asked before the segment table replaces a file the dialog did not name: %1 its path.
inline constexpr char kReplaceSegmentsFile[] =
    "区間の表を次のﾌｧｲﾙに保存します。\n%1\n既に存在します。置き換えますか?";

// The summary table.
inline constexpr char kItemColumn[] = "項目";
inline constexpr char kValueColumn[] = "値";
inline constexpr char kPatientId[] = "患者ID (patient_id)";
inline constexpr char kStart[] = "記録開始 (start)";
inline constexpr char kBeats[] = "拍数 (beats)";
inline constexpr char kDuration[] = "記録時間 (duration, s)";
/// One row per class: %1 the class's initial (N, O, V ...).
inline constexpr char kClassCount[] = "%1の拍数 (count_%1)";
inline constexpr char kNn[] = "NN間隔数 (NN)";
inline constexpr char kNnPct[] = "NN間隔の割合 (NN, %)";
inline constexpr char kMeanNn[] = "平均NN間隔 (Mean NN, ms)";
inline constexpr char kSdnn[] = "NN間隔の標準偏差 (SDNN, ms)";
inline constexpr char kSdann[] = "5分平均NN間隔の標準偏差 (SDANN, ms)";
inline constexpr char kSdnnIndex[] = "5分SDNNの平均 (SDNN index, ms)";
inline constexpr char kRmssd[] = "隣接NN間隔差の二乗平均平方根 (RMSSD, ms)";
inline constexpr char kNn50[] = "50 msを超える隣接NN間隔差 (NN50)";
inline constexpr char kPnn50[] = "NN50の割合 (pNN50, %)";
inline constexpr char kHrvTi[] = "HRV三角指数 (HRV triangular index)";
inline constexpr char kMeanHr[] = "平均心拍数 (Mean HR, bpm)";
inline constexpr char kSpectralSegments[] = "周波数解析した区間数 (spectral segments)";
inline constexpr char kVlf[] = "超低周波ﾊﾟﾜｰ (VLF, ms²)";
inline constexpr char kLf[] = "低周波ﾊﾟﾜｰ (LF, ms²)";
inline constexpr char kHf[] = "高周波ﾊﾟﾜｰ (HF, ms²)";
inline constexpr char kTotal[] = "全ﾊﾟﾜｰ (Total power, ms²)";
inline constexpr char kLfHf[] = "LF/HF比 (LF/HF)";
inline constexpr char kLfNu[] = "正規化LF (LF, n.u.)";
inline constexpr char kHfNu[] = "正規化HF (HF, n.u.)";

// The segment table's columns.
inline constexpr char kSegmentColumn[] = "区間";
inline constexpr char kClockColumn[] = "時刻";
inline constexpr char kElapsedColumn[] = "経過時間";
inline constexpr char kSpectralColumn[] = "周波数解析";
/// A clock time past a midnight of the recording: %1 the time, %2 the day ("+1").
inline constexpr char kOnLaterDay[] = "%1 (%2日)";

// The plots.
inline constexpr char kSpectrumTitle[] = "ﾊﾟﾜｰｽﾍﾟｸﾄﾙ (周波数解析した区間の平均)";
inline constexpr char kFrequencyAxis[] = "周波数 (Hz)";
inline constexpr char kPowerAxis[] = "ﾊﾟﾜｰ (ms²)";
inline constexpr char kTrendTitle[] = "区間ごとの平均NN間隔とLF/HF";
inline constexpr char kMeanNnAxis[] = "平均NN間隔 (ms)";
inline constexpr char kLfHfAxis[] = "LF/HF";
inline constexpr char kTrendClockAxis[] = "時刻 (h:mm)";
inline constexpr char kTrendElapsedAxis[] = "経過時間 (h:mm)";
inline constexpr char kNoSpectrum[] = "周波数解析できる区間がありません";
inline constexpr char kNoSegments[] = "区間がありません";

}  // namespace rr::ui::text
