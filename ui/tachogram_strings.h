#pragma once

// Every text of the tachogram window, as UTF-8. Half-width katakana stay half-width, as in
// the main window's texts (ui/ui_strings.h).

namespace rr::ui::text {

/// The window's caption; %1 is the name of the opened file without its folder.
inline constexpr char kTachogramCaption[] = "ﾀｺｸﾞﾗﾑ - %1";
/// The caption before any recording is given.
inline constexpr char kTachogramTitle[] = "ﾀｺｸﾞﾗﾑ";

// Commands.
inline constexpr char kSaveImage[] = "画像として保存...";
inline constexpr char kShowAll[] = "全体を表示";              // both axes back to everything
inline constexpr char kFullIntervalRange[] = "縦軸の全範囲";  // every interval, artifacts too
inline constexpr char kSaveImageTitle[] = "画像として保存";
inline constexpr char kPngFilter[] = "PNG画像 (*.png)";
inline constexpr char kSvgFilter[] = "SVG画像 (*.svg)";
/// The reason a name ending in ".svg" is refused by a build without the SVG export (the
/// Windows build): its bytes would be a PNG under an SVG's name.
inline constexpr char kNoSvgExport[] =
    "この版はSVG画像を書けません。PNG画像 (*.png) で保存してください";

// The plot.
/// The time axis; %1 is how its labels read ("h:mm", "m:ss", "h:mm:ss"). Elapsed time since
/// the start of the recording, or the time of day where the patient record gives the start.
inline constexpr char kTimeAxis[] = "経過時間 (%1)";
inline constexpr char kClockAxis[] = "時刻 (%1)";
/// A time of day past a midnight of the recording: %1 the time, %2 the day counted from the
/// first ("+1").
inline constexpr char kClockOnLaterDay[] = "%1 (%2日)";
/// The legend's note when the default interval range leaves out a few extreme beats (far
/// beyond the rhythm's range); the full interval range shows them.
inline constexpr char kBeyondIntervalAxis[] = "縦軸の範囲外の拍あり (縦軸の全範囲: F)";
inline constexpr char kIntervalAxis[] = "R-R間隔 (ms)";
/// The legend's entry for beats whose interval is NaN, infinite or an invalid operation.
inline constexpr char kNotPlotted[] = "not plotted";
/// The note on the plot of a recording without beats.
inline constexpr char kNoBeats[] = "心拍のない記録です";
/// The note when every beat's interval is NaN, infinite or an invalid operation.
inline constexpr char kNothingPlottable[] = "表示できるR-R間隔がありません";

// The status bar: the cursor's time and interval, then the beat under it (its number
// counted from 1, as the CSV's rows, its interval as the CSV writes it, its class).
inline constexpr char kReadout[] = "経過時間 %1   R-R %2 ms";
inline constexpr char kReadoutClock[] = "時刻 %1   R-R %2 ms";
inline constexpr char kReadoutBeat[] = "   拍 %1: %2 ms %3";

}  // namespace rr::ui::text
