/*
 * Carries korvane's clipboard item to the holder process as bytes. packOffer writes a QDataStream
 * record (magic, text, picture header and raw scanlines, then each already-made target with its
 * type and bytes), and unpackOffer reads it in the same order, refusing anything malformed or too
 * large. startHolder spawns the holder in its own session with pipes on its standard input and
 * output, writes the packed item, closes its end of the input, and waits for a "ready" line within
 * holderStartTimeoutMs; otherwise it kills and reaps the holder.
 */
#include "platform/x11/holder_link.h"

#include "platform/x11/clipboard_rules.h"
#include "platform/x11/x_link.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace korvane::platform::x11 {

namespace {

// Read first by unpackOffer, so input not written by packOffer is refused.
constexpr quint32 packMagic = 0x4b564831; // "KVH1"
// Cap checked as width × height × 16: 4096×4096 gives 268,435,456, under the cap; 16384×16384
// gives 4,294,967,296, over it, so unpackOffer returns null.
constexpr qint64 largestPicture = qint64(1) << 31;

// write may accept fewer bytes than asked, so this loops until all are written; EINTR retries,
// while an error or a zero-length write reports failure.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Waits for "ready" on `fd`; false on end of file or after the deadline.
bool awaitReady(int fd)
{
    const Clock::time_point start = Clock::now();
    QByteArray seen;
    // Bytes pile up across reads, so a "ready\n" split over two reads is still found; anything
    // else the holder prints is ignored.
    while (!seen.contains("ready\n")) {
        // Each poll waits only for what is left of holderStartTimeoutMs, so retries after EINTR do
        // not stretch the overall deadline.
        const qint64 left = holderStartTimeoutMs - msSince(start);
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        seen.append(buffer, n);
    }
    return true;
}

} // namespace

QByteArray packOffer(const Offer &offer)
{
    QImage picture = offer.picture();
    // Only the format number, size, resolution, colour profile and raw scanlines are written, so
    // indexed formats are widened to ARGB32 first.
    if (picture.colorCount() > 0) // the color table would not travel
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out << packMagic << offer.text() << offer.offersText();
    out << qint32(picture.format()) << qint32(picture.width()) << qint32(picture.height())
        << picture.dotsPerMeterX() << picture.dotsPerMeterY() << picture.colorSpace().iccProfile();
    // Each scanline is written with its full bytesPerLine, padding included; unpackOffer reads it
    // back into an image of the same format and width, and so the same stride.
    for (int y = 0; y < picture.height(); ++y)
        out.writeRawData(reinterpret_cast<const char *>(picture.constScanLine(y)),
                         int(picture.bytesPerLine()));
    // Only targets already made travel with the item, so the holder need not encode them again.
    const auto made = offer.made();
    out << qint32(made.size());
    for (const auto &[target, data] : made)
        out << target << data.type << data.bytes;
    return packed;
}

std::shared_ptr<Offer> unpackOffer(const QByteArray &packed)
{
    QDataStream in(packed);
    quint32 magic = 0;
    QString text;
    bool offersText = false;
    qint32 format = 0, width = 0, height = 0, dotsX = 0, dotsY = 0;
    QByteArray profile;
    in >> magic >> text >> offersText >> format >> width >> height >> dotsX >> dotsY >> profile;
    // A truncated stream, a wrong magic, a negative size or a format number outside QImage's
    // enumeration makes the whole item unreadable.
    if (in.status() != QDataStream::Ok || magic != packMagic || width < 0 || height < 0
        || format < 0 || format >= QImage::NImageFormats)
        return nullptr;
    QImage picture;
    // A zero width or height leaves the picture null, so the rebuilt offer has no picture targets.
    if (width > 0 && height > 0) {
        if (qint64(width) * height * 16 > largestPicture)
            return nullptr;
        picture = QImage(width, height, QImage::Format(format));
        // QImage yields a null image when it cannot allocate; that is reported as a malformed
        // item.
        if (picture.isNull())
            return nullptr;
        picture.setDotsPerMeterX(dotsX);
        picture.setDotsPerMeterY(dotsY);
        if (!profile.isEmpty())
            picture.setColorSpace(QColorSpace::fromIccProfile(profile));
        for (int y = 0; y < height; ++y) {
            if (in.readRawData(reinterpret_cast<char *>(picture.scanLine(y)),
                               int(picture.bytesPerLine()))
                != picture.bytesPerLine())
                return nullptr;
        }
    }
    // The offer is built before the made list is read so that adopt() checks each target against
    // those derived from the text and picture; any other target is dropped.
    auto offer = std::make_shared<Offer>(text, offersText, picture);
    qint32 count = 0;
    in >> count;
    // The count is not trusted: the loop stops as soon as the stream fails, so a large count on a
    // short stream ends early.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray target;
        Offer::Data data;
        in >> target >> data.type >> data.bytes;
        if (in.status() == QDataStream::Ok)
            offer->adopt(target, data);
    }
    // A failure anywhere in the made list rejects the whole item, even though earlier targets were
    // already adopted.
    if (in.status() != QDataStream::Ok)
        return nullptr;
    return offer;
}

QString holderProgram()
{
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("korvane-clipboard-holder"));
    return QFileInfo(path).isExecutable() ? path : QString();
}

bool startHolder(const QString &program, const Offer &offer)
{
    if (program.isEmpty())
        return false;
    int input[2], output[2];
    // With O_CLOEXEC the child keeps only the two ends dup2'ed onto its standard input and output,
    // so it holds no stray copy of the input's write end that would keep its input from reaching
    // end of file.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: it outlives korvane and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray path = QFile::encodeName(program);
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);

    bool ready = false;
    if (spawned) {
        // A holder that dies while reading must not end korvane with SIGPIPE.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        const QByteArray packed = packOffer(offer);
        const bool sent = writeAll(input[1], packed.constData(), packed.size());
        ::close(input[1]);
        // Marked closed so the cleanup below does not close it again.
        input[1] = -1;
        // A failed write skips the wait for "ready".
        ready = sent && awaitReady(output[0]);
        sigaction(SIGPIPE, &previous, nullptr);
        // The child is killed and then reaped, so no half-started holder keeps running or lingers
        // as a zombie.
        if (!ready) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (input[1] >= 0)
        ::close(input[1]);
    ::close(output[0]);
    // True only when the holder said "ready" in time; on every path the parent's remaining pipe
    // ends are closed.
    return ready;
}

} // namespace korvane::platform::x11
