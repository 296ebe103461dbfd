// Trimming the working set gives back the resident pages of mapped files, libraries'
// code among them even while other processes map it too, and what they hold reads
// (and runs) the same afterwards.
#include "logic/platform/memory_trim.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>

namespace {

// The resident size, in KiB, of the mapping that starts at `start` (/proc/self/smaps:
// a mapping's line begins with its lower-case hex range, its fields' names with a capital).
qint64 residentKiBOf(const void *start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = QByteArray::number(quintptr(start), 16) + '-';
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && !std::isupper(line[0]))
            inside = line.startsWith(head);
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The resident size, in KiB, of the executable mappings of the library whose file name
// contains `name`.
qint64 residentCodeKiBOf(const QByteArray &name)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && !std::isupper(line[0]))
            inside = line.contains(" r-xp ") && line.contains(name);
        else if (inside && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

// The address ranges of the executable mappings of the libraries whose file names
// contain one of `names`.
QList<std::pair<quintptr, quintptr>> codeRangesOf(const QList<QByteArray> &names)
{
    QList<std::pair<quintptr, quintptr>> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.contains(" r-xp ") || std::none_of(names.begin(), names.end(), [&](const QByteArray &n) { return line.contains(n); }))
            continue;
        const QList<QByteArray> bounds = line.split(' ').value(0).split('-');
        ranges.append({bounds.value(0).toULongLong(nullptr, 16), bounds.value(1).toULongLong(nullptr, 16)});
    }
    return ranges;
}

// Work through several libraries' code and constant data: compression, regular
// expressions, text conversion.
QByteArray workThroughLibraries()
{
    const QByteArray packed = qCompress(QByteArray(4096, 'x') + "tail", 9);
    const QString text = QString::fromUtf8(qUncompress(packed)).toUpper();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("X+(TAIL)$")).match(text);
    return packed.toHex() + match.captured(1).toUtf8() + QLocale(QLocale::German).toString(1234567.5).toUtf8();
}

} // namespace

class MemoryTrimTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mappedFilePagesGoAndComeBack()
    {
        constexpr qint64 size = 8 << 20;
        QByteArray content(size, Qt::Uninitialized);
        QRandomGenerator generator(23);
        generator.fillRange(reinterpret_cast<quint32 *>(content.data()), size / 4);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(content), size);
        QVERIFY(file.flush());
        QCOMPARE(fsync(file.handle()), 0); // clean pages: written pages wait for the disk first

        void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0);
        QVERIFY(mapped != MAP_FAILED);
        const auto *bytes = static_cast<const char *>(mapped);
        QCOMPARE(QByteArray::fromRawData(bytes, size), content); // every page touched
        QVERIFY2(residentKiBOf(mapped) >= size / 1024 - 64, qPrintable(QString::number(residentKiBOf(mapped))));

        MemoryTrim::trimWorkingSet();
        const qint64 after = residentKiBOf(mapped);
        QVERIFY2(after >= 0 && after <= size / 1024 / 8, qPrintable(QString::number(after)));

        QCOMPARE(QByteArray::fromRawData(bytes, size), content); // read back as it was
        munmap(mapped, size);
    }

    void sharedLibraryCodeGoesAndStillRuns()
    {
        // Another process that maps the same library pages, as other programs map the
        // system's libraries: paging out leaves shared pages alone, so only taking them
        // out of this process's resident set makes it smaller. A child made by fork()
        // reads every page of the watched code (compression, regular expressions:
        // reading the figures does not use them) and waits.
        const QByteArray before = workThroughLibraries();
        const QList<std::pair<quintptr, quintptr>> code = codeRangesOf({"libz.so", "libpcre2-16.so"});
        QVERIFY(!code.isEmpty());
        const qint64 resident = residentCodeKiBOf("libz.so") + residentCodeKiBOf("libpcre2-16.so");
        QVERIFY2(resident >= 64, qPrintable(QString::number(resident)));
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t sharer = fork();
        if (sharer == 0) {
            unsigned sum = 0;
            for (const auto &[from, to] : code) {
                for (quintptr p = from; p < to; p += 4096)
                    sum += *reinterpret_cast<const volatile unsigned char *>(p);
            }
            const char done = char(sum | 1);
            (void)!write(ready[1], &done, 1);
            pause(); // until the test ends it
            _exit(0);
        }
        QVERIFY(sharer > 0);
        const auto endSharer = qScopeGuard([sharer] {
            kill(sharer, SIGKILL);
            waitpid(sharer, nullptr, 0);
        });
        char done = 0;
        QCOMPARE(read(ready[0], &done, 1), ssize_t(1));
        close(ready[0]);
        close(ready[1]);

        MemoryTrim::trimWorkingSet();
        const qint64 after = residentCodeKiBOf("libz.so") + residentCodeKiBOf("libpcre2-16.so");
        QVERIFY2(after >= 0 && after <= resident / 8, qPrintable(QStringLiteral("%1 KiB, %2 before").arg(after).arg(resident)));

        QCOMPARE(workThroughLibraries(), before);
    }
};

QTEST_GUILESS_MAIN(MemoryTrimTest)
#include "test_memory_trim.moc"
