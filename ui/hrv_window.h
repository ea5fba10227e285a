#pragma once

#include <QMainWindow>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/analyse.h"
#include "convert/convert.h"
#include "ui/error_box.h"
#include "ui/hrv_paint.h"
#include "ui/messages.h"

class QLayout;
class QPushButton;
class QTableWidget;

namespace rr::ui {

/// The summary and segment tables of a recording as CSV, the bytes that hrv2csv --summary
/// and --segments write for `file` (the path as given, its bytes).
struct HrvTables {
    std::string summary;
    std::string segments;
};
HrvTables hrvTablesBytes(std::string_view file, const rr::convert::Analysed& a);

/// A number of the tables as they show it: "%.4f" in the C locale, "0.0000" for a value
/// that only rounding makes negative zero.
std::string hrvNumberText(double value);

/// The two plots of the HRV window, painted by hrv_paint.
class HrvPlotView : public QWidget {
    Q_OBJECT

public:
    explicit HrvPlotView(QWidget* parent = nullptr);

    void setAnalysis(std::shared_ptr<const rr::convert::Analysed> analysed,
                     std::optional<double> startOfDayS);
    void setDecimalPoint(QChar point);

    HrvStyle style() const;
    /// The picture at the widget's size, as the widget shows it.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const rr::convert::Analysed> analysed_;
    std::optional<double> startOfDayS_;
    QChar decimalPoint_ = QLatin1Char('.');
};

/// The heart-rate variability of the loaded recording, from every beat of its file, in a
/// window of its own captioned "HRV解析 - FILE.hrv": the summary as a table of label and
/// value, the mean spectrum and the segments' trend as plots, the segment table, and buttons
/// that save the plots as PNG and both tables as CSV.
///
/// It has no parent, as the tachogram window: the `owner` given to it closes it when that
/// window is closed, and it never keeps the application running on its own.
class HrvWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit HrvWindow(QWidget* owner = nullptr);
    ~HrvWindow() override;

    /// Reads every beat of the file `fileName` and shows its analysis; the exports never
    /// write the file read. `file` identifies the file the caller read (kept protected when
    /// this read fails); a read that fails is reported through the error box.
    void setRecording(const QString& fileName,
                      std::optional<rr::convert::FileIdentity> file = std::nullopt);

    /// The analysis shown; nothing before setRecording or after a read that failed.
    const rr::convert::Analysed* analysed() const { return analysed_.get(); }

    QTableWidget* summaryTable() const { return summary_; }
    QTableWidget* segmentTable() const { return segments_; }
    HrvPlotView* plots() const { return plots_; }
    QPushButton* saveTablesButton() const { return saveTables_; }
    QPushButton* saveImageButton() const { return saveImage_; }

    /// Asks for a file to write, starting from `suggested`; nothing when cancelled.
    using PathChooser =
        std::function<std::optional<QString>(QWidget* parent, const QString& suggested)>;
    /// Replace Qt's save dialogs (tests answer them themselves).
    void setCsvPathChooser(PathChooser chooser) { csvChooser_ = std::move(chooser); }
    void setImagePathChooser(PathChooser chooser) { imageChooser_ = std::move(chooser); }
    /// Asks whether a file may be replaced; a Yes/No box unless replaced.
    using Question = std::function<bool(QWidget* parent, const QString& text)>;
    void setQuestion(Question question) { question_ = std::move(question); }
    /// Where a failed export is reported; showErrorBox unless replaced.
    void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    /// Writes the summary table to `summaryPath` and the segment table beside it
    /// (segmentsPathFor), each whole or not at all; a segment file already there is replaced
    /// only when the question allows it. Returns whether both were written; a failure has
    /// been reported through the error box.
    bool saveTables(const QString& summaryPath);
    /// Where the segment table goes when the summary goes to `summaryPath`: its name without
    /// ".csv", then "_segments.csv".
    static QString segmentsPathFor(const QString& summaryPath);

    /// Writes the plots as PNG at their size on the screen.
    bool saveImage(const QString& path);

    /// Qt's save dialog for CSV, as the main window's Save As (its own dialog on every desktop).
    static std::optional<QString> chooseCsvPath(QWidget* parent, const QString& suggested);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The window's parts, built once by the constructor.
    void createClientArea();
    QWidget* createPanes();
    QLayout* createButtons();
    void connectButtons();

    void showAnalysis();
    void fillSummary();
    void fillSegments();
    QString valueText(std::optional<double> v) const;
    QString suggestedPath(const QString& lastPath, const QString& suffix) const;
    // Writes `bytes` whole to `path`, never over the recording; a failure of `action` is
    // reported.
    bool writeFile(std::string_view bytes, const QString& path, Action action);

    QTableWidget* summary_ = nullptr;
    QTableWidget* segments_ = nullptr;
    HrvPlotView* plots_ = nullptr;
    QPushButton* saveTables_ = nullptr;
    QPushButton* saveImage_ = nullptr;
    QWidget* owner_ = nullptr;
    QString fileName_;
    std::optional<rr::convert::FileIdentity> file_;
    std::shared_ptr<const rr::convert::Analysed> analysed_;
    std::optional<double> startOfDayS_;
    QChar decimalPoint_ = QLatin1Char('.');
    QString lastCsvPath_;
    QString lastImagePath_;
    PathChooser csvChooser_;
    PathChooser imageChooser_;
    Question question_;
    ErrorBox errorBox_;
};

}  // namespace rr::ui
