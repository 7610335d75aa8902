#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/printable_text.h"
#include "viewer/app/check_report.h"

namespace irtouch {

QJsonObject CheckJsonObject(const CheckResult& result) {
    QJsonArray failed;
    for (const ChannelFinding& f : result.failed) {
        failed.append(QJsonObject{
            {"index", static_cast<qint64>(f.index)},
            {"group", GroupName(f.group)},
            {"position", static_cast<qint64>(f.position)},
            {"failures", static_cast<qint64>(f.failures)},
            {"reference", f.reference},
            {"lowest", f.lowest},
        });
    }
    return QJsonObject{
        {"verdict", result.Passed() ? "pass" : "fail"},
        {"frames", static_cast<qint64>(result.frames)},
        {"channels", static_cast<qint64>(result.Channels())},
        {"rule", QString::fromStdString(result.rule)},
        {"floor", result.floor},
        {"tolerance", static_cast<qint64>(result.tolerancePercent)},
        {"failed", failed},
    };
}

QJsonObject NoVerdictJsonObject(const std::string& reason, uint64_t frames) {
    return QJsonObject{
        {"verdict", "none"},
        {"reason", QString::fromStdString(PrintableText(reason))},
        {"frames", static_cast<qint64>(frames)},
    };
}

QByteArray NoVerdictJson(const std::string& reason, uint64_t frames) {
    return QJsonDocument(NoVerdictJsonObject(reason, frames)).toJson(QJsonDocument::Indented);
}

QByteArray CheckJson(const CheckResult& result) {
    return QJsonDocument(CheckJsonObject(result)).toJson(QJsonDocument::Indented);
}

}  // namespace irtouch
