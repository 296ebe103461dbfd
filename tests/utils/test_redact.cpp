// What the log masks: every remembered secret, the longest first, and past the limit
// of remembered secrets the newest ones rather than the longest.
#include "logic/base/redact.h"

#include <QTest>
#include <QUuid>

namespace {

QString token(int i) { return QStringLiteral("token-%1-").arg(i) + QString(60, QLatin1Char('x')); }

} // namespace

class RedactTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void containingSecretMaskedWhole()
    {
        Redact::addSecret(QStringLiteral("abcdefgh"));
        Redact::addSecret(QStringLiteral("abcdefgh-and-more"));
        QCOMPARE(Redact::text(QStringLiteral("[abcdefgh-and-more] [abcdefgh]")), QStringLiteral("[***] [***]"));
        Redact::addSecret(QStringLiteral("short"));
        QCOMPARE(Redact::text(QStringLiteral("short")), QStringLiteral("short"));
    }

    // A long run gathers many session tokens; an identifier made after them is still
    // masked, and so are the latest tokens. The oldest are forgotten.
    void newestSecretsKeptPastTheLimit()
    {
        for (int i = 0; i < 100; ++i)
            Redact::addSecret(token(i));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Redact::addSecret(id);
        QCOMPARE(Redact::text(QStringLiteral("device ") + id), QStringLiteral("device ***"));
        QCOMPARE(Redact::text(token(99)), Redact::mask);
        QCOMPARE(Redact::text(token(60)), Redact::mask);
        QCOMPARE(Redact::text(token(0)), token(0));

        // Handing a secret in again makes it new.
        Redact::addSecret(token(60));
        for (int i = 100; i < 162; ++i)
            Redact::addSecret(token(i));
        QCOMPARE(Redact::text(token(60)), Redact::mask);
        QCOMPARE(Redact::text(token(99)), token(99));
    }
};

QTEST_GUILESS_MAIN(RedactTest)
#include "test_redact.moc"
