/*
 * Moves an Offer between korvane and a clipboard holder as a byte stream, and starts the holder.
 * writeOffer lays out the magic, the two offer flags, the encodings as length-prefixed name and
 * bytes, then a flag and the raw pixels when no earlyPictureFormat encoding travels; readOffer
 * reads the same order and returns null on anything out of bounds. Writer and Reader keep a sticky
 * ok flag, so after the first failure every later step does nothing and only the final check
 * matters. packOffer and unpackOffer run this over a byte array, while readOfferFrom and
 * startHolder run it over pipes.
 */
#include "platform/holder_link.h"

#include "platform/clipboard_formats.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char **environ;

namespace korvane::platform {

namespace {

// "KVH2": the item with each piece of data once; numbers big-endian.
constexpr quint32 packMagic = 0x4b564832;
// readPixels checks width × height × 16 against this, so at most 2^27 pixels pass, for example
// 16384 × 8192.
constexpr qint64 largestPicture = qint64(1) << 31; // bytes of pixels
// The bound on each colour profile and each encoding read back.
constexpr qint64 largestData = qint64(1) << 32;
// A longer encoding name makes the read fail.
constexpr qint64 longestName = 256;

// --- writing ---------------------------------------------------------------------

class Writer {
public:
    // The sink is held by reference, so it must outlive the Writer.
    explicit Writer(const ByteSink &sink) : m_sink(sink) {}
    bool ok() const { return m_ok; }

    // Once a write has failed, later ones are skipped and ok stays false.
    void raw(const char *data, qsizetype size)
    {
        if (m_ok && size > 0)
            m_ok = m_sink(data, size);
    }
    template <typename T> void number(T value)
    {
        // Most significant byte first on every host, matching Reader::number.
        const T big = qToBigEndian(value);
        raw(reinterpret_cast<const char *>(&big), sizeof big);
    }
    // A 64-bit length precedes the bytes; an empty array is written as the length alone, because
    // raw skips size 0.
    void bytes(const QByteArray &data)
    {
        number(quint64(data.size()));
        raw(data.constData(), data.size());
    }

private:
    const ByteSink &m_sink;
    bool m_ok = true;
};

// Only what a picture shows in each row travels: a picture may have rows
// longer than that (one wrapping memory of its own with a larger stride),
// and the receiving one has rows of its own length.
qsizetype rowBytes(int width, int depth) { return (qsizetype(width) * depth + 7) / 8; }

void writePixels(Writer &out, const QImage &picture)
{
    // The order of these fields must match readPixels exactly.
    out.number(qint32(picture.format()));
    out.number(qint32(picture.width()));
    out.number(qint32(picture.height()));
    out.number(qint32(picture.dotsPerMeterX()));
    out.number(qint32(picture.dotsPerMeterY()));
    // An invalid colour space travels as an empty profile, which readPixels then leaves unset.
    out.bytes(picture.colorSpace().isValid() ? picture.colorSpace().iccProfile() : QByteArray());
    const QList<QRgb> colours = picture.colorTable();
    out.number(quint32(colours.size()));
    for (const QRgb colour : colours)
        out.number(quint32(colour));
    // Example: 10 pixels at depth 1 give (10 + 7) / 8 = 2 bytes per row; at depth 32 they give 40.
    const qsizetype row = rowBytes(picture.width(), picture.depth());
    for (int y = 0; y < picture.height() && out.ok(); ++y)
        out.raw(reinterpret_cast<const char *>(picture.constScanLine(y)), row);
}

// --- reading ---------------------------------------------------------------------

class Reader {
public:
    explicit Reader(const ByteSource &source) : m_source(source) {}
    bool ok() const { return m_ok; }

    bool raw(char *data, qsizetype size)
    {
        if (m_ok && size > 0)
            m_ok = m_source(data, size);
        return m_ok;
    }
    template <typename T> T number()
    {
        T big{};
        raw(reinterpret_cast<char *>(&big), sizeof big);
        return m_ok ? qFromBigEndian(big) : T{};
    }
    // A length above `most` fails before anything is allocated, so a corrupt length cannot request
    // a huge array.
    QByteArray bytes(qint64 most)
    {
        const quint64 size = number<quint64>();
        if (!m_ok || size > quint64(most)) {
            m_ok = false;
            return {};
        }
        // Left uninitialised, because raw either fills the whole array or the read fails and the
        // array is discarded.
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        raw(data.data(), data.size());
        return m_ok ? data : QByteArray();
    }
    void fail() { m_ok = false; }

private:
    const ByteSource &m_source;
    bool m_ok = true;
};

QImage readPixels(Reader &in)
{
    const qint32 format = in.number<qint32>(), width = in.number<qint32>(),
                 height = in.number<qint32>(), dotsX = in.number<qint32>(),
                 dotsY = in.number<qint32>();
    const QByteArray profile = in.bytes(largestData);
    const quint32 colourCount = in.number<quint32>();
    // Everything is validated before any pixels are allocated: the format must lie strictly inside
    // QImage's range, both sizes must be at least 1, and there may be at most 256 colours.
    if (!in.ok() || format <= QImage::Format_Invalid || format >= QImage::NImageFormats
        || width <= 0 || height <= 0 || colourCount > 256
        || qint64(width) * height * 16 > largestPicture) {
        in.fail();
        return {};
    }
    QList<QRgb> colours;
    for (quint32 i = 0; i < colourCount; ++i)
        colours.append(in.number<quint32>());
    // The QImage can still come out null when its allocation fails, which fails the read.
    QImage picture(width, height, QImage::Format(format));
    if (picture.isNull()) {
        in.fail();
        return {};
    }
    if (!colours.isEmpty())
        picture.setColorTable(colours);
    picture.setDotsPerMeterX(dotsX);
    picture.setDotsPerMeterY(dotsY);
    if (!profile.isEmpty())
        picture.setColorSpace(QColorSpace::fromIccProfile(profile));
    const qsizetype row = rowBytes(width, picture.depth());
    for (int y = 0; y < height; ++y) {
        // A short read has already cleared in's ok flag, so readOffer returns null as well.
        if (!in.raw(reinterpret_cast<char *>(picture.scanLine(y)), row))
            return {};
    }
    return picture;
}

// Retries after EINTR and continues after partial writes; a write of zero bytes counts as a
// failure.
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

// Like writeAll, except that a read of zero bytes (end of file before `size` bytes) fails.
bool readAll(int fd, char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

qint64 msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

// Waits for "ready" on `fd`; false on end of file or after the deadline.
bool awaitReady(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    QByteArray seen;
    // Bytes accumulate in `seen`, so "ready\n" is found even when it is split across reads. Each
    // poll waits only for what is left of holderStartTimeoutMs.
    while (!seen.contains("ready\n")) {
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

bool writeOffer(const Offer &offer, const ByteSink &sink)
{
    Offer::Encodings encodings = offer.encodings();
    const auto has = [&encodings](const QByteArray &name) {
        return std::any_of(encodings.cbegin(), encodings.cend(),
                           [&name](const auto &e) { return e.first == name; });
    };
    // Offered text always travels as UTF-8; it is added here when it has not been made yet.
    if (offer.offersText() && !has(utf8Encoding))
        encodings.append({utf8Encoding, offer.utf8Text()});
    // Pixels are sent only when the picture is not null and no earlyPictureFormat encoding is
    // already going out.
    const bool pixels = offer.offersPicture() && !has(earlyPictureFormat)
                        && !offer.picture().isNull();

    Writer out(sink);
    out.number(packMagic);
    out.number(quint8(offer.offersText()));
    out.number(quint8(offer.offersPicture()));
    out.number(quint32(encodings.size()));
    for (const auto &[name, bytes] : std::as_const(encodings)) {
        out.bytes(name);
        out.bytes(bytes);
    }
    out.number(quint8(pixels));
    if (pixels)
        writePixels(out, offer.picture());
    return out.ok();
}

std::shared_ptr<Offer> readOffer(const ByteSource &source)
{
    Reader in(source);
    if (in.number<quint32>() != packMagic)
        return nullptr;
    const bool offersText = in.number<quint8>() != 0;
    const bool offersPicture = in.number<quint8>() != 0;
    const quint32 count = in.number<quint32>();
    // More than 64 encodings counts as malformed input.
    if (!in.ok() || count > 64)
        return nullptr;
    Offer::Encodings encodings;
    // The loop stops at the first failure; the ok check after the pixels then returns null.
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        QByteArray name = in.bytes(longestName);
        QByteArray bytes = in.bytes(largestData);
        encodings.append({std::move(name), std::move(bytes)});
    }
    QImage picture;
    if (in.number<quint8>() != 0)
        picture = readPixels(in);
    if (!in.ok())
        return nullptr;
    // The Offer constructor keeps only the encodings it serves.
    return std::make_shared<Offer>(offersText, offersPicture, std::move(picture), encodings);
}

QByteArray packOffer(const Offer &offer)
{
    QByteArray packed;
    // This sink never fails, so the packed array is always the complete stream.
    writeOffer(offer, [&packed](const char *data, qsizetype size) {
        packed.append(data, size);
        return true;
    });
    return packed;
}

std::shared_ptr<Offer> unpackOffer(const QByteArray &packed)
{
    qsizetype at = 0;
    return readOffer([&packed, &at](char *data, qsizetype size) {
        // Reading past the end fails, so a truncated array yields null.
        if (size > packed.size() - at)
            return false;
        std::memcpy(data, packed.constData() + at, size_t(size));
        at += size;
        return true;
    });
}

std::shared_ptr<Offer> readOfferFrom(int fd)
{
    return readOffer([fd](char *data, qsizetype size) { return readAll(fd, data, size); });
}

QString programBeside(const QString &name)
{
    // Looks in the running program's own directory, whether korvane is run from where it was built
    // or where it was installed.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    return QFileInfo(path).isExecutable() ? path : QString();
}

bool startHolder(const QString &program, const Offer &offer)
{
    if (program.isEmpty())
        return false;
    int input[2], output[2];
    // Both pipes are close-on-exec so that no other child inherits them; the dup2 actions give the
    // holder its copies as stdin and stdout.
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
        // The previous SIGPIPE disposition is kept so that it can be restored once awaitReady
        // returns.
        sigaction(SIGPIPE, &ignore, &previous);
        // Straight into the pipe: no packed copy of a large item is made.
        const bool sent = writeOffer(offer, [fd = input[1]](const char *data, qsizetype size) {
            return writeAll(fd, data, size);
        });
        ::close(input[1]);
        // Marked -1 so that the cleanup below does not close it a second time.
        input[1] = -1;
        // The holder's stdin is already closed, so it reaches end of file after the item.
        ready = sent && awaitReady(output[0]);
        sigaction(SIGPIPE, &previous, nullptr);
        // A holder that failed is killed and reaped; one that succeeded keeps running in its own
        // session and is not waited for.
        if (!ready) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (input[1] >= 0)
        ::close(input[1]);
    ::close(output[0]);
    return ready;
}

} // namespace korvane::platform
