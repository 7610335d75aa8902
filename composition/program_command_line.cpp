#include "composition/program_command_line.h"

#include <algorithm>
#include <cstdlib>

#include "platform/printable_text.h"

namespace irtouch {

namespace {

QString FromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

// The name of `argument` when it is an option word without a value joined by '=': "--name" or,
// as the parser also reads it, "-name". Empty otherwise.
QString BareOptionName(const QString& argument) {
    if (argument.size() < 2 || argument[0] != u'-' || argument.contains(u'=')) return {};
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

// The longest name, with its two dashes, as messages and the usage text write the option.
std::string DisplayName(const QCommandLineOption& option) {
    const QStringList names = option.names();
    const auto longest = std::max_element(
        names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.size() < b.size(); });
    return "--" + ToBytes(*longest);
}

}  // namespace

std::string QuotedForMessage(std::string_view value) {
    return "'" + PrintableText(value) + "'";
}

ProgramCommandLine::ProgramCommandLine() {
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void ProgramCommandLine::Add(const QCommandLineOption& option, bool optionalValue) {
    m_parser.addOption(option);
    m_options.push_back(option);
    if (optionalValue) m_optionalValue += option.names();
}

void ProgramCommandLine::AddOptionalFile(const QCommandLineOption& option) {
    m_parser.addOption(option);
    m_options.push_back(option);
    m_optionalFile += option.names();
}

const QCommandLineOption* ProgramCommandLine::Find(const QString& name) const {
    for (const QCommandLineOption& option : m_options)
        if (option.names().contains(name)) return &option;
    return nullptr;
}

QStringList ProgramCommandLine::ForParser(const std::vector<std::string>& args,
                                          std::string& error) const {
    // The parser skips the first argument as the program's name.
    QStringList list{QStringLiteral("program")};
    bool optionsEnded = false;
    const QCommandLineOption* valueOf = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        QString text = FromBytes(args[i]);
        if (valueOf != nullptr) {
            // The parser would take the next word as the value whatever it looks like, so
            // "--download --options FILE" would download a file named "--options" and leave FILE
            // over. A value that names one of our options is far more often a value forgotten
            // than a file of that name, which "--download=--options" still reaches.
            const QString named = BareOptionName(text.section(u'=', 0, 0));
            if (error.empty() && !named.isEmpty() && Find(named) != nullptr) {
                error = DisplayName(*valueOf) + " takes a value, and " +
                        QuotedForMessage(ToBytes(text)) + " after it is an option: give the value "
                        "right after " + DisplayName(*valueOf) + ", or write " +
                        DisplayName(*valueOf) + "=" + PrintableText(ToBytes(text)) +
                        " for a value of that name";
            }
            valueOf = nullptr;
        } else if (!optionsEnded) {
            const QString name = BareOptionName(text);
            const QCommandLineOption* option = name.isEmpty() ? nullptr : Find(name);
            if (text == QLatin1String("--")) {
                optionsEnded = true;
            } else if (m_optionalValue.contains(name)) {
                text = "--" + name + "=";
            } else if (m_optionalFile.contains(name)) {
                const bool valueFollows = i + 1 < args.size() &&
                                          (args[i + 1] == "-" || !args[i + 1].starts_with('-'));
                if (valueFollows) {
                    text = "--" + name + "=" + FromBytes(args[++i]);
                } else {
                    text = "--" + name + "=";
                }
            } else if (option != nullptr && !option->valueName().isEmpty()) {
                valueOf = option;
            }
        }
        list << text;
    }
    return list;
}

bool ProgramCommandLine::Parse(const std::vector<std::string>& args) {
    m_error.clear();
    std::string valueError;
    const QStringList forParser = ForParser(args, valueError);
    if (!m_parser.parse(forParser)) {
        m_error = PrintableText(ToBytes(m_parser.errorText()));
        return false;
    }
    if (!valueError.empty()) {
        m_error = valueError;
        return false;
    }
    std::vector<const QCommandLineOption*> seen;
    for (const QString& name : m_parser.optionNames()) {
        const QCommandLineOption* option = Find(name);
        if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
            m_error = DisplayName(*option) + " given more than once";
            return false;
        }
        seen.push_back(option);
    }
    const QStringList positional = m_parser.positionalArguments();
    if (!positional.isEmpty()) {
        m_error = "unexpected argument " + QuotedForMessage(ToBytes(positional.first()));
        return false;
    }
    return true;
}

std::string ProgramCommandLine::Value(const QString& name) const {
    return ToBytes(m_parser.value(name));
}

bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace irtouch
