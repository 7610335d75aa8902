/*
 * Runs the channel check on simulated controllers and compares what it leaves behind: the exit
 * status, the console text and the JSON and JUnit reports. Most tests go through Check, which
 * builds a bus from an option string, freezes the clock and collects the output in memory; the
 * runs over several controllers build their own bus and lister. Reports go to a temporary folder
 * and are parsed back once the run has returned. A pass, a failure and a run without a verdict
 * each have their own status, and most expectations turn on that difference.
 */
#include "viewer/app/headless_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/sim_bus.h"
#include "platform/port_filter.h"
#include "sim/sim_device_lister.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"
#include "viewer/app/check_report.h"

namespace irtouch {
namespace {

// What a run leaves on its output stream, with its exit status. Lines that a test sends to
// capture.errors are not in the text.
struct Checked {
    int status;
    std::string text;
};

// A check on a simulated bus. Time stands still, so only the worker's own progress ends it.
Checked Check(const std::string& simulate, CheckRunOptions options) {
    sim::SimOptionsResult parsed = sim::ParseSimOptions(simulate);
    EXPECT_TRUE(parsed.options) << parsed.error;
    sim::SimBus bus(*parsed.options);
    // Replaces any clock the caller set. The first hook gives the present, the same instant at
    // each call, so no stall limit can run out; the second is the wait between two looks at the
    // worker.
    options.capture.clock = {[] { return std::chrono::steady_clock::time_point{}; },
                             [](CaptureWake&) {
                                 // Nothing is timed by this pause; it leaves the processor to the
                                 // worker.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }};
    // A count left at 0 becomes 50, and the expected tables rely on it: a channel dead from the
    // 11th frame fails in 50 - 10 = 40 frames.
    if (options.capture.frames == 0) options.capture.frames = 50;
    test::MemoryFile out;
    Checked result;
    result.status = RunHeadlessCheck(bus, nullptr, options, out.file);
    result.text = out.Take();
    return result;
}

// A plain substring search, so an expectation can leave out the parts of the output that vary or
// do not matter to it.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened reads as empty. Parsed as JSON that gives an empty object, so the
// comparisons fail instead of the test crashing.
QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The failing row works out as follows. Channels 5 and 410 have references 0 and 15, both under
// the floor of 32, so they fail in all 50 frames. Channel 450 has a reference of 193 and fails in
// 40 frames, well over the tolerance of 20%, which is 10 frames. Positions count within the group:
// group A has 400 channels, so index 410 is position 10 of group B.
TEST(HeadlessCheck, VerdictsAndExitStatus) {
    const struct {
        const char* simulate;
        int status;
        // Needs only to occur somewhere in the output. The unplugged case leaves out the number of
        // judged frames for that reason.
        std::string expected;
    } cases[] = {
        {"latency_us=0", kCheckPassed,
         "Check of 50 frames: rule reldiff:25%, floor 32, tolerance 20% of the frames\n"
         "PASS: all 640 channels pass\n"},
        // Dead from the start, weak under the floor, dead from the 11th frame of 50.
        {"latency_us=0,dead=5+450@11,weak=410:10", kCheckFailed,
         "group  position  index  failures  reference  lowest\n"
         "A             5      5        50          0       0  at or below the floor from the "
         "first frame\n"
         "B            10    410        50         15       2  at or below the floor from the "
         "first frame\n"
         "B            50    450        40        193       0\n"
         "FAIL: 3 of 640 channels fail\n"},
        {"vid=0x1234,latency_us=0", kCheckNoVerdict, "No verdict: 0 of 50 frames were judged\n"},
        {"latency_us=0,fault=unplug@100", kCheckNoVerdict, "frames were judged\n"},
        // A lost reply to the greeting is asked again once, as Start is pressed again in the
        // window; a second one is no verdict.
        {"latency_us=0,fault=noreply@1", kCheckPassed,
         "supported...... (asking once more)\n"},
        {"latency_us=0,fault=noreply@1+2", kCheckNoVerdict,
         "No verdict: 0 of 50 frames were judged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulate);
        // Default options: the first row's expected text spells out the rule, floor and tolerance
        // that these give.
        const Checked result = Check(c.simulate, {});
        EXPECT_EQ(result.status, c.status) << result.text;
        EXPECT_TRUE(Contains(result.text, c.expected)) << result.text;
    }
}

// On a flat signal of 100 with the rule abs:40, a healthy channel stays above the limit. Channel
// 7, weakened to 30, and channel 450, dead, fall below it in each frame, so one channel fails in
// each group and both reports have something to show for A and for B.
TEST(HeadlessCheck, ReportsForTestStations) {
    const test::TempFolder folder;
    CheckRunOptions options;
    options.jsonPath = folder.File("check.json");
    options.junitPath = folder.File("check.xml");
    options.settings.rule = CheckRule{CheckRule::Kind::Abs, 40};
    // The station comes first, then the unit. The station returns as the JUnit hostname too, and
    // the unit as a property.
    options.labels = {"line 2", "SN-00417"};
    options.toolVersion = "9.8.7";
    const Checked result =
        Check("latency_us=0,signal=flat:100,dead=450,weak=7:30,port=3-1.2,serial=AB-77", options);
    // The reports are worth reading only if the run reached its verdict, so another status ends
    // the test here.
    ASSERT_EQ(result.status, kCheckFailed) << result.text;
    EXPECT_TRUE(Contains(result.text, "JSON report written to " + options.jsonPath + "\n"));

    // The run and the unit, then the verdict of the one controller.
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(options.jsonPath)).object();
    // A number of its own, separate from toolVersion, which repeats the text passed in the
    // options.
    EXPECT_EQ(json["version"].toInt(), 1);
    EXPECT_EQ(json["tool"].toString(), "orvanta");
    EXPECT_EQ(json["toolVersion"].toString(), "9.8.7");
    EXPECT_EQ(json["command"].toString(), "check");
    EXPECT_EQ(json["station"].toString(), "line 2");
    EXPECT_EQ(json["unit"].toString(), "SN-00417");
    // The start differs from run to run, so only its form is checked: a UTC time with
    // milliseconds. The same string must come back as the JUnit timestamp below.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(json["started"].toString())
                    .hasMatch())
        << json["started"].toString().toStdString();
    // The duration depends on the machine, and zero is accepted.
    EXPECT_GE(json["seconds"].toDouble(), 0.0);
    EXPECT_EQ(json["verdict"].toString(), "fail");
    // A reason belongs to a run without a verdict. A failed run has a verdict, so the field is
    // there but null.
    EXPECT_TRUE(json["reason"].isNull());
    EXPECT_EQ(json["frames"].toInt(), 50);
    const QJsonArray controllers = json["controllers"].toArray();
    ASSERT_EQ(controllers.size(), 1);
    const QJsonObject unit = controllers[0].toObject();
    EXPECT_EQ(unit["port"].toString(), "3-1.2");
    EXPECT_EQ(unit["vendorId"].toString(), "1AAD");
    EXPECT_EQ(unit["productId"].toString(), "000F");
    EXPECT_EQ(unit["instance"].toString(), "USB\\VID_1AAD&PID_000F\\3-1.2");
    EXPECT_EQ(unit["serial"].toString(), "AB-77");
    EXPECT_EQ(unit["verdict"].toString(), "fail");
    EXPECT_EQ(unit["rule"].toString(), "abs:40");
    // Failed channels come in the order of their index, 7 before 450, and the lookups below depend
    // on it.
    const QJsonArray failed = unit["failed"].toArray();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].toObject(),
              (QJsonObject{{"index", 7}, {"group", "A"}, {"position", 7}, {"failures", 50},
                           {"reference", 30}, {"lowest", 30}}));
    EXPECT_EQ(failed[1].toObject()["index"].toInt(), 450);
    EXPECT_EQ(failed[1].toObject()["group"].toString(), "B");
    // Index 450 less the 400 channels of group A is position 50 in group B.
    EXPECT_EQ(failed[1].toObject()["position"].toInt(), 50);

    // A suite for the controller, named by its port, with the run's time and place; its identity
    // as properties; a case for each group, named without its channel count, the failing
    // channels in its failure.
    QXmlStreamReader xml(ReadAll(options.junitPath));
    // Each list is filled in document order, so the comparisons after the loop check the order of
    // the elements as well as their content.
    QStringList suites, cases, failures, properties;
    while (!xml.atEnd()) {
        // Attributes exist on start elements alone; end tags and text are passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("testsuite")) {
            suites << a.value("name").toString() + " " + a.value("failures").toString() + " " +
                          a.value("hostname").toString();
            // Both reports describe one run and must agree on when it started.
            EXPECT_EQ(a.value("timestamp").toString(), json["started"].toString());
            EXPECT_FALSE(a.value("time").isEmpty());
        }
        if (name == QLatin1String("testcase")) {
            cases << a.value("classname").toString() + "/" + a.value("name").toString();
            EXPECT_FALSE(a.value("time").isEmpty());
        }
        if (name == QLatin1String("property"))
            properties << a.value("name").toString() + "=" + a.value("value").toString();
        if (name == QLatin1String("failure")) failures << a.value("message").toString();
    }
    // The loop also ends when the reader meets malformed XML, so without this check a broken
    // report could pass for a short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(suites, QStringList{"port 3-1.2 2 line 2"});
    EXPECT_EQ(cases, (QStringList{"check/group A", "check/group B"}));
    // The messages name channels by position within the group: index 450 appears as 50.
    EXPECT_EQ(failures, (QStringList{"1 of 400 channels fail: 7", "1 of 240 channels fail: 50"}));
    // Looks for each property by itself, so their order does not matter and a further property
    // would not fail the test.
    for (const char* property :
         {"tool=orvanta", "toolVersion=9.8.7", "station=line 2", "unit=SN-00417", "port=3-1.2",
          "vendorId=1AAD", "productId=000F", "serial=AB-77", "rule=abs:40"})
        EXPECT_TRUE(properties.contains(property)) << property;
}

// The reports' files are made before the controller is greeted, so a target that cannot be
// written costs no run; one that fails when written leaves the verdict on the console but gives
// no verdict by status.
TEST(HeadlessCheck, AReportThatCannotBeWrittenGivesNoVerdict) {
    const test::TempFolder folder;
    CheckRunOptions early;
    early.junitPath = folder.File("no-such-folder/check.xml");
    const Checked before = Check("latency_us=0", early);
    EXPECT_EQ(before.status, kCheckNoVerdict);
    // The whole output is compared, not a part of it: a greeting or a streamed frame would have
    // added lines.
    EXPECT_EQ(before.text, "Cannot write the JUnit report: " + early.junitPath + ": " +
                               std::strerror(ENOENT) + "\n");

    // A named pipe is taken only with a reader, before anything streams, and then held open, so
    // that its reader gets the whole report.
    CheckRunOptions piped;
    piped.jsonPath = folder.File("report.pipe");
    if (!test::MakeNamedPipe(piped.jsonPath)) GTEST_SKIP() << "this system has no named pipes";
    const Checked unread = Check("latency_us=0", piped);
    EXPECT_EQ(unread.status, kCheckNoVerdict);
    EXPECT_EQ(unread.text, "Cannot write the JSON report: " + piped.jsonPath +
                               ": a named pipe that no program is reading from\n");
    // The reader has to be open before the second run starts, since the run above was refused for
    // want of one.
    test::PipeReader reader(piped.jsonPath);
    ASSERT_TRUE(reader.IsOpen());
    const Checked read = Check("latency_us=0", piped);
    EXPECT_EQ(read.status, kCheckPassed) << read.text;
    // The read follows the run on this same thread, so the report waits in the pipe until then.
    // The buffer of 65536 bytes is far larger than a report on one controller that passes.
    QByteArray report(1 << 16, '\0');
    const long long got = reader.Read(report.data(), static_cast<std::size_t>(report.size()));
    // Stops on an error or an empty pipe, so that the truncation below gets a positive length.
    ASSERT_GT(got, 0);
    // Cuts off the unused zero bytes, which the JSON parser would reject after the end of the
    // document.
    report.truncate(got);
    EXPECT_EQ(QJsonDocument::fromJson(report).object()["verdict"].toString(), "pass");

    if (test::FullDevice().empty()) GTEST_SKIP() << "no /dev/full here";
    CheckRunOptions full;
    full.jsonPath = "/dev/full";
    const Checked after = Check("latency_us=0", full);
    EXPECT_EQ(after.status, kCheckNoVerdict);
    // The verdict is printed before the report is written, so PASS stands on the console although
    // the status says no verdict.
    EXPECT_TRUE(Contains(after.text, "PASS: all 640 channels pass\n"
                                     "Cannot write the JSON report: /dev/full: " +
                                         std::string(std::strerror(ENOSPC)) + "\n"))
        << after.text;
}

// Builds a report by hand, without a bus, because only the writing of the XML matters here and the
// port name has to hold characters that no simulated port in these tests has.
TEST(CheckJUnit, NamesFromOutsideAreEscapedAndControlCharactersShown) {
    CheckResult result;
    result.frames = 3;
    result.channelsA = 2;
    result.rule = "abs:32";
    CheckReport report;
    report.controllers.push_back({});
    report.controllers[0].controller.port = "<1> & \"2\" \x01\x7F";
    report.controllers[0].result = result;
    // Parsing undoes the escaping, so markup characters and quotes must come back exactly as they
    // went in.
    QXmlStreamReader xml(CheckJUnit(report));
    QString suite;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("testsuite"))
            suite = xml.attributes().value("name").toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // XML 1.0 does not allow the character 0x01 even when escaped, so it is shown as the four
    // visible characters \x01. The delete character 0x7F is shown the same way.
    EXPECT_EQ(suite.toStdString(), "port <1> & \"2\" \\x01\\x7F");
}

// Every controller at once: each judged on its own, the whole failing when one fails, and reports
// that hold each under its port.
TEST(HeadlessCheck, EveryControllerAtOnce) {
    const test::TempFolder folder;
    CheckRunOptions options;
    // These runs do not go through Check, so they need a frozen clock of their own.
    options.capture.clock = {[] { return std::chrono::steady_clock::time_point{}; },
                             [](CaptureWake&) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }};
    // A channel dead from the start therefore shows 30 failures below, not the 50 of the other
    // tests.
    options.capture.frames = 30;
    options.jsonPath = folder.File("all.json");
    options.junitPath = folder.File("all.xml");
    // Each call has a fresh bus but writes to the same two report paths, so the reports of one run
    // must be read before the next call. The text comes back through the reference; an expectation
    // may stream it after the call because its message is built only once the comparison has
    // failed.
    const auto run = [&](const std::string& simulate, std::string& text) {
        sim::SimOptionsResult parsed = sim::ParseSimOptions(simulate);
        EXPECT_TRUE(parsed.options) << parsed.error;
        sim::SimBus bus(*parsed.options);
        // The lister must look at the same bus as the run, or the controllers listed would not be
        // the ones checked.
        sim::SimDeviceLister lister(bus);
        test::MemoryFile out;
        const int status = RunCheckOnEveryController(bus, lister, options, out.file);
        text = out.Take();
        return status;
    };

    std::string text;
    // The first controller names no port and gets 1-1.
    EXPECT_EQ(run("latency_us=0;latency_us=0,dead=7,port=2-1", text), kCheckFailed) << text;
    // Lines from one controller's run carry its port in brackets. They are looked up one at a
    // time, so the test does not depend on how the lines of the two runs mix.
    EXPECT_TRUE(Contains(text, "[2-1] A             7      7        30")) << text;
    EXPECT_TRUE(Contains(text, "[1-1] USB\\VID_1AAD&PID_000F\\1-1\n")) << text;
    // The closing summary has a fixed order, by port, with the verdict on the whole last, so it
    // can be compared as one block.
    EXPECT_TRUE(Contains(text, "1-1  PASS: all 640 channels pass\n2-1  FAIL: 1 of 640 channels "
                               "fail\nFAIL: 2 controllers checked\n"))
        << text;
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(options.jsonPath)).object();
    EXPECT_EQ(json["verdict"].toString(), "fail");
    const QJsonArray controllers = json["controllers"].toArray();
    // The lookups by index below need both entries.
    ASSERT_EQ(controllers.size(), 2);
    EXPECT_EQ(controllers[0].toObject()["port"].toString(), "1-1");
    EXPECT_EQ(controllers[0].toObject()["verdict"].toString(), "pass");
    EXPECT_EQ(controllers[1].toObject()["port"].toString(), "2-1");
    EXPECT_EQ(controllers[1].toObject()["failed"].toArray()[0].toObject()["index"].toInt(), 7);
    const QByteArray junit = ReadAll(options.junitPath);
    EXPECT_TRUE(junit.contains("<testsuite name=\"port 1-1\"")) << junit.data();
    EXPECT_TRUE(junit.contains("<testsuite name=\"port 2-1\"")) << junit.data();

    // One that gives no verdict (it leaves the bus) leaves the whole without one.
    EXPECT_EQ(run("latency_us=0;latency_us=0,fault=unplug@60", text), kCheckNoVerdict) << text;
    // The second controller, given no port, gets 1-2. It leaves after 60 reports, before the 30
    // frames are complete.
    EXPECT_TRUE(Contains(text, "1-2  no verdict: Streaming ended after ")) << text;
    const QJsonObject partly = QJsonDocument::fromJson(ReadAll(options.jsonPath)).object();
    EXPECT_EQ(partly["verdict"].toString(), "none");
    const QJsonObject unjudged = partly["controllers"].toArray()[1].toObject();
    EXPECT_EQ(unjudged["port"].toString(), "1-2");
    EXPECT_EQ(unjudged["verdict"].toString(), "none");
    EXPECT_TRUE(unjudged["reason"].toString().startsWith("Streaming ended after "));
    // The unjudged controller stays in the JUnit report, as an error.
    const QByteArray partlyJunit = ReadAll(options.junitPath);
    // Three tests: the two group cases of the controller that passed and one case for the
    // controller that could not be judged. That one counts as an error and not as a failure,
    // because no channel of it was found bad.
    EXPECT_TRUE(partlyJunit.contains("<testsuites name=\"orvanta check\" tests=\"3\" "
                                     "failures=\"0\" errors=\"1\" time="))
        << partlyJunit.data();
    EXPECT_TRUE(partlyJunit.contains("<error message=\"Streaming ended after ")) << partlyJunit.data();

    // A failing unit beside an unjudged one: the failure is what the status says.
    EXPECT_EQ(run("latency_us=0,dead=7;latency_us=0,fault=unplug@60", text), kCheckFailed) << text;
    // A failure outranks a missing verdict, and a missing verdict outranks a pass. The unjudged
    // controller keeps its line in the summary even when the status speaks of the other one.
    EXPECT_TRUE(Contains(text, "1-2  no verdict: ")) << text;

    // A device with the collection but ids the viewer does not know is not checked either.
    EXPECT_EQ(run("vid=0x1234,latency_us=0", text), kCheckNoVerdict);
    EXPECT_TRUE(Contains(text, "1-1  no verdict: ")) << text;

    // A bus made without options has no controller on it.
    sim::SimBus empty;
    sim::SimDeviceLister none(empty);
    // The console text of this run is not looked at, only its status and reports.
    std::FILE* out = std::fopen("/dev/null", "w");
    EXPECT_EQ(RunCheckOnEveryController(empty, none, options, out), kCheckNoVerdict);
    std::fclose(out);
    const QJsonObject nothing = QJsonDocument::fromJson(ReadAll(options.jsonPath)).object();
    EXPECT_EQ(nothing["verdict"].toString(), "none");
    EXPECT_EQ(nothing["reason"].toString(), "no controller is attached: there is nothing to check");
    // With no controller to hang it on, the missing verdict still counts as one error in the JUnit
    // report, so a station reading just that file does not take it for a pass.
    EXPECT_TRUE(ReadAll(options.junitPath).contains("errors=\"1\""));
}

// A check that gives no verdict still leaves reports that parse and say why, so that a station
// reading only the reports never finds an empty file.
TEST(HeadlessCheck, NoVerdictIsAReportWithItsReason) {
    const test::TempFolder folder;
    const struct {
        const char* simulate;
        int stopSignal;      // the signal the run is asked to stop by, or 0
        const char* reason;  // the start of the reason
        // A run ended by a signal reports 128 plus the signal number, as shells do: 130 for
        // SIGINT, which is 2, and 143 for SIGTERM, which is 15. The other rows end with the
        // ordinary status for no verdict.
        int status;
    } cases[] = {
        {"vid=0x1234,latency_us=0", 0, "No device connected, please try again......",
         kCheckNoVerdict},
        // Not "No device connected": the controller is there, waiting for an image.
        {"mode=download,latency_us=0", 0,
         "the controller at port 2-4 is in download mode: it gives no signals until an image is "
         "written (kestrune --device 2-4 --download FILE)",
         kCheckNoVerdict},
        {"latency_us=0,fault=unplug@100", 0, "Streaming ended after ", kCheckNoVerdict},
        {"latency_us=0", SIGINT, "Interrupted by SIGINT after ", 128 + SIGINT},
        {"latency_us=0", SIGTERM, "Interrupted by SIGTERM after ", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Fresh options for each case, so a stop signal set for one does not carry over. The two
        // report files are reused and written anew by each run.
        CheckRunOptions options;
        options.jsonPath = folder.File("none.json");
        options.junitPath = folder.File("none.xml");
        options.labels = {"line 2", "SN-1"};
        // The hook names the signal from the first time it is asked, so the run is stopped before
        // its 50 frames are done. It holds a reference to the row, which outlives the run.
        if (c.stopSignal != 0) options.capture.stopSignal = [&c] { return c.stopSignal; };
        // The port is added to each row's options, which is why the reason for download mode can
        // name 2-4.
        const Checked result = Check(std::string(c.simulate) + ",port=2-4", options);
        EXPECT_EQ(result.status, c.status) << result.text;
        QJsonParseError error;
        const QJsonObject json =
            QJsonDocument::fromJson(ReadAll(options.jsonPath), &error).object();
        // An empty or cut-off file would also give a JSON object, just an empty one, so the
        // parser's own result is checked first.
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(json["verdict"].toString(), "none");
        // Compares the start alone, since some reasons go on with details such as the number of
        // frames reached.
        EXPECT_TRUE(json["reason"].toString().startsWith(c.reason)) << result.text;
        EXPECT_FALSE(json["reason"].toString().isEmpty());
        // This is the number of frames asked for, not the number judged: it stays 50 even when no
        // frame arrived.
        EXPECT_EQ(json["frames"].toInt(), 50);
        EXPECT_EQ(json["unit"].toString(), "SN-1");
        // The controller that was there is named, whether or not it streamed.
        const QJsonArray controllers = json["controllers"].toArray();
        ASSERT_EQ(controllers.size(), 1);
        EXPECT_EQ(controllers[0].toObject()["port"].toString(), "2-4");
        EXPECT_FALSE(controllers[0].toObject()["vendorId"].toString().isEmpty());
        EXPECT_EQ(controllers[0].toObject()["verdict"].toString(), "none");
        // With one controller, the run and its controller give the same reason.
        EXPECT_EQ(controllers[0].toObject()["reason"], json["reason"]);

        QXmlStreamReader xml(ReadAll(options.junitPath));
        QString errors, message;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            // The root element holds the total for the whole report; the message stands on the
            // error element further in.
            if (xml.name() == QLatin1String("testsuites"))
                errors = xml.attributes().value("errors").toString();
            if (xml.name() == QLatin1String("error"))
                message = xml.attributes().value("message").toString();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ(errors, "1");
        EXPECT_TRUE(message.startsWith(c.reason)) << message.toStdString();
    }

    // No controller at all: the run itself carries the reason.
    sim::SimBus empty;
    CheckRunOptions options;
    options.jsonPath = folder.File("nobody.json");
    options.capture.frames = 5;
    options.capture.clock = {[] { return std::chrono::steady_clock::time_point{}; },
                             [](CaptureWake&) {}};
    test::MemoryFile out;
    EXPECT_EQ(RunHeadlessCheck(empty, nullptr, options, out.file), kCheckNoVerdict);
    const QJsonObject nobody = QJsonDocument::fromJson(ReadAll(options.jsonPath)).object();
    EXPECT_EQ(nobody["verdict"].toString(), "none");
    // The list is present but empty, so the reason can stand only at the top level.
    EXPECT_EQ(nobody["controllers"].toArray().size(), 0);
    EXPECT_TRUE(nobody["reason"].toString().startsWith("No device connected")) << out.Take();
}

// With the report on standard output nothing else may be written there: the lines for people
// go to their own stream, the failures to the error stream.
TEST(HeadlessCheck, FailuresGoToTheErrorStream) {
    // Declared before the run and read after it, since the run writes to this file through the
    // options.
    test::MemoryFile errors;
    CheckRunOptions options;
    options.capture.errors = errors.file;
    const Checked result = Check("latency_us=0,fault=unplug@100", options);
    EXPECT_EQ(result.status, kCheckNoVerdict);
    const std::string said = errors.Take();
    EXPECT_TRUE(Contains(said, "Streaming ended after ")) << said;
    EXPECT_TRUE(Contains(said, "No verdict: ")) << said;
    // A failure must move to the error stream, not be copied there.
    EXPECT_FALSE(Contains(result.text, "Streaming ended after ")) << result.text;
    // Ordinary progress stays on the output stream.
    EXPECT_TRUE(Contains(result.text, "It is outputing base signal......")) << result.text;
}

// With several controllers visible, a run on one needs a choice; narrowed to a port, it has one.
TEST(HeadlessCheck, SeveralControllersNeedAChoice) {
    sim::SimOptionsResult parsed = sim::ParseSimOptions("port=1-1;port=1-2;port=2-1");
    ASSERT_TRUE(parsed.options) << parsed.error;
    sim::SimBus bus(*parsed.options);
    // The refusal text is made from this list, so its ports come out in the order listed here.
    const std::vector<AttachedController> visible = ListControllerPorts(bus, ChannelKind::Viewer);
    // The flag decides whether the advice to use --all is added; the rest of the sentence is the
    // same in both cases.
    EXPECT_EQ(SeveralControllersRefusal(visible, true),
              "3 controllers are attached, at ports 1-1, 1-2, 2-1: choose one with --device "
              "PORT, or check every one with --all");
    EXPECT_EQ(SeveralControllersRefusal(visible, false),
              "3 controllers are attached, at ports 1-1, 1-2, 2-1: choose one with --device PORT");
    // The filter wraps the same bus and shows one port of the three. An empty string means there
    // is nothing to refuse.
    PortFilteredPlatform one(bus, "1-2");
    EXPECT_EQ(SeveralControllersRefusal(ListControllerPorts(one, ChannelKind::Viewer), true), "");
}

}  // namespace
}  // namespace irtouch
