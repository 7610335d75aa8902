/*
 * Builds a log line as an ordered list of keys and values and writes its braces and commas by
 * hand, because QJsonObject sorts its keys and would lose that order. The run and controller
 * fields go in at construction, a program's outcome through Set, and StationLog passes the
 * finished text to the file in one call. Failures travel back as text, empty meaning success.
 */
#include "composition/station_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "platform/printable_text.h"

namespace irtouch {

namespace {

// The order of the keys the reports share; a key the envelope or the identity gains later comes
// after these.
constexpr const char* kLeadingKeys[] = {
    "version", "tool", "toolVersion", "command", "station", "unit", "started", "seconds",
    "port", "vendorId", "productId", "instance", "serial",
};

// A value as compact JSON. Qt writes only whole documents, so the value goes into an array of
// one and comes out of its brackets.
QByteArray CompactJson(const QJsonValue& value) {
    // For the string ab the array is ["ab"], 6 bytes, and the 4 bytes from index 1 are "ab" with
    // its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

StationLogLine::StationLogLine(const RunProvenance& run, const AttachedController& controller,
                               double seconds) {
    RunProvenance unit = run;
    unit.seconds = seconds;
    QJsonObject leading = ReportEnvelope(unit);
    const QJsonObject identity = ControllerIdentityObject(controller);
    // A key present in both ends with the controller's value, as insert replaces.
    for (auto it = identity.begin(); it != identity.end(); ++it) leading.insert(it.key(), it.value());
    for (const char* key : kLeadingKeys) {
        const QString name = QString::fromLatin1(key);
        // Taking the key out leaves in `leading` just the keys the list lacks, so the loop below
        // writes none twice.
        if (leading.contains(name)) m_fields.emplace_back(name, leading.take(name));
    }
    for (auto it = leading.begin(); it != leading.end(); ++it) m_fields.emplace_back(it.key(), it.value());
}

void StationLogLine::Set(const QString& key, const QJsonValue& value) {
    const auto it = std::find_if(m_fields.begin(), m_fields.end(),
                                 [&](const auto& field) { return field.first == key; });
    if (it != m_fields.end()) {
        it->second = value;
    } else {
        m_fields.emplace_back(key, value);
    }
}

QByteArray StationLogLine::Text() const {
    QByteArray text = "{";
    for (const auto& [key, value] : m_fields) {
        if (text.size() > 1) text += ',';
        // The key goes through the same conversion to be quoted and escaped.
        text += CompactJson(key) + ':' + CompactJson(value);
    }
    return text + "}\n";
}

std::string StationLog::Open() {
    if (!Wanted()) return {};
    return m_file.Open(m_path);
}

std::string StationLog::Append(const StationLogLine& line) {
    if (!Wanted()) return {};
    // A named local, because the view below points into its bytes.
    const QByteArray text = line.Text();
    return m_file.Append(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::string StationLog::Append(const std::vector<StationLogLine>& lines) {
    std::string first;
    for (const StationLogLine& line : lines) {
        std::string why = Append(line);
        // Later reasons are dropped, but their lines are still tried.
        if (first.empty()) first = std::move(why);
    }
    return first;
}

std::string StationLog::Described(const std::string& why) const {
    return "the station log " + PrintableText(m_path) + ": " + PrintableText(why);
}

}  // namespace irtouch
