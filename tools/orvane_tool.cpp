// orvane-tool: the catalogue, configuration and translation logic of the client,
// from the command line.
//
//   orvane-tool catalogue decrypt FILE
//   orvane-tool config generate --template FILE --catalogue FILE [--net-speed N]
//   orvane-tool tr --locale L KEY
#include "logic/model/catalogue_envelope.h"
#include "logic/core/config_generator.h"
#include "logic/translation/all_translations.h"
#include "logic/core/controller_secret.h"
#include "logic/prefs/core_domain.h"
#include "logic/base/crypto_utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

using nlohmann::ordered_json;

namespace {

// The exit codes keep the two kinds of error apart for scripts: 1 when a well-formed command could
// not be carried out, 2 when the command line itself was wrong.
constexpr int failed = 1;
constexpr int misused = 2;

const char usage[] = "usage:\n"
                     "  orvane-tool catalogue decrypt FILE\n"
                     "  orvane-tool config generate --template FILE --catalogue FILE [--net-speed N]\n"
                     "  orvane-tool tr --locale L KEY\n";

// Writes UTF-8 whatever the locale. The length is passed on, so a zero character inside the text
// does not cut it short.
void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// Returns the exit code so that a caller can report and leave in one statement. Messages go to
// stderr, which leaves stdout to the result alone.
int fail(const QString &message)
{
    write(stderr, QStringLiteral("orvane-tool: ") + message + QLatin1Char('\n'));
    return failed;
}

int misuse(const QString &message)
{
    write(stderr, QStringLiteral("orvane-tool: ") + message + QLatin1Char('\n') + QString::fromLatin1(usage));
    return misused;
}

// error is set only when nullopt is returned. An empty file is a success here and gives an empty
// array.
std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<ordered_json> readJson(const QString &path, QString *error)
{
    const auto bytes = readFile(path, error);
    if (!bytes)
        return std::nullopt;
    // The last argument turns exceptions off, so bad input, an empty file included, gives a
    // discarded value to test for. ordered_json keeps the keys in the order of the file.
    ordered_json json = ordered_json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (json.is_discarded()) {
        *error = QStringLiteral("%1 is not valid JSON").arg(path);
        return std::nullopt;
    }
    return json;
}

int decryptCatalogue(const QString &path)
{
    QString error;
    const auto envelope = readJson(path, &error);
    if (!envelope)
        return fail(error);
    if (!envelope->is_object())
        return fail(QStringLiteral("%1 is not an envelope object").arg(path));
    QString plainText;
    try {
        // Throws for a missing or non-text field, so that this and a failed decryption end in the
        // one handler below.
        const auto text = [&](const char *key) {
            const auto it = envelope->find(key);
            if (it == envelope->end() || !it->is_string())
                throw std::runtime_error(std::string("envelope field \"") + key + "\" is missing or not a text");
            return QString::fromStdString(it->get<std::string>());
        };
        plainText = CryptoUtils::decryptAES(text("encrypted"), text("iv"));
    } catch (const std::exception &e) {
        return fail(QStringLiteral("cannot decrypt %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    // The nodes are parsed only to check the text. What is printed is the decrypted text itself,
    // and nothing is printed unless it holds a valid catalogue.
    const CatalogueDecode decoded = CatalogueEnvelope::parseNodes(plainText);
    if (!decoded.ok())
        return fail(QStringLiteral("%1 holds no valid catalogue: %2").arg(path, decoded.error));
    write(stdout, plainText);
    if (!plainText.endsWith(QLatin1Char('\n')))
        write(stdout, QStringLiteral("\n"));
    return 0;
}

int generateConfig(const QStringList &args)
{
    QString templatePath, cataloguePath;
    std::optional<int> netSpeed;
    // Options come in pairs and the index moves twice per round, so a name without a value is
    // caught at the end of the list. An option given twice keeps its last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args[i];
        if (i + 1 >= args.size())
            return misuse(QStringLiteral("%1 needs a value").arg(option));
        const QString value = args[++i];
        if (option == QLatin1String("--template")) {
            templatePath = value;
        } else if (option == QLatin1String("--catalogue")) {
            cataloguePath = value;
        } else if (option == QLatin1String("--net-speed")) {
            bool ok = false;
            // "fast", "1.5" and numbers too large for an int clear ok; 0 is accepted. netSpeed
            // stays empty if the option is not given, which keeps that apart from 0.
            const int speed = value.toInt(&ok);
            if (!ok || speed < 0)
                return misuse(QStringLiteral("--net-speed takes a whole number of megabits per second"));
            netSpeed = speed;
        } else {
            return misuse(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (templatePath.isEmpty() || cataloguePath.isEmpty())
        return misuse(QStringLiteral("config generate needs --template and --catalogue"));

    QString error;
    // Not const, unlike the catalogue, because it is moved into the generator further down.
    auto config = readJson(templatePath, &error);
    if (!config)
        return fail(error);
    if (!config->is_object())
        return fail(QStringLiteral("%1 is not a JSON object").arg(templatePath));
    const auto catalogue = readJson(cataloguePath, &error);
    if (!catalogue)
        return fail(error);

    // The catalogue file may be the plaintext array or the encrypted envelope.
    CatalogueDecode decoded = catalogue->is_object()
                                  ? CatalogueEnvelope::decodeNodes(*catalogue)
                                  : CatalogueEnvelope::parseNodes(QString::fromStdString(catalogue->dump()));
    // parseNodes takes text, so an array was turned back into text above, and both kinds of file
    // meet here with the same result type. JSON that is neither object nor array also went to
    // parseNodes.
    if (!decoded.ok())
        return fail(QStringLiteral("%1 holds no valid catalogue: %2").arg(cataloguePath, decoded.error));
    // A catalogue can be valid and still be empty; that is refused before the generator sees it.
    if (decoded.nodes.isEmpty())
        return fail(QStringLiteral("%1 lists no nodes").arg(cataloguePath));
    // The text is generated in full before write() is called, so an exception leaves nothing
    // half-written on stdout.
    try {
        // No stored extra suffixes here: the text equals what the client stores then.
        write(stdout, ConfigGenerator::generate(std::move(*config), decoded.nodes, ConfigGenerator::bandwidth(netSpeed),
                                                ControllerSecret::current(), DomainSuffixes{}));
    } catch (const std::exception &e) {
        return fail(QStringLiteral("cannot generate: %1").arg(QString::fromUtf8(e.what())));
    }
    return 0;
}

int translateKey(const QStringList &args)
{
    // The order is fixed: --locale, then the locale, then the key. lookup() takes the key first,
    // hence the swapped indexes below.
    if (args.size() != 3 || args[0] != QLatin1String("--locale"))
        return misuse(QStringLiteral("tr needs --locale L KEY"));
    write(stdout, TranslationTable::instance().lookup(args[2], args[1]) + QLatin1Char('\n'));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object has to exist before arguments() is asked for; mid(1) drops the
    // program's name.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Wants exactly one file, so "catalogue decrypt" without one ends in the usage message at the
    // bottom.
    if (args.size() == 3 && args[0] == QLatin1String("catalogue") && args[1] == QLatin1String("decrypt"))
        return decryptCatalogue(args[2]);
    // Accepts any number of further arguments, because generateConfig() names the missing or
    // unknown option itself.
    if (args.size() >= 2 && args[0] == QLatin1String("config") && args[1] == QLatin1String("generate"))
        return generateConfig(args.mid(2));
    if (!args.isEmpty() && args[0] == QLatin1String("tr"))
        return translateKey(args.mid(1));
    // Help that was asked for is a result: it goes to stdout with exit code 0, while misuse()
    // sends the same text to stderr with 2.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        write(stdout, QString::fromLatin1(usage));
        return 0;
    }
    return misuse(args.isEmpty() ? QStringLiteral("no command") : QStringLiteral("unknown command %1").arg(args.join(QLatin1Char(' '))));
}
