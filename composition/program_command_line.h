#pragma once
// One program's command line on Qt's QCommandLineParser, with the rules both programs follow:
// every option is given at most once (a second one is refused rather than silently winning), no
// argument stands outside an option, and a message that quotes what the user typed shows it as
// printable text, so a stray escape sequence in an argument cannot act on the terminal.
//
// Arguments are bytes on Linux and need not be UTF-8. They reach the parser as Latin-1, one
// character for each byte, so that file names and the quotes in messages come back as exactly
// the bytes that were given. Option names are ASCII, which reads the same either way.
//
// A word with one dash is read as a long option too (-frames 7 is --frames 7): the programs have
// no single-letter options that could be bundled behind one dash, so such a word can only mean
// the long option, and refusing it would only make the user type it again.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace irtouch {

class ProgramCommandLine {
public:
    ProgramCommandLine();

    // With `optionalValue` the option may be given as --NAME alone, which stands for --NAME= (an
    // empty value): the parser itself knows options only with a value or without one.
    void Add(const QCommandLineOption& option, bool optionalValue = false);
    // An option whose value, a file, may be left out: --NAME FILE, --NAME=FILE, or --NAME alone
    // (an empty value) when no word follows or the next word is another option. The programs
    // take no argument outside an option, so a following word that is not an option can only be
    // the value; "-" (standard output) is a value too.
    void AddOptionalFile(const QCommandLineOption& option);

    // `args` without the program's name. False with Error() set when the parser refuses the
    // command line, an option is given twice or an argument is not an option.
    bool Parse(const std::vector<std::string>& args);
    // Printable; the parser's own wording for what it refuses (such as "Unknown option 'x'.").
    const std::string& Error() const { return m_error; }

    bool IsSet(const QString& name) const { return m_parser.isSet(name); }
    // The value of a given option, as the bytes it was given in.
    std::string Value(const QString& name) const;

private:
    // The arguments as Qt's parser reads them; `error` set when an option's value is another
    // option's name.
    QStringList ForParser(const std::vector<std::string>& args, std::string& error) const;
    const QCommandLineOption* Find(const QString& name) const;

    QCommandLineParser m_parser;
    std::vector<QCommandLineOption> m_options;
    QStringList m_optionalValue;
    QStringList m_optionalFile;
    std::string m_error;
};

// Whether a window can be shown: a display server is named, or Qt is told which platform to
// use (the offscreen one, for instance).
bool DisplayAvailable();

// `value` in single quotes, printable, for a message that refuses it.
std::string QuotedForMessage(std::string_view value);

}  // namespace irtouch
