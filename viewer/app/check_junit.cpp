/*
 * Writes a check as JUnit XML, in two passes over the controllers. The first pass sorts each
 * result's findings into channel groups and counts tests, failures and errors, because the root
 * element's attributes must be written before its children. The second pass writes one suite per
 * controller from those stored groups. A controller without a result, or a run without
 * controllers, goes through a separate path that writes a single test case in error. Elements are
 * closed by hand, so each start needs its matching end in the right order.
 */
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>
#include <QXmlStreamWriter>

#include "platform/printable_text.h"
#include "viewer/app/check_report.h"

namespace irtouch {

namespace {

// XML 1.0 has no way to write most control characters, even escaped, and a name may come from
// outside the program (a port, a path); they are shown as \xNN, the rest escaped by the writer.
QString XmlText(const std::string& text) { return QString::fromStdString(PrintableText(text)); }

// One test case to be: a group, how many of the frame's channels belong to it, and its findings.
// The pointers lead into CheckResult::failed, so the result must outlive the group and its list
// must not change meanwhile.
struct GroupCase {
    ChannelGroup group;
    uint32_t channels;
    std::vector<const ChannelFinding*> failed;
};

// Splits the frame into its A channels and the remainder, leaving out a group with no channels.
// With 64 channels in the frame and channelsA 40, A gets 40 and B gets 24.
std::vector<GroupCase> GroupCases(const CheckResult& result) {
    std::vector<GroupCase> groups;
    const uint32_t inFrame = result.Channels();
    // Capping A at the frame's channel count keeps the subtraction for B from wrapping: channelsA
    // 70 in a frame of 64 gives A 64 and no B.
    const uint32_t a = std::min<uint32_t>(result.channelsA, inFrame);
    if (a > 0) groups.push_back({ChannelGroup::A, a, {}});
    if (inFrame > a) groups.push_back({ChannelGroup::B, inFrame - a, {}});
    // Findings keep the order of the result, so the positions in the failure message do too.
    for (const ChannelFinding& f : result.failed)
        for (GroupCase& g : groups)
            if (g.group == f.group) g.failed.push_back(&f);
    return groups;
}

// Gives, for two findings at positions 3 and 17 in a group of 40, "2 of 40 channels fail: 3 17".
std::string FailureMessage(const GroupCase& g) {
    std::string text = std::to_string(g.failed.size()) + " of " + std::to_string(g.channels) +
                       " channels fail:";
    for (const ChannelFinding* f : g.failed) text += " " + std::to_string(f->position);
    return text;
}

// One line per finding. The failures are set against the frames of the result, not against the
// channels of the group as in the message.
std::string FailureDetail(const CheckResult& result, const GroupCase& g) {
    std::string text;
    for (const ChannelFinding* f : g.failed) {
        text += std::string(GroupName(f->group)) + " " + std::to_string(f->position) +
                " (index " + std::to_string(f->index) + "): failed in " +
                std::to_string(f->failures) + " of " + std::to_string(result.frames) +
                " frames, reference " + std::to_string(f->reference) + ", lowest " +
                std::to_string(f->lowest) +
                (f->underFloor ? ", at or below the floor from the first frame" : "") + "\n";
    }
    return text;
}

// QString::number uses the C locale, so the decimal separator is a point whatever the user's
// settings: 2.5 becomes "2.500".
QString Seconds(double seconds) { return QString::number(seconds, 'f', 3); }

// Which run and which controller: what a station files a result under. The port and the identity
// are properties rather than the classname, which report viewers split at its dots.
void WriteProperties(QXmlStreamWriter& out, const CheckReport& report,
                     const ControllerCheck* check) {
    // Values are copied into strings here and escaped once, in the loop at the end. Properties
    // that are not known are left out rather than written empty.
    std::vector<std::pair<const char*, std::string>> properties = {
        {"tool", report.run.tool},
        {"toolVersion", report.run.toolVersion},
        {"station", report.run.labels.station},
    };
    if (report.run.labels.unit) properties.push_back({"unit", *report.run.labels.unit});
    // A null check means that the run has no controller to name; only the run's own properties are
    // written then.
    if (check != nullptr) {
        const AttachedController& controller = check->controller;
        if (!controller.port.empty()) properties.push_back({"port", controller.port});
        // The ids are skipped only when both are zero; if just one is zero, both are still
        // written.
        if (controller.attributes.vendorId != 0 || controller.attributes.productId != 0) {
            properties.push_back({"vendorId", HexId(controller.attributes.vendorId)});
            properties.push_back({"productId", HexId(controller.attributes.productId)});
        }
        if (!controller.instanceId.empty()) properties.push_back({"instance", controller.instanceId});
        if (controller.serial) properties.push_back({"serial", *controller.serial});
        if (check->result) {
            const CheckResult& result = *check->result;
            properties.push_back({"frames", std::to_string(result.frames)});
            properties.push_back({"rule", result.rule});
            properties.push_back({"floor", std::to_string(result.floor)});
            properties.push_back({"tolerance", std::to_string(result.tolerancePercent) + "%"});
        }
    }
    out.writeStartElement("properties");
    for (const auto& [name, value] : properties) {
        out.writeStartElement("property");
        out.writeAttribute("name", name);
        out.writeAttribute("value", XmlText(value));
        out.writeEndElement();
    }
    out.writeEndElement();  // properties
}

// Opens the element and leaves it open: the caller adds the children and the closing tag. The
// attributes must be complete before the first child, as the writer cannot return to a start tag.
void StartSuite(QXmlStreamWriter& out, const CheckReport& report, const QString& name,
                std::size_t tests, std::size_t failures, std::size_t errors, double seconds) {
    out.writeStartElement("testsuite");
    out.writeAttribute("name", name);
    out.writeAttribute("tests", QString::number(tests));
    out.writeAttribute("failures", QString::number(failures));
    out.writeAttribute("errors", QString::number(errors));
    out.writeAttribute("skipped", "0");
    out.writeAttribute("time", Seconds(seconds));
    out.writeAttribute("timestamp", QString::fromStdString(IsoUtc(report.run.started)));
    out.writeAttribute("hostname", XmlText(report.run.labels.station));
}

// A controller that gave no verdict, or a run with none to name: one test case in error, with
// the reason as its message.
void WriteNoVerdictSuite(QXmlStreamWriter& out, const CheckReport& report, const QString& suite,
                         const ControllerCheck* check, const std::string& reason,
                         double seconds) {
    // The counts say one test, no failure, one error, matching the single case written below and
    // the one that CheckJUnit adds to the totals.
    StartSuite(out, report, suite, 1, 0, 1, seconds);
    WriteProperties(out, report, check);
    out.writeStartElement("testcase");
    out.writeAttribute("classname", "check");
    out.writeAttribute("name", "check");
    out.writeAttribute("time", Seconds(seconds));
    out.writeStartElement("error");
    out.writeAttribute("message", XmlText(reason));
    out.writeAttribute("type", "no verdict");
    out.writeEndElement();  // error
    out.writeEndElement();  // testcase
    out.writeEndElement();  // testsuite
}

// The suite's name: the controller's port, which stays the same from one screen model to the
// next; the ids and the rest are properties.
QString SuiteName(const ControllerCheck& check) {
    // The port passes through XmlText here already, so callers write the name as it is.
    return check.controller.port.empty() ? QStringLiteral("controller")
                                         : "port " + XmlText(check.controller.port);
}

}  // namespace

QByteArray CheckJUnit(const CheckReport& report) {
    std::size_t tests = 0, failures = 0, errors = 0;
    std::vector<std::vector<GroupCase>> suites;
    for (const ControllerCheck& check : report.controllers) {
        if (!check.result) {
            // The empty entry keeps suites[i] in step with report.controllers[i], on which the
            // second pass relies.
            suites.emplace_back();
            ++tests;
            ++errors;
            continue;
        }
        suites.push_back(GroupCases(*check.result));
        for (const GroupCase& g : suites.back()) {
            // Tests are counted by group and not by channel: group A with five failing channels
            // adds one test and one failure.
            ++tests;
            if (!g.failed.empty()) ++failures;
        }
    }
    // The run itself then stands as one test in error, so the totals are 1 test, 0 failures, 1
    // error.
    const bool nobody = report.controllers.empty();
    if (nobody) {
        ++tests;
        ++errors;
    }

    QByteArray xml;
    // The writer appends to xml through this pointer, so the array must exist until the document
    // is ended.
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeStartElement("testsuites");
    out.writeAttribute("name", "orvanta check");
    out.writeAttribute("tests", QString::number(tests));
    out.writeAttribute("failures", QString::number(failures));
    out.writeAttribute("errors", QString::number(errors));
    out.writeAttribute("time", Seconds(report.run.seconds));
    out.writeAttribute("timestamp", QString::fromStdString(IsoUtc(report.run.started)));
    if (nobody) {
        const std::string reason =
            report.reason.empty() ? "no controller was checked" : report.reason;
        WriteNoVerdictSuite(out, report, QStringLiteral("controller"), nullptr, reason,
                            report.run.seconds);
    }
    for (std::size_t i = 0; i < report.controllers.size(); ++i) {
        const ControllerCheck& check = report.controllers[i];
        const QString suite = SuiteName(check);
        if (!check.result) {
            WriteNoVerdictSuite(out, report, suite, &check,
                                check.reason.empty() ? "no verdict" : check.reason,
                                check.seconds);
            continue;
        }
        const CheckResult& result = *check.result;
        std::size_t suiteFailures = 0;
        // Counts the failing groups again for this suite alone; summed over the suites, these
        // numbers equal the root's failures.
        for (const GroupCase& g : suites[i]) suiteFailures += g.failed.empty() ? 0 : 1;
        StartSuite(out, report, suite, suites[i].size(), suiteFailures, 0, check.seconds);
        WriteProperties(out, report, &check);
        for (const GroupCase& g : suites[i]) {
            out.writeStartElement("testcase");
            out.writeAttribute("classname", "check");
            // Named without its channel count, so that a group's history carries on across
            // screen models; the count is in the failure's message.
            out.writeAttribute("name", QStringLiteral("group %1").arg(GroupName(g.group)));
            // Every group is judged over the same frames, for the whole run.
            out.writeAttribute("time", Seconds(check.seconds));
            // A case without a failure element counts as passed, so a passing group gets only its
            // attributes.
            if (!g.failed.empty()) {
                out.writeStartElement("failure");
                out.writeAttribute("message", XmlText(FailureMessage(g)));
                out.writeAttribute("type", "failing channels");
                // The detail skips XmlText: it consists of group names, fixed words and numbers,
                // and its line ends have to stay as they are. The writer still escapes the markup
                // characters.
                out.writeCharacters(QString::fromStdString(FailureDetail(result, g)));
                out.writeEndElement();
            }
            out.writeEndElement();  // testcase
        }
        out.writeEndElement();  // testsuite
    }
    out.writeEndElement();  // testsuites
    out.writeEndDocument();
    return xml;
}

}  // namespace irtouch
