#include <QString>
#include <algorithm>
#include <utility>
#include <QXmlStreamWriter>

#include "platform/printable_text.h"
#include "viewer/app/check_report.h"

namespace irtouch {

namespace {

// XML 1.0 has no way to write most control characters, even escaped, and a name may come from
// outside the program (a port, a path); they are shown as \xNN, the rest escaped by the writer.
QString XmlText(const std::string& text) { return QString::fromStdString(PrintableText(text)); }

struct GroupCase {
    ChannelGroup group;
    uint32_t channels;
    std::vector<const ChannelFinding*> failed;
};

std::vector<GroupCase> GroupCases(const CheckResult& result) {
    std::vector<GroupCase> groups;
    const uint32_t inFrame = result.Channels();
    const uint32_t a = std::min<uint32_t>(result.channelsA, inFrame);
    if (a > 0) groups.push_back({ChannelGroup::A, a, {}});
    if (inFrame > a) groups.push_back({ChannelGroup::B, inFrame - a, {}});
    for (const ChannelFinding& f : result.failed)
        for (GroupCase& g : groups)
            if (g.group == f.group) g.failed.push_back(&f);
    return groups;
}

std::string FailureMessage(const GroupCase& g) {
    std::string text = std::to_string(g.failed.size()) + " of " + std::to_string(g.channels) +
                       " channels fail:";
    for (const ChannelFinding* f : g.failed) text += " " + std::to_string(f->position);
    return text;
}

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

// A controller that gave no verdict: one test case in error, with the reason as its message.
void WriteNoVerdictSuite(QXmlStreamWriter& out, const QString& suite, const std::string& reason) {
    out.writeStartElement("testsuite");
    out.writeAttribute("name", suite);
    out.writeAttribute("tests", "1");
    out.writeAttribute("failures", "0");
    out.writeAttribute("errors", "1");
    out.writeAttribute("skipped", "0");
    out.writeStartElement("testcase");
    out.writeAttribute("classname", suite);
    out.writeAttribute("name", "check");
    out.writeStartElement("error");
    out.writeAttribute("message", XmlText(reason));
    out.writeAttribute("type", "no verdict");
    out.writeEndElement();  // error
    out.writeEndElement();  // testcase
    out.writeEndElement();  // testsuite
}

}  // namespace

QByteArray CheckJUnit(const std::vector<ControllerCheck>& checks) {
    std::size_t tests = 0, failures = 0, errors = 0;
    std::vector<std::vector<GroupCase>> suites;
    for (const ControllerCheck& check : checks) {
        if (!check.result) {
            suites.emplace_back();
            ++tests;
            ++errors;
            continue;
        }
        suites.push_back(GroupCases(*check.result));
        for (const GroupCase& g : suites.back()) {
            ++tests;
            if (!g.failed.empty()) ++failures;
        }
    }

    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeStartElement("testsuites");
    out.writeAttribute("name", "orvanta check");
    out.writeAttribute("tests", QString::number(tests));
    out.writeAttribute("failures", QString::number(failures));
    out.writeAttribute("errors", QString::number(errors));
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const ControllerCheck& check = checks[i];
        const QString suite = XmlText(check.name);
        if (!check.result) {
            WriteNoVerdictSuite(out, suite, check.reason);
            continue;
        }
        const CheckResult& result = *check.result;
        std::size_t suiteFailures = 0;
        for (const GroupCase& g : suites[i]) suiteFailures += g.failed.empty() ? 0 : 1;
        out.writeStartElement("testsuite");
        out.writeAttribute("name", suite);
        out.writeAttribute("tests", QString::number(suites[i].size()));
        out.writeAttribute("failures", QString::number(suiteFailures));
        out.writeAttribute("errors", "0");
        out.writeAttribute("skipped", "0");
        out.writeStartElement("properties");
        const std::pair<const char*, std::string> properties[] = {
            {"frames", std::to_string(result.frames)},
            {"rule", result.rule},
            {"floor", std::to_string(result.floor)},
            {"tolerance", std::to_string(result.tolerancePercent) + "%"},
        };
        for (const auto& [name, value] : properties) {
            out.writeStartElement("property");
            out.writeAttribute("name", name);
            out.writeAttribute("value", XmlText(value));
            out.writeEndElement();
        }
        out.writeEndElement();  // properties
        for (const GroupCase& g : suites[i]) {
            out.writeStartElement("testcase");
            out.writeAttribute("classname", suite);
            out.writeAttribute("name", QStringLiteral("group %1 (%2 channels)")
                                           .arg(GroupName(g.group))
                                           .arg(g.channels));
            if (!g.failed.empty()) {
                out.writeStartElement("failure");
                out.writeAttribute("message", XmlText(FailureMessage(g)));
                out.writeAttribute("type", "failing channels");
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
