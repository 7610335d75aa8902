/*
 * Draws the station's board as a grid of labels and progress bars. An observer call packs its
 * arguments into a closure, which Post queues to the window's thread; there it changes the board,
 * and Redraw copies the whole board into the widgets. Board and widgets are thus changed on one
 * thread and need no lock, while the closed flag is atomic because other threads read it. A port's
 * widgets are made at the first redraw that finds its row, then reused.
 */
#include "composition/station_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

namespace irtouch {

namespace {

// The colours of a result: green, red, orange, each with white text, as a line's lamps.
QString ResultStyle(const std::optional<UnitResult>& result, bool serving) {
    // The lighter grey is for a row with neither a unit in service nor a result, such as one made
    // by a line that came before its unit began.
    const char* background = serving ? "#9e9e9e" : "#e0e0e0";
    if (!serving && result) {
        switch (*result) {
            case UnitResult::Pass: background = "#2e7d32"; break;
            case UnitResult::Fail: background = "#c62828"; break;
            case UnitResult::Error: background = "#ef6c00"; break;
        }
    }
    return QString("QLabel { background: %1; color: white; font-size: 30pt; font-weight: bold; "
                   "padding: 6px 18px; }")
        .arg(background);
}

}  // namespace

StationWindow::StationWindow(const std::string& program, const std::string& logPath) {
    setWindowTitle(QString::fromStdString(program) + " station \u2014 " +
                   (logPath.empty() ? QString("no station log")
                                    : "log " + QString::fromStdString(logPath)));
    auto* layout = new QVBoxLayout(this);
    m_counts = new QLabel(this);
    m_counts->setStyleSheet("QLabel { font-size: 16pt; font-weight: bold; }");
    layout->addWidget(m_counts);
    m_rows = new QGridLayout;
    // Column 2 holds the last line and the progress bar, so it gets the spare width.
    m_rows->setColumnStretch(2, 1);
    m_rows->setHorizontalSpacing(16);
    layout->addLayout(m_rows);
    layout->addStretch(1);
    resize(900, 400);
    Redraw();
}

// Queued even when called on the window's own thread, so the board is unchanged until the event
// loop runs. Changes from one thread are applied in the order posted, and those still waiting when
// the window is destroyed are dropped.
void StationWindow::Post(std::function<void(StationBoard&)> change) {
    QMetaObject::invokeMethod(
        this,
        [this, change = std::move(change)] {
            change(m_board);
            Redraw();
        },
        Qt::QueuedConnection);
}

void StationWindow::Began(const std::string& port, std::size_t unit, const std::string& who) {
    // Captures by value: the caller's strings may be gone when this runs.
    Post([=](StationBoard& board) { board.Began(port, unit, who); });
}

void StationWindow::Said(const std::string& port, const std::string& line) {
    Post([=](StationBoard& board) { board.Said(port, line); });
}

void StationWindow::Progress(const std::string& port, uint16_t done, uint16_t total) {
    Post([=](StationBoard& board) { board.Progress(port, done, total); });
}

void StationWindow::Ended(const std::string& port, UnitResult result, const std::string& why) {
    Post([=](StationBoard& board) { board.Ended(port, result, why); });
}

StationWindow::RowWidgets& StationWindow::Widgets(const std::string& port) {
    // Makes an empty entry for a new port, recognised by its null label. A map's entries stay put
    // as others are added, so the returned reference stays good.
    RowWidgets& widgets = m_widgets[port];
    if (widgets.port != nullptr) return widgets;
    widgets.port = new QLabel(this);
    widgets.port->setStyleSheet("QLabel { font-size: 18pt; font-weight: bold; }");
    widgets.unit = new QLabel(this);
    widgets.said = new QLabel(this);
    widgets.said->setWordWrap(true);
    widgets.progress = new QProgressBar(this);
    widgets.result = new QLabel(this);
    widgets.result->setAlignment(Qt::AlignCenter);
    widgets.result->setMinimumWidth(200);
    // A port that comes later than others of a higher number moves them down a line: the rows
    // are laid out again in port order.
    int line = 0;
    for (const StationRow& row : m_board.Rows()) {
        const RowWidgets& w = m_widgets[row.port];
        if (w.port == nullptr) continue;
        for (QWidget* widget : {static_cast<QWidget*>(w.port), static_cast<QWidget*>(w.unit),
                                static_cast<QWidget*>(w.said), static_cast<QWidget*>(w.progress),
                                static_cast<QWidget*>(w.result)})
            m_rows->removeWidget(widget);
        m_rows->addWidget(w.port, line, 0);
        m_rows->addWidget(w.unit, line, 1);
        // This label and the bar share one cell, and Redraw shows one of them at a time.
        m_rows->addWidget(w.said, line, 2);
        m_rows->addWidget(w.progress, line, 2);
        m_rows->addWidget(w.result, line, 3);
        ++line;
    }
    return widgets;
}

void StationWindow::Redraw() {
    m_counts->setText(QString("Units served: %1    passed: %2    failed: %3")
                          .arg(m_board.Served())
                          .arg(m_board.Passed())
                          .arg(m_board.Failed()));
    for (const StationRow& row : m_board.Rows()) {
        RowWidgets& w = Widgets(row.port);
        w.port->setText(QString::fromStdString(row.port));
        w.unit->setText(row.unit == 0 ? QString()
                                      : QString("unit %1\n%2")
                                            .arg(row.unit)
                                            .arg(QString::fromStdString(row.who)));
        // The total is 0 until progress is reported and again once the unit has ended, which
        // brings the text back in place of the bar.
        const bool transfer = row.serving && row.total != 0;
        w.progress->setVisible(transfer);
        w.said->setVisible(!transfer);
        if (transfer) {
            w.progress->setRange(0, row.total);
            w.progress->setValue(row.done);
        }
        // An ended unit shows its reason; when that is empty, its last line stays.
        w.said->setText(QString::fromStdString(row.serving || row.why.empty() ? row.said : row.why));
        w.result->setText(row.serving ? QString("\u2026")
                          : row.result ? QString(UnitResultWord(*row.result))
                                       : QString("\u2014"));
        w.result->setStyleSheet(ResultStyle(row.result, row.serving));
    }
}

// Looks up without creating an entry. Right after Began is called for a new port this is still
// null, until the queued change has run.
QLabel* StationWindow::ResultLabel(const std::string& port) const {
    const auto found = m_widgets.find(port);
    return found == m_widgets.end() ? nullptr : found->second.result;
}

QLabel* StationWindow::UnitLabel(const std::string& port) const {
    const auto found = m_widgets.find(port);
    return found == m_widgets.end() ? nullptr : found->second.unit;
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // Never cleared, so a window shown again still counts as closed.
    m_closed = true;
    event->accept();
}

}  // namespace irtouch
