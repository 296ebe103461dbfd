// Trimming the working set gives back the resident pages of mapped files, and what
// they hold reads the same afterwards.
#include "logic/platform/memory_trim.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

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
};

QTEST_GUILESS_MAIN(MemoryTrimTest)
#include "test_memory_trim.moc"
