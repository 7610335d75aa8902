// What the viewer's window costs while it streams: the real window (COrvantaDlg, built as the
// program builds it, on `--simulate`'s bus: one simulated controller with its default channel
// counts and 1 ms a transfer), Start pressed, frames streamed for 20 s (`--seconds N` to change
// it), and the processor time the process and each of its threads took meanwhile.
//
//   window_cpu [--seconds N] [--x11]
//
// Two cases, each in a process of its own (the program runs itself once per case, so that one
// case's Qt settings cannot reach the other):
//
//   1920x1080 scale 1   a 1920x1080 screen at 96 dpi
//   3840x2160 scale 2   a 3840x2160 screen at 192 dpi, which Qt scales by 2 as on a desktop set
//                       to 200 %: the window is 1920x1080 logical at devicePixelRatio 2, its
//                       pictures 3840x2160
//
// They run on the offscreen platform, whose screen is given to it in a configuration file; the
// window's frame has no margins there, so the window fills the screen. `--x11` runs them on the X
// server in DISPLAY instead, on its screen as it is; the second case sets QT_SCALE_FACTOR=2. The
// offscreen platform keeps the window's pixels in memory, so it leaves out what showing them
// costs (the copy to the X server, the X server's own time); `--x11` includes the copy.
//
// How to read it: every line is per cent of one core, averaged over the measured period, which
// begins one second after the first frame was drawn. `process` is the whole process; below it
// each thread by name:
//   ui             the window's thread: its event loop, the widgets' painting, the copy of each
//                  finished picture into the window
//   acquisition    the acquisition worker: the transfers, the simulated controller's replies
//                  (the simulation runs on the thread that transfers), the renderer's pictures
//   sim-bus-timer  the simulated bus's timer thread (mode switches only; idle here)
// then Qt's own threads under the names Qt gives them, and `(unattributed)`, the process's time
// less its threads' (threads that ended during the period, and rounding).
//
// `frames drawn` counts the frames the worker handed to the renderer (the acquisition's
// framesDrawn); `signal view paints` the paint events the drawing area received (at most one per
// frame: a newer picture replaces one not yet shown); `window updates` the times the window's
// backing store was repainted and shown; `paint events by widget` which widgets those repaints
// reached. Auto Stop is unticked before Start, so that streaming lasts the whole period. The load
// average is printed before and after each case: on a shared machine the figures vary with it.

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "composition/backend.h"
#include "viewer/acquisition/viewer_controls.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/orvanta_dlg.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/window_start.h"

extern char** environ;

namespace irtouch {
namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    int width;   // the screen's pixels
    int height;
    int scale;
};

constexpr Case kCases[] = {
    {"1920x1080-scale1", 1920, 1080, 1},
    {"3840x2160-scale2", 3840, 2160, 2},
};

// The names this program gives its threads, with what each is.
constexpr std::pair<const char*, const char*> kThreadRoles[] = {
    {"ui", "the window's thread"},
    {"acquisition", "the acquisition worker"},
    {"sim-bus-timer", "the simulated bus's timer"},
};

// Frames drawn before the measured period: the first ones allocate the pictures.
constexpr std::chrono::seconds kWarmUp{1};
// How long the handshake may take before the first frame.
constexpr std::chrono::seconds kFirstFrameLimit{15};

struct Options {
    int seconds = 20;
    bool x11 = false;
    bool help = false;
    const Case* oneCase = nullptr;  // set in the process that runs one case
};

const char* const kUsage =
    "usage: window_cpu [--seconds N] [--x11]\n"
    "  --seconds N  streaming time measured per case (default 20)\n"
    "  --x11        run on the X server in DISPLAY instead of the offscreen platform\n";

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        const auto takeValue = [&](std::string_view name) {
            if (arg == name && i + 1 < argc) {
                value = argv[++i];
                return true;
            }
            if (arg.size() > name.size() + 1 && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                value = std::string(arg.substr(name.size() + 1));
                return true;
            }
            return false;
        };
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--x11") {
            options.x11 = true;
        } else if (takeValue("--seconds")) {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds < 1 || seconds > 3600) return false;
            options.seconds = static_cast<int>(seconds);
        } else if (takeValue("--case")) {
            for (const Case& c : kCases) {
                if (value == c.name) options.oneCase = &c;
            }
            if (options.oneCase == nullptr) return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Processor time, in clock ticks, from a /proc stat line: utime and stime, the 14th and 15th
// fields. The command name (2nd) may hold blanks, so the fields are counted after its ')'.
long long StatTicks(const std::filesystem::path& statFile) {
    std::ifstream in(statFile);
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 1));
    long long utime = -1;
    long long stime = -1;
    std::string field;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoll(field);
        if (number == 15) stime = std::stoll(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

struct ThreadSample {
    std::string name;
    long long ticks = 0;
};

struct Sample {
    Clock::time_point when;
    long long processTicks = 0;  // includes threads that have ended
    std::map<int, ThreadSample> threads;
    uint64_t framesDrawn = 0;
    std::map<std::string, uint64_t> paints;
    uint64_t windowUpdates = 0;
};

std::set<int> ThreadIds() {
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(entry.path().filename().string()));
    return ids;
}

std::map<int, ThreadSample> SampleThreads() {
    std::map<int, ThreadSample> threads;
    for (const int id : ThreadIds()) {
        const std::filesystem::path task = "/proc/self/task/" + std::to_string(id);
        ThreadSample sample;
        std::ifstream comm(task / "comm");
        std::getline(comm, sample.name);
        sample.ticks = StatTicks(task / "stat");
        // A thread that ended between the listing and the reading is left out.
        if (sample.ticks >= 0) threads[id] = sample;
    }
    return threads;
}

// Another thread of this process is named through its comm file, as pthread_setname_np does.
void NameThread(int id, const char* name) {
    std::ofstream("/proc/self/task/" + std::to_string(id) + "/comm") << name;
}

// The worker thread as the window's launcher starts it, with a name.
bool LaunchNamedWorker(std::thread& thread, std::function<void()> body) {
    try {
        thread = std::thread([body = std::move(body)] {
            pthread_setname_np(pthread_self(), "acquisition");
            body();
        });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// A message box would wait for a click that never comes: its text goes to stderr instead.
class PrintedMessages final : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text, const QString& caption) override {
        std::fprintf(stderr, "window_cpu: message box \"%s\": %s\n", qPrintable(caption),
                     qPrintable(text));
    }
};

// Counts paint events by the widget that receives them (the drawing area, the window itself,
// other widgets by class), and the window's update requests: one per repaint of its backing
// store and flush to the screen.
class PaintCounter final : public QObject {
public:
    PaintCounter(const QWidget* view, const QWidget* window) : m_view(view), m_window(window) {}
    std::map<std::string, uint64_t> paints;
    uint64_t windowUpdates = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            ++paints[watched == m_view     ? "signal view"
                     : watched == m_window ? "window"
                                           : watched->metaObject()->className()];
        } else if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            ++windowUpdates;
        }
        return false;
    }

private:
    const QWidget* m_view;
    const QWidget* m_window;
};

// Qt's settings that would change the case's screen scale.
void ClearScaleEnvironment() {
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI"})
        ::unsetenv(name);
}

// The offscreen platform's screen for the case; the file's path, which is read when the
// application starts.
std::string WriteOffscreenConfig(const Case& c) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/window-cpu-" + std::to_string(::getpid()) + ".json";
    std::ofstream out(path);
    out << "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"bench\", \"x\": 0, "
           "\"y\": 0, \"width\": "
        << c.width << ", \"height\": " << c.height << ", \"logicalDpi\": " << 96 * c.scale
        << ", \"logicalBaseDpi\": 96}]}\n";
    return out ? path : std::string();
}

double PerCent(long long ticks, double seconds) {
    return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
           seconds;
}

void PrintResult(const Sample& a, const Sample& b) {
    const double seconds = std::chrono::duration<double>(b.when - a.when).count();
    const auto perSecond = [seconds](uint64_t count) {
        return static_cast<double>(count) / seconds;
    };
    const uint64_t frames = b.framesDrawn - a.framesDrawn;
    const uint64_t updates = b.windowUpdates - a.windowUpdates;
    const auto paints = [&a, &b](const std::string& key) {
        const auto before = a.paints.find(key);
        return b.paints.at(key) - (before != a.paints.end() ? before->second : 0);
    };
    const uint64_t viewPaints = b.paints.count("signal view") != 0 ? paints("signal view") : 0;
    std::printf("  over %.2f s: frames drawn %llu (%.1f/s), signal view paints %llu (%.1f/s), "
                "window updates %llu (%.1f/s)\n",
                seconds, static_cast<unsigned long long>(frames), perSecond(frames),
                static_cast<unsigned long long>(viewPaints), perSecond(viewPaints),
                static_cast<unsigned long long>(updates), perSecond(updates));
    std::printf("  paint events by widget:");
    const char* separator = " ";
    for (const auto& [key, count] : b.paints) {
        if (const uint64_t n = paints(key); n != 0) {
            std::printf("%s%s %llu", separator, key.c_str(), static_cast<unsigned long long>(n));
            separator = ", ";
        }
    }
    std::printf("\n");

    // Threads by name; a thread that started during the period counts from zero.
    std::map<std::string, long long> byName;
    long long threadsTotal = 0;
    for (const auto& [id, after] : b.threads) {
        const auto before = a.threads.find(id);
        const long long ticks =
            after.ticks - (before != a.threads.end() ? before->second.ticks : 0);
        byName[after.name] += ticks;
        threadsTotal += ticks;
    }
    std::printf("  CPU, per cent of one core:\n");
    const long long processTicks = b.processTicks - a.processTicks;
    std::printf("    %-16s %6.1f\n", "process", PerCent(processTicks, seconds));
    // Our own threads first, then Qt's.
    for (const auto& [name, role] : kThreadRoles) {
        if (const auto it = byName.find(name); it != byName.end()) {
            std::printf("    %-16s %6.1f  %s\n", name, PerCent(it->second, seconds), role);
            byName.erase(it);
        }
    }
    for (const auto& [name, ticks] : byName)
        std::printf("    %-16s %6.1f\n", name.c_str(), PerCent(ticks, seconds));
    // Threads that ended during the period, and the kernel's rounding of each thread's time.
    if (const double rest = PerCent(processTicks - threadsTotal, seconds); std::abs(rest) >= 0.05)
        std::printf("    %-16s %6.1f\n", "(unattributed)", rest);
}

int RunCase(const Case& c, const Options& options) {
    std::string configPath;
    ClearScaleEnvironment();
    if (options.x11) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (c.scale != 1) ::setenv("QT_SCALE_FACTOR", std::to_string(c.scale).c_str(), 1);
    } else {
        configPath = WriteOffscreenConfig(c);
        if (configPath.empty()) {
            std::fprintf(stderr, "window_cpu: cannot write the offscreen screen's configuration\n");
            return 1;
        }
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configPath).c_str(), 1);
    }
    pthread_setname_np(pthread_self(), "ui");
    const std::string loadBefore = LoadAverage();

    // As `orvanta --simulate` makes it: the bus with one controller of default options.
    const std::set<int> before = ThreadIds();
    BackendOptions backendOptions;
    backendOptions.simulate = true;
    std::string error;
    const std::unique_ptr<Backend> backend = Backend::Create(backendOptions, error);
    if (!backend) {
        std::fprintf(stderr, "window_cpu: %s\n", error.c_str());
        return 1;
    }
    for (const int id : ThreadIds()) {
        if (before.count(id) == 0) NameThread(id, "sim-bus-timer");
    }

    static int appArgc = 1;
    static char appName[] = "window_cpu";
    static char* appArgv[] = {appName, nullptr};
    QApplication app(appArgc, appArgv);
    if (!configPath.empty()) std::filesystem::remove(configPath);
    // The rest as the program's window starts.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "window_cpu: the platform has no screen\n");
        return 1;
    }
    PrintedMessages messages;
    ViewerWindowStartOptions startOptions;
    startOptions.version = "window_cpu";
    const ViewerWindowStart window = StartViewerWindow(*backend, messages, startOptions);

    COrvantaDlg dialog(window.environment);
    dialog.Acquisition_().SetThreadLauncher(LaunchNamedWorker);
    PaintCounter counter(dialog.View(), &dialog);
    app.installEventFilter(&counter);
    dialog.ShowOnScreen();

    std::printf("%s on %s, %d s (load average before: %s)\n", c.name,
                qPrintable(QGuiApplication::platformName()), options.seconds, loadBefore.c_str());
    std::fflush(stdout);

    AcquisitionContext& context = dialog.Context();
    Sample start;
    Sample end;
    bool measured = false;
    bool streamedThrough = false;
    const auto take = [&](Sample& s) {
        s.when = Clock::now();
        s.processTicks = StatTicks("/proc/self/stat");
        s.threads = SampleThreads();
        s.framesDrawn = context.statistics.framesDrawn.load();
        s.paints = counter.paints;
        s.windowUpdates = counter.windowUpdates;
    };
    const auto finish = [&dialog] { dialog.OnExit(); };

    QTimer firstFrame;
    firstFrame.setInterval(20);
    Clock::time_point startedAt;
    QObject::connect(&firstFrame, &QTimer::timeout, &dialog, [&] {
        if (context.statistics.framesDrawn.load() == 0) {
            if (Clock::now() - startedAt < kFirstFrameLimit) return;
            firstFrame.stop();
            std::fprintf(stderr, "window_cpu: no frame drawn within %lld s of Start\n",
                         static_cast<long long>(kFirstFrameLimit.count()));
            finish();
            return;
        }
        firstFrame.stop();
        QTimer::singleShot(kWarmUp, Qt::PreciseTimer, &dialog, [&] {
            // The window as it is while streaming, when the platform has placed it.
            const QImage& picture = dialog.LatestPicture();
            std::printf("  screen %dx%d logical, devicePixelRatio %g; window %dx%d, "
                        "devicePixelRatio %g; signal view %dx%d; picture %dx%d pixels\n",
                        screen->geometry().width(), screen->geometry().height(),
                        screen->devicePixelRatio(), dialog.width(), dialog.height(),
                        dialog.devicePixelRatioF(), dialog.View()->width(),
                        dialog.View()->height(), picture.width(), picture.height());
            take(start);
            const std::chrono::milliseconds period = std::chrono::seconds(options.seconds);
            QTimer::singleShot(period, Qt::PreciseTimer, &dialog, [&] {
                take(end);
                measured = true;
                streamedThrough = dialog.Acquisition_().WorkerRunning() &&
                                  context.workerState.load() == WorkerState::Streaming;
                finish();
            });
        });
    });
    QTimer::singleShot(0, &dialog, [&] {
        if (auto* autoStop = qobject_cast<QCheckBox*>(dialog.Control(IDC_AUTO_STOP));
            autoStop != nullptr && autoStop->isChecked())
            autoStop->click();
        dialog.OnStart();
        if (!dialog.Acquisition_().WorkerRunning()) {
            std::fprintf(stderr, "window_cpu: Start did not start streaming\n");
            finish();
            return;
        }
        startedAt = Clock::now();
        firstFrame.start();
    });
    dialog.exec();

    if (!measured) return 1;
    PrintResult(start, end);
    std::printf("  load average after: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    if (!streamedThrough) {
        std::fprintf(stderr, "window_cpu: streaming ended before the period did\n");
        return 1;
    }
    return 0;
}

// Runs this program once per case, one after the other.
int RunEveryCase(int argc, char** argv) {
    int failures = 0;
    for (const Case& c : kCases) {
        std::vector<std::string> args(argv, argv + argc);
        args.push_back("--case");
        args.push_back(c.name);
        std::vector<char*> childArgv;
        for (std::string& arg : args) childArgv.push_back(arg.data());
        childArgv.push_back(nullptr);
        std::fflush(stdout);
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgv.data(), environ);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "window_cpu: case %s failed\n", c.name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace irtouch

int main(int argc, char** argv) {
    irtouch::Options options;
    if (!irtouch::ParseOptions(argc, argv, options)) {
        std::fputs(irtouch::kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(irtouch::kUsage, stdout);
        return 0;
    }
    if (options.x11 && std::getenv("DISPLAY") == nullptr) {
        std::fputs("window_cpu: --x11 needs DISPLAY\n", stderr);
        return 2;
    }
    if (options.oneCase != nullptr) return irtouch::RunCase(*options.oneCase, options);
    return irtouch::RunEveryCase(argc, argv);
}
