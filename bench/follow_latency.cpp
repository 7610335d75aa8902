// How late a remote screen's frames are when the following window shows them: the sender
// (`orvanta --simulate --record -`, the default simulated controller at its own pace) streams
// into the viewer's real window following the stream, and each frame's age is taken when the
// window paints it:
//
//   age = the time of the paint - (the recording's start + the frame's recorded time)
//
// The recorded time is taken by the sending worker when it hands the frame on, just after the
// frame's last report arrived and was drawn; both ends read one machine's clock. The times in a
// recording are whole milliseconds, so an age may read up to 2 ms high.
//
//   follow_latency --orvanta PATH [--minutes M] [--seconds S]
//
// Cases, one after another in one process (offscreen platform, the window 1920x1010):
//   pipe     orvanta --record - | the window, for M minutes (default 10): the ages, the frames
//            that came and any dropped; and, once a minute, the window's resident memory and
//            what the frames it keeps take (they are kept, so that Pause and the trackbar can
//            go back to any of them)
//   ssh      ssh -p PORT 127.0.0.1 orvanta --record - | the window, for S seconds (default 60),
//            through an sshd the benchmark starts on a loopback port with keys of its own (root
//            only, as sshd needs its privilege separation folder); left out, saying why, where
//            it cannot start one
//   replay   the recording the pipe case received, opened and played in the same window: the
//            age of a frame is then the time of its paint less the time it was due at the
//            recorded pace, which is what drawing and the play timer cost without a link
//
// Between sender and window a relay thread copies the stream, as `tee` would, into the file the
// replay case opens; it adds one copy of each piece to the path.

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "composition/backend.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/orvanta_dlg.h"
#include "viewer/app/recording_dialogs.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/window_start.h"
#include "tests/support/child_program.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;
using test::ChildProgram;

double WallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class QuietMessages final : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "follow_latency: the window said: %s\n", qPrintable(text));
    }
};

class OpenThis final : public RecordingDialogs {
public:
    QString path;
    QString SaveRecording(QWidget*, const QString&) override { return {}; }
    QString OpenRecording(QWidget*, const QString&) override { return path; }
};

// Calls `painted` at every paint of the drawing area.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* view, std::function<void()> painted)
        : m_view(view), m_painted(std::move(painted)) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == m_view && event->type() == QEvent::Paint) m_painted();
        return false;
    }

private:
    QWidget* m_view;
    std::function<void()> m_painted;
};

// Copies the sender's output into a pipe the window follows and into a file.
class Relay {
public:
    Relay(int from, const std::string& copyPath) : m_from(from) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        m_readEnd = fds[0];
        const int to = fds[1];
        m_thread = std::thread([this, to, copyPath] {
            std::FILE* copy = std::fopen(copyPath.c_str(), "wb");
            std::vector<char> buffer(64 * 1024);
            for (;;) {
                const ssize_t got = ::read(m_from, buffer.data(), buffer.size());
                if (got <= 0) break;
                if (copy != nullptr) std::fwrite(buffer.data(), 1, std::size_t(got), copy);
                for (ssize_t put = 0; put < got;) {
                    const ssize_t n = ::write(to, buffer.data() + put, std::size_t(got - put));
                    if (n <= 0) break;
                    put += n;
                }
            }
            if (copy != nullptr) std::fclose(copy);
            ::close(to);
        });
    }
    ~Relay() {
        if (m_thread.joinable()) m_thread.join();
        if (m_readEnd >= 0) ::close(m_readEnd);
    }
    // The path the window follows.
    std::string Path() const { return "/dev/fd/" + std::to_string(m_readEnd); }

private:
    int m_from;
    int m_readEnd = -1;
    std::thread m_thread;
};

struct Ages {
    std::vector<double> ms;
    void Print(const char* name, std::size_t came, uint64_t dropped) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, std::size_t(q * sorted.size()))];
        };
        std::printf("%-7s %8zu %8zu %8llu %8.1f %8.1f %8.1f %8.1f\n", name, came, sorted.size(),
                    static_cast<unsigned long long>(dropped), at(0.5), at(0.95), at(0.99),
                    sorted.empty() ? 0.0 : sorted.back());
        std::fflush(stdout);
    }
};

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Runs the event loop for `ms` milliseconds.
void Spin(QApplication& app, double ms) {
    const double until = SteadyMs() + ms;
    while (SteadyMs() < until) {
        app.processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(1ms);
    }
}

// An sshd on a free loopback port with a host key and a user key of its own, in `folder`.
class LoopbackSshd {
public:
    explicit LoopbackSshd(const std::filesystem::path& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_why = "sshd runs here only as root (its privilege separation folder)";
            return;
        }
        if (!std::filesystem::exists("/usr/sbin/sshd")) {
            m_why = "no /usr/sbin/sshd (Debian's openssh-server; scripts/bootstrap bench installs it)";
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories("/run/sshd", ignored);
        for (const char* key : {"host_key", "user_key"}) {
            ChildProgram keygen({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                                 (folder / key).string()});
            if (keygen.Wait() != 0) {
                m_why = "ssh-keygen failed: " + keygen.AllLines();
                return;
            }
        }
        std::filesystem::copy_file(folder / "user_key.pub", folder / "authorized_keys");
        m_port = FreePort();
        std::ofstream config(folder / "sshd_config");
        config << "Port " << m_port << "\nListenAddress 127.0.0.1\nHostKey " << (folder / "host_key").string()
               << "\nAuthorizedKeysFile " << (folder / "authorized_keys").string()
               << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nStrictModes no\n"
                  "UsePAM no\nPidFile none\n";
        config.close();
        m_sshd = std::make_unique<ChildProgram>(std::vector<std::string>{
            "/usr/sbin/sshd", "-D", "-e", "-f", (folder / "sshd_config").string()});
        // Ready once it takes a connection.
        for (int tries = 0; tries < 200; ++tries) {
            if (Accepts()) return;
            std::this_thread::sleep_for(50ms);
        }
        m_why = "sshd did not start: " + m_sshd->AllLines();
        m_sshd.reset();
    }
    ~LoopbackSshd() {
        if (m_sshd) m_sshd->Signal(SIGTERM);
    }
    bool Running() const { return m_sshd != nullptr; }
    const std::string& Why() const { return m_why; }
    std::vector<std::string> Command(const std::vector<std::string>& remote) const {
        std::vector<std::string> argv = {"/usr/bin/ssh", "-p", std::to_string(m_port), "-i",
                                         (m_folder / "user_key").string(), "-o", "BatchMode=yes",
                                         "-o", "StrictHostKeyChecking=no", "-o",
                                         "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                                         "127.0.0.1"};
        argv.insert(argv.end(), remote.begin(), remote.end());
        return argv;
    }

private:
    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }
    bool Accepts() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(s);
        return connected;
    }

    std::filesystem::path m_folder;
    int m_port = 0;
    std::unique_ptr<ChildProgram> m_sshd;
    std::string m_why;
};

struct Options {
    std::string orvanta;
    int minutes = 10;
    int seconds = 60;
};

// Follows what `sender` writes for `seconds` and measures each painted frame's age; with
// `memory`, says the window's memory once a minute.
void FollowCase(QApplication& app, COrvantaDlg& dialog, const char* name,
                const std::vector<std::string>& sender, const std::string& copyPath, int seconds,
                bool memory) {
    ChildProgram program(sender);
    if (!program.Started()) {
        std::printf("%-7s not measured: %s did not start\n", name, sender[0].c_str());
        return;
    }
    Relay relay(program.Output(), copyPath);
    const ReplayPlayer& player = dialog.Replay();
    Ages ages;
    std::size_t lastShown = SIZE_MAX;
    double warmUntil = 0;  // the first two seconds are the start, not the stream
    PaintWatch watch(dialog.View(), [&] {
        if (player.Count() == 0 || !player.Live() || player.Index() == lastShown) return;
        lastShown = player.Index();
        const double now = WallMs();
        const double recorded =
            double(player.Reader().Header().startTimeMs) + player.Reader().FrameTimeMs(lastShown);
        if (warmUntil == 0) warmUntil = now + 2000;
        if (now >= warmUntil) ages.ms.push_back(now - recorded);
    });
    app.installEventFilter(&watch);
    dialog.Follow(QString::fromStdString(relay.Path()));
    const double start = SteadyMs();
    long firstKb = 0;
    for (int minute = 1; SteadyMs() - start < seconds * 1000.0; ++minute) {
        Spin(app, std::min(60000.0, seconds * 1000.0 - (SteadyMs() - start)));
        if (!memory) continue;
        const long kb = ResidentKb();
        if (minute == 1) firstKb = kb;
        std::printf("  minute %2d: %zu frames, resident %.1f MB, the frames kept %.1f MB\n", minute,
                    player.Count(), kb / 1024.0, player.Reader().Footprint() / 1048576.0);
        std::fflush(stdout);
    }
    const long lastKb = ResidentKb();
    program.Signal(SIGINT);
    program.Wait();
    // The end of the stream reaches the window.
    for (int n = 0; n < 100 && player.Following(); ++n) Spin(app, 20);
    app.removeEventFilter(&watch);
    ages.Print(name, player.Count(), player.Reader().DroppedFrames());
    if (memory && seconds > 60)
        std::printf("  resident memory grew %.2f MB a minute after the first minute; the frames kept "
                    "%.2f MB a minute\n",
                    (lastKb - firstKb) / 1024.0 / (seconds / 60.0 - 1),
                    player.Reader().Footprint() / 1048576.0 / (seconds / 60.0));
    program.WaitForLine([](const std::string&) { return false; });  // all it said
    for (const std::string& line : program.Lines())
        if (line.find("frames dropped") != std::string::npos || line.rfind("Stopped by", 0) == 0)
            std::printf("  the sender said: %s\n", line.c_str());
}

// Opens the recording at `path` and plays it at its pace; each painted frame's age is the time
// of its paint less the time it was due.
void ReplayCase(QApplication& app, COrvantaDlg& dialog, OpenThis& files, const std::string& path,
                int seconds) {
    files.path = QString::fromStdString(path);
    dialog.OnOpen();
    const ReplayPlayer& player = dialog.Replay();
    if (!player.IsOpen() || player.Following()) {
        std::printf("replay  not measured: %s did not open\n", path.c_str());
        return;
    }
    Ages ages;
    const std::size_t frames = std::min(player.Count(), std::size_t(seconds) * 40);
    std::size_t lastShown = SIZE_MAX;
    // The player's clock, read here: Play takes its time as the time the first frame was due.
    int64_t playedAt = -1;
    bool playing = false;
    dialog.SetReplayClock([&] {
        const auto now = static_cast<int64_t>(SteadyMs());
        if (playing && playedAt < 0) playedAt = now;
        return now;
    });
    PaintWatch watch(dialog.View(), [&] {
        if (playedAt < 0 || player.Index() == lastShown || player.Index() >= frames) return;
        lastShown = player.Index();
        const double due = double(playedAt) + (player.Reader().FrameTimeMs(lastShown) -
                                               player.Reader().FrameTimeMs(0));
        ages.ms.push_back(SteadyMs() - due);
    });
    app.installEventFilter(&watch);
    playing = true;
    dialog.OnPlay();
    const double until = SteadyMs() + player.Reader().FrameTimeMs(frames - 1) + 200;
    while (player.Playing() && SteadyMs() < until) app.processEvents(QEventLoop::AllEvents, 5);
    dialog.OnPause();
    app.removeEventFilter(&watch);
    ages.Print("replay", frames, 0);
}

int Run(const Options& options) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    BackendOptions backendOptions;
    backendOptions.simulate = true;
    std::string error;
    const std::unique_ptr<Backend> backend = Backend::Create(backendOptions, error);
    if (!backend) {
        std::fprintf(stderr, "follow_latency: %s\n", error.c_str());
        return 1;
    }
    static int appArgc = 1;
    static char appName[] = "follow_latency";
    static char* appArgv[] = {appName, nullptr};
    QApplication app(appArgc, appArgv);
    QuietMessages messages;
    OpenThis files;
    ViewerWindowStartOptions startOptions;
    startOptions.version = "follow_latency";
    ViewerWindowStart window = StartViewerWindow(*backend, messages, startOptions);
    window.environment.files = &files;
    COrvantaDlg dialog(window.environment);
    dialog.resize(1920, 1010);
    dialog.show();

    char folderTemplate[] = "/tmp/follow_latency-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) return 1;
    const std::filesystem::path folder = folderTemplate;
    const std::vector<std::string> sender = {options.orvanta, "--simulate", "--record", "-"};

    const auto loadAverage = [] {
        std::ifstream file("/proc/loadavg");
        std::string one, five, fifteen;
        file >> one >> five >> fifteen;
        return one + " " + five + " " + fifteen;
    };
    std::printf("load average before: %s\n", loadAverage().c_str());
    std::printf("the age of each frame when the following window paints it, ms (after the first 2 s)\n");
    std::printf("%-7s %8s %8s %8s %8s %8s %8s %8s\n", "case", "came", "painted", "dropped", "median",
                "p95", "p99", "max");
    const std::string received = (folder / "received.dircd").string();
    FollowCase(app, dialog, "pipe", sender, received, options.minutes * 60, true);
    {
        LoopbackSshd sshd(folder);
        if (sshd.Running())
            FollowCase(app, dialog, "ssh", sshd.Command({options.orvanta, "--simulate", "--record", "-"}),
                       (folder / "ssh.dircd").string(), options.seconds, false);
        else
            std::printf("ssh     not measured: %s\n", sshd.Why().c_str());
    }
    ReplayCase(app, dialog, files, received, options.seconds);
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

}  // namespace
}  // namespace irtouch

int main(int argc, char** argv) {
    irtouch::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--orvanta" && i + 1 < argc) options.orvanta = argv[++i];
        else if (a == "--minutes" && i + 1 < argc) options.minutes = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) options.seconds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: follow_latency --orvanta PATH [--minutes M] [--seconds S]\n");
            return 2;
        }
    }
    if (options.orvanta.empty() || options.minutes < 1 || options.seconds < 5) {
        std::fprintf(stderr, "usage: follow_latency --orvanta PATH [--minutes M] [--seconds S]\n");
        return 2;
    }
    options.orvanta = std::filesystem::absolute(options.orvanta).string();
    return irtouch::Run(options);
}
