#pragma once

// What the window tells the user in its boxes and its status bar, in the user's words: the
// pipeline reports kinds (convert/convert.h), and these functions word them.

#include <QString>
#include <cstdint>
#include <system_error>
#include <vector>

#include "convert/convert.h"
#include "recording/recording.h"

namespace rr::ui {

/// The commands whose failures a box reports, each named in it; SaveImage is the
/// tachogram's 画像として保存.
enum class Action { Open, AutoSave, SaveAs, SaveImage };

/// A failure of `action` on `path`: the action as a Japanese sentence, the path on a line of
/// its own, then the reason (the system's words in the user's locale, or the window's own),
/// without the full stop that the error box adds. An export that ended on an invalid
/// floating-point operation is told by the design's text alone. Empty for success.
QString failureText(Action action, const rr::convert::Result& result, const QString& path);
/// A failure of `action` on `path` for `reason`, laid out as above.
QString failureText(Action action, const QString& path, const QString& reason);

/// The system's words for an error, in the user's language.
QString systemReason(const std::error_code& error);

/// `text` ending in a full stop: "。" after Japanese, "." after anything else, nothing added
/// when it already ends in either.
QString withFullStop(const QString& text);

/// One thing a read found, as one Japanese sentence.
QString warningText(const rr::convert::Warning& warning);

/// The warning box after opening `path`: that the file was opened, the path, then one line
/// for each thing the read found.
QString warningBoxText(const QString& path, const std::vector<rr::convert::Warning>& warnings);

/// The length of the recording, the sum of its calibrated intervals, as h:mm:ss rounded to
/// the second (hours as many as it takes, "-" before a negative length); empty when the
/// calibration gives no length (not a number, or infinite).
QString recordingLength(const rr::recording::Recording& rec);

/// The status bar after Open: the number of beats and the recording's length.
QString openedStatus(const rr::recording::Recording& rec);

/// The status bar after an export of `rows` beat rows to `path` (Action::AutoSave or SaveAs).
QString savedStatus(Action action, const QString& path, std::int64_t rows);

/// The main window's title with `path` open: the file's name, then the application title.
QString windowTitleFor(const QString& path);
/// `title` as QWidget::setWindowTitle takes it to show exactly these characters: it reads
/// "[*]" as the place of a modified-marker and drops it.
QString literalWindowTitle(const QString& title);
/// `text` as a tooltip that shows exactly these characters: a tooltip takes a text that
/// looks like HTML ("<img src=...>") as rich text.
QString plainToolTip(const QString& text);

}  // namespace rr::ui
