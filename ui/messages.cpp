#include "ui/messages.h"

#include <QFileInfo>
#include <QStringList>
#include <cmath>

#include "fileio/errors.h"
#include "ui/ui_strings.h"

namespace rr::ui {

namespace {

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Kana, CJK ideographs, their punctuation, and the full- and half-width forms (ｱ, ﾌｧｲﾙ).
bool isJapanese(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

const char* actionText(Action action) {
    switch (action) {
        case Action::Open:
            return text::kOpenFailed;
        case Action::AutoSave:
            return text::kAutoSaveFailed;
        case Action::SaveAs:
            return text::kSaveAsFailed;
        case Action::SaveImage:
            return text::kSaveImageFailed;
    }
    return text::kOpenFailed;
}

// A length in whole seconds as h:mm:ss, as the status bar shows a recording's length;
// "unknown" where the calibration gives none (-1).
QString clockLength(std::int64_t seconds) {
    if (seconds < 0) {
        return str(text::kUnknownLength);
    }
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString systemReason(const std::error_code& error) {
    // The window runs on one thread; Qt has set the C library's locale from the user's.
    return QString::fromUtf8(rr::fileio::reason_for_user(error));
}

QString withFullStop(const QString& text) {
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002))) {
        return text;
    }
    return text + (isJapanese(text.back()) ? QString(QChar(0x3002)) : QStringLiteral("."));
}

QString failureText(Action action, const rr::convert::Result& result, const QString& path) {
    using rr::convert::Problem;
    QString reason;
    switch (result.problem) {
        case Problem::None:
            return {};
        case Problem::InvalidOperation:
            // The design's text, with the stop its error box gave it.
            return str(text::kInvalidOperation) + QLatin1Char('.');
        case Problem::InputNotRegular:
        case Problem::OutputNotRegular:
            reason = str(text::kNotRegularFile);
            break;
        case Problem::WouldOverwriteInput:
            reason = str(text::kOntoInput);
            break;
        case Problem::OutOfMemory:
            reason = systemReason(std::make_error_code(std::errc::not_enough_memory));
            break;
        case Problem::CannotOpenInput:
        case Problem::CannotCreateOutput:
        case Problem::WriteFailed:
            reason = systemReason(result.error);
            break;
    }
    return failureText(action, path, reason);
}

QString failureText(Action action, const QString& path, const QString& reason) {
    return str(actionText(action)) + QLatin1Char('\n') + path + QLatin1Char('\n') + reason;
}

QString warningText(const rr::convert::Warning& w) {
    using rr::convert::WarningKind;
    const auto with = [&w](const char* text) {
        return str(text).arg(static_cast<qlonglong>(w.value));
    };
    switch (w.kind) {
        case WarningKind::NotAnRrFile:
            return str(text::kWarnNotAnRrFile);
        case WarningKind::EmptyFile:
            return str(text::kWarnEmptyFile);
        case WarningKind::HeaderCut:
            return str(text::kWarnHeaderCut);
        case WarningKind::NoEndMark:
            return str(text::kWarnNoEndMark);
        case WarningKind::BeatStreamOutsideFile:
            return with(text::kWarnBeatStreamOutsideFile);
        case WarningKind::BeatsLeftOut:
            return str(text::kWarnBeatsLeftOut)
                .arg(QString::number(w.total_beats), clockLength(w.total_s),
                     QString::number(w.value), clockLength(w.kept_s));
        case WarningKind::PatientCut:
            return with(text::kWarnPatientCut);
        case WarningKind::PatientOffsetNegative:
            return with(text::kWarnPatientOffsetNegative);
        case WarningKind::PatientPastEnd:
            return with(text::kWarnPatientPastEnd);
    }
    return {};
}

QString warningBoxText(const QString& path, const std::vector<rr::convert::Warning>& warnings) {
    QStringList lines{str(text::kOpenedWithWarnings), path};
    for (const rr::convert::Warning& w : warnings) {
        lines << warningText(w);
    }
    return lines.join(QLatin1Char('\n'));
}

QString recordingLength(const rr::recording::Recording& rec) {
    std::int64_t units = 0;  // at most 200000 x 511: no overflow
    const std::int32_t beats = rr::recording::beats_in_table(rec.beats);
    for (std::int32_t i = 0; i < beats; ++i) {
        units += rr::recording::stored_interval(rec.beats.rr_interval[static_cast<std::size_t>(i)]);
    }
    // Decided on the value's class first: a signalling not-a-number must not meet arithmetic.
    const float unit = rec.header.ms_per_rr_unit;
    if (!std::isfinite(unit)) {
        return {};
    }
    const double seconds = static_cast<double>(units) * static_cast<double>(unit) / 1000.0;
    // Beyond what a 64-bit count of seconds holds there is no clock reading to show.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) {
        return {};
    }
    const long long total = std::llround(seconds);
    const unsigned long long magnitude = total < 0 ? 0ULL - static_cast<unsigned long long>(total)
                                                   : static_cast<unsigned long long>(total);
    return QStringLiteral("%1%2:%3:%4")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 3600)
        .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString openedStatus(const rr::recording::Recording& rec) {
    const QString length = recordingLength(rec);
    return str(text::kStatusOpened)
        .arg(QString::number(rr::recording::beats_in_table(rec.beats)),
             length.isEmpty() ? str(text::kUnknownLength) : length);
}

QString savedStatus(Action action, const QString& path, std::int64_t rows) {
    // One pass over both markers, so that a "%2" in the path stays as it is.
    return str(action == Action::AutoSave ? text::kStatusAutoSaved : text::kStatusSaved)
        .arg(path, QString::number(rows));
}

QString windowTitleFor(const QString& path) {
    return literalWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") +
                              str(text::kAppTitle));
}

QString literalWindowTitle(const QString& title) {
    // Qt shows "[*][*]" as "[*]".
    QString escaped = title;
    return escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString plainToolTip(const QString& text) {
    // Escaped and kept as it is, every space included (Qt's own conversion would turn an
    // ideographic space into a narrow one).
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                                QStringLiteral("</p>");
}

}  // namespace rr::ui
