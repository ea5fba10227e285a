#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <QLatin1Char>

namespace rr::ui {

/// The decimal point of the user's regional settings for the plots and tables beside the main
/// window: one character, or "." when the locale names something else (as on the main window).
inline QChar systemDecimalPoint() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 ? point.front() : QLatin1Char('.');
}

}  // namespace rr::ui
