/*
 * Keeps the data cells on disk through a worker thread. load() runs on the caller's thread, reads
 * settings and records, and queues housekeeping. save(), setKeepCells() and flush() only change
 * state under m_mutex and wake the worker. runPending() does one job at a time with the lock
 * released, in a fixed priority order, and sets m_busy so that flush() can wait on m_idle.
 * writeCell() writes and syncs new generation files, then renames a new record into place. A
 * failed cell write is kept for one retry at flush().
 */
#include "main_window/cell_store.h"

#include "imaging/png_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvane {

namespace {

// Cells kept for the run only: what the window uses until a store is
// installed, and in tests that do not look at the disk.
class TransientCellStore final : public CellStore {
public:
    // Remembers only the keep flag, so keepsCells() reflects the last setKeepCells(); nothing is
    // ever loaded or written.
    Loaded load() override { return {}; }
    bool keepsCells() const override { return m_keep; }
    void setKeepCells(bool keep, const CellItems &) override { m_keep = keep; }
    void save(int, const SlotItem &) override {}
    void flush() override {}

private:
    bool m_keep = true;
};

// A function-local static created on first call; it holds whatever useCellStore() installed, or
// nothing.
std::unique_ptr<CellStore> &installed()
{
    static std::unique_ptr<CellStore> store;
    return store;
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString settingsFile = QStringLiteral("settings.json");

// A write that failed, with the reason for the user.
struct WriteFailure {
    QString reason;
};

// Every write failure leaves through this exception; runPending() catches it and turns it into the
// reason shown to the user.
[[noreturn]] void fail(const QString &what, const QString &reason)
{
    throw WriteFailure{QStringLiteral("%1: %2").arg(what, reason)};
}

// This reads errno at the moment of the call, so it must come straight after the failing system
// call.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes a new file and makes sure it is on the disk before anything names
// it: a record must never name a file that a power cut leaves empty.
void writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ownerOnly sets the mode only when open() creates the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        fail(QFileInfo(path).fileName(), file.errorString());
    file.setPermissions(ownerOnly); // an existing file keeps its mode otherwise
    // A short write or a failed flush both count as failure. The flush must come first so that
    // Qt's buffer has reached the descriptor before the sync.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QFileInfo(path).fileName(), file.errorString());
#ifdef Q_OS_WIN
    // Pushes the file's data to the disk; only after that may a record name the file.
    if (_commit(file.handle()) != 0)
#else
    if (::fsync(file.handle()) != 0)
#endif
        fail(QFileInfo(path).fileName(), systemReason());
}

void syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder); // renameOver() writes the rename through itself
#else
    // Syncing the folder itself makes a rename inside it durable; the result of fsync is not
    // checked, so this never fails a write.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename is done; only its durability is less sure
    ::fsync(fd);
    ::close(fd);
#endif
}

// Puts `from` in the place of `to` in one step, replacing it; the system's
// reason when it cannot. Windows' own rename() refuses to replace a file,
// and takes the path in the ANSI code page.
std::optional<QString> renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // MOVEFILE_REPLACE_EXISTING lets the move replace `to`. The paths go as UTF-16, so any file
    // name survives.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    return qt_error_string(int(GetLastError()));
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    return systemReason();
#endif
}

void removeIfThere(const QString &path)
{
    // A missing file is not an error; a file that exists but cannot be removed throws.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        fail(QFileInfo(path).fileName(), QStringLiteral("削除できません"));
}

QStringList folderFiles(const QString &folder)
{
    // Hidden and system files are listed too, so that clean-up and asideName see every file in the
    // folder.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    // Gives nothing when the file cannot be opened, which load() reports as unreadable.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Decodes a kept picture, checking its header against the record before
// any pixel memory is taken. Qt refuses pictures over 128 MB of pixels by
// default (an 8K picture is 133 MB); the limit is raised for this read
// only, to what the record says the picture needs. The limit is
// process-wide, but it is raised only at start and only for a size korvane
// itself wrote.
QImage readPicture(const QString &path, const CellRecord &record, QString &problem)
{
    // The format is forced to PNG, and auto-transform is off so that an orientation tag cannot
    // swap the size away from the recorded one.
    QImageReader reader(path, "png");
    reader.setAutoTransform(false);
    // size() reads only the header, so a wrong file is caught before any pixel memory is
    // allocated. An invalid size from a broken header never equals the recorded size, which
    // readCellRecord required to be positive.
    if (reader.size() != record.pictureSize) {
        problem = QStringLiteral("画像が壊れているか、記録と大きさが違います");
        return {};
    }
    // Estimated at 8 bytes a pixel, plus one to round up. For 7680 x 4320: 7680 x 4320 x 8 =
    // 265,420,800 bytes, which is 253 MB after integer division, so 254.
    const qint64 neededMb =
        qint64(record.pictureSize.width()) * record.pictureSize.height() * 8 / (1024 * 1024) + 1;
    const int limit = QImageReader::allocationLimit();
    // A limit of 0 means no limit and is left alone; the limit is only ever raised here.
    if (limit > 0 && neededMb > limit)
        QImageReader::setAllocationLimit(int(neededMb));
    QImage picture = reader.read();
    // Restored straight after the read, whatever the read returned.
    QImageReader::setAllocationLimit(limit);
    if (picture.isNull() || picture.size() != record.pictureSize) {
        problem = QStringLiteral("画像を読み込めません（%1）").arg(reader.errorString());
        return {};
    }
    if (picture.format() != record.pictureFormat)
        picture.convertTo(record.pictureFormat);
    return picture;
}

QString notReadable(const QString &file, const QString &what, const QString &why)
{
    return QStringLiteral("%1（%2）: %3").arg(file, what, why);
}

} // namespace

// Falls back to a TransientCellStore on first use, so callers get a store even before one is
// installed.
CellStore &cellStore()
{
    std::unique_ptr<CellStore> &store = installed();
    if (!store)
        store = std::make_unique<TransientCellStore>();
    return *store;
}

// Replacing a store destroys the old one; a DiskCellStore's destructor flushes before its thread
// stops.
void useCellStore(std::unique_ptr<CellStore> store) { installed() = std::move(store); }

void useDiskCellStore()
{
    useCellStore(std::make_unique<DiskCellStore>(DiskCellStore::defaultFolder()));
}

// Flushes first, so queued writes reach the disk before the store and its thread are destroyed.
void releaseCellStore()
{
    if (installed())
        installed()->flush();
    installed().reset();
}

QString DiskCellStore::defaultFolder()
{
#ifdef Q_OS_WIN
    // %APPDATA%\korvane: the user's roaming application data.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/korvane");
#endif
}

DiskCellStore::DiskCellStore(const QString &folder) : m_folder(folder)
{
    // The counter starts at the highest generation found among all cell files, named by a record
    // or not. writeCell pre-increments it, so a new write never reuses a name already in the
    // folder.
    for (const QString &file : folderFiles(m_folder))
        for (int n = 1; n <= keptCellCount; ++n)
            if (const auto generation = cellFileGeneration(file, n))
                m_generation = std::max(m_generation, *generation);
    // The worker starts at once and sleeps until load(), save() or another call gives it work.
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

DiskCellStore::~DiskCellStore()
{
    // Queued work is finished before the thread is told to stop.
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
}

CellStore::Loaded DiskCellStore::load()
{
    Loaded loaded;
    Housekeeping work;
    // keepAside adds each aside name it picks to files, so later calls do not pick the same name.
    // It only queues the rename; the worker performs it.
    QStringList files = folderFiles(m_folder);
    auto keepAside = [&](const QString &file) {
        const QString aside = asideName(file, files);
        files << aside;
        work.renames.append({file, aside});
        return aside;
    };
    auto path = [this](const QString &file) { return m_folder + QLatin1Char('/') + file; };

    if (files.contains(settingsFile)) {
        // A settings file that cannot be opened reads as empty bytes, which readSettings refuses,
        // so it too is set aside.
        const auto settings = readSettings(readAll(path(settingsFile)).value_or(QByteArray()));
        if (settings) {
            loaded.keepCells = settings->keepCells;
        } else {
            keepAside(settingsFile);
            loaded.unreadable << notReadable(
                settingsFile, QStringLiteral("設定"),
                QStringLiteral("korvane の設定ではないか、壊れています"));
        }
    }

    // With keeping off, m_forget makes the worker remove every record and every generation file;
    // the queued renames still run first.
    if (!loaded.keepCells) {
        // Turned off: nothing is restored, and whatever a failed removal
        // left goes now.
        {
            std::lock_guard lock(m_mutex);
            m_keep = false;
            m_housekeeping = work;
            m_forget = true;
        }
        m_wake.notify_all();
        return loaded;
    }

    std::array<std::optional<CellRecord>, keptCellCount> onDisk;
    QList<int> rewrite;
    for (int n = 1; n <= keptCellCount; ++n) {
        const QString name = cellRecordFile(n);
        const QString label = QStringLiteral("Data%1").arg(n);
        std::optional<CellRecord> record;
        if (files.contains(name)) {
            const std::optional<QByteArray> json = readAll(path(name));
            const RecordReading reading = json
                ? readCellRecord(n, *json)
                : RecordReading{std::nullopt, QStringLiteral("読めません")};
            // With no record, cellLeftovers lists every generation file of this cell; those go
            // aside together with the unreadable record.
            if (!reading.record) {
                // Its files go aside with it: they are what a person (or a
                // later version) would want back.
                for (const QString &file : cellLeftovers(n, std::nullopt, files))
                    if (cellFileGeneration(file, n))
                        keepAside(file);
                keepAside(name);
                loaded.unreadable << notReadable(name, label, reading.problem);
                continue;
            }
            record = reading.record;
        }
        // loaded.cells is indexed from 0, cell numbers from 1.
        SlotItem &item = loaded.cells[size_t(n - 1)];
        // kept starts as the record and loses each part that cannot be read; it becomes what the
        // store believes is on disk.
        CellRecord kept = record.value_or(CellRecord{});
        if (record && !record->textFile.isEmpty()) {
            const QString file = record->textFile;
            const std::optional<QByteArray> bytes = readAll(path(file));
            // The size is checked before decoding: a file shorter than the record says was cut off
            // and is not decoded at all.
            const std::optional<QString> text =
                bytes && bytes->size() == record->textBytes ? decodeCellText(*bytes) : std::nullopt;
            if (text) {
                item.text = *text;
            } else {
                QString why = !bytes ? QStringLiteral("見つからないか、読めません")
                    : bytes->size() != record->textBytes
                    ? QStringLiteral("途中で切れています")
                    : QStringLiteral("UTF-8 のテキストではありません");
                // A file that could not be read has nothing to rename; it is only reported.
                if (bytes)
                    keepAside(file);
                loaded.unreadable << notReadable(file, label + QStringLiteral(" のテキスト"), why);
                kept.textFile.clear();
                rewrite << n;
            }
        }
        if (record && !record->pictureFile.isEmpty()) {
            const QString file = record->pictureFile;
            const QFileInfo info(path(file));
            QString why;
            // The size on disk is compared with pictureBytes before decoding, so a cut-off PNG is
            // rejected without being read.
            if (!info.isFile())
                why = QStringLiteral("見つかりません");
            else if (info.size() != record->pictureBytes)
                why = QStringLiteral("途中で切れています");
            else
                item.picture = readPicture(path(file), *record, why);
            if (!why.isEmpty()) {
                if (info.exists())
                    keepAside(file);
                loaded.unreadable << notReadable(file, label + QStringLiteral(" の画像"), why);
                kept.pictureFile.clear();
                rewrite << n;
            }
        }
        if (record)
            onDisk[size_t(n - 1)] = kept;
        // Leftovers are computed against the record as read, so files the record names are never
        // removed, even when damaged.
        work.removals << cellLeftovers(n, record, files);
    }
    // A file queued both for a rename and a removal is only renamed.
    for (const auto &[from, to] : work.renames)
        work.removals.removeAll(from); // kept aside, not removed

    {
        std::lock_guard lock(m_mutex);
        m_keep = loaded.keepCells;
        m_onDisk = onDisk;
        // m_written holds the item that is on disk for each cell; writeCell compares against it to
        // reuse unchanged text and picture files.
        for (int n = 1; n <= keptCellCount; ++n)
            m_written[size_t(n - 1)] = loaded.cells[size_t(n - 1)];
        m_housekeeping = work;
        // A record that names a damaged file is written anew without it, so
        // that the next start does not report it again.
        for (int n : rewrite)
            m_pending[size_t(n - 1)] = loaded.cells[size_t(n - 1)];
    }
    m_wake.notify_all();
    return loaded;
}

bool DiskCellStore::keepsCells() const
{
    std::lock_guard lock(m_mutex);
    return m_keep;
}

// Turning keeping off drops queued cell writes and asks for a forget. Turning it on queues every
// cell so the disk catches up. The settings are queued either way, and old retries are dropped
// because the new state supersedes them.
void DiskCellStore::setKeepCells(bool keep, const CellItems &cells)
{
    {
        std::lock_guard lock(m_mutex);
        m_keep = keep;
        m_pendingSettings = keep;
        for (size_t i = 0; i < cells.size(); ++i) {
            m_retry[i].reset();
            if (keep)
                m_pending[i] = cells[i];
            else
                m_pending[i].reset();
        }
        m_forget = !keep;
    }
    m_wake.notify_all();
}

// A later save of the same cell replaces a queued one, so only the newest item is written. It also
// cancels a retry of the older item. at() throws for an n outside the cells.
void DiskCellStore::save(int n, const SlotItem &item)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_keep)
            return;
        m_pending.at(size_t(n - 1)) = item;
        m_retry.at(size_t(n - 1)).reset();
    }
    m_wake.notify_all();
}

// A retry is queued again only when no newer item waits for that cell.
void DiskCellStore::flush()
{
    std::unique_lock lock(m_mutex);
    // A write that failed is tried once more: the last chance before exit.
    for (size_t i = 0; i < m_retry.size(); ++i)
        if (m_retry[i] && !m_pending[i])
            m_pending[i] = std::exchange(m_retry[i], std::nullopt);
    m_wake.notify_all();
    // Waits until every queue is empty and the worker is idle. m_busy covers a job already taken
    // off the queues but not yet finished.
    m_idle.wait(lock, [this] {
        return !m_busy && !m_forget && !m_pendingSettings && m_housekeeping.renames.isEmpty()
            && m_housekeeping.removals.isEmpty()
            && std::none_of(m_pending.begin(), m_pending.end(),
                            [](const auto &p) { return p.has_value(); });
    });
}

void DiskCellStore::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] {
            return m_stopping || m_forget || m_pendingSettings || !m_housekeeping.renames.isEmpty()
                || !m_housekeeping.removals.isEmpty()
                || std::any_of(m_pending.begin(), m_pending.end(),
                               [](const auto &p) { return p.has_value(); });
        });
        // The thread leaves only when it is stopping and found no work, so queued work still
        // finishes after the destructor asks it to stop.
        if (!runPending(lock) && m_stopping)
            return;
    }
}

// Takes one piece of work and does it with the lock released. False when
// there was none.
bool DiskCellStore::runPending(std::unique_lock<std::mutex> &lock)
{
    // One job per call, in priority order: housekeeping, forgetting, settings, then the
    // lowest-numbered pending cell.
    std::function<void()> work;
    std::optional<std::pair<int, SlotItem>> cell;
    if (!m_housekeeping.renames.isEmpty() || !m_housekeeping.removals.isEmpty()) {
        // std::exchange empties the queue while the lock is held; work added meanwhile waits for
        // the next turn.
        work = [this, job = std::exchange(m_housekeeping, {})] { doHousekeeping(job); };
    } else if (m_forget) {
        m_forget = false;
        work = [this] { forgetCells(); };
    } else if (m_pendingSettings) {
        work = [this, keep = *std::exchange(m_pendingSettings, std::nullopt)] {
            writeSettings(keep);
        };
    } else {
        for (size_t i = 0; i < m_pending.size() && !cell; ++i)
            if (m_pending[i])
                cell = {int(i) + 1, *std::exchange(m_pending[i], std::nullopt)};
        if (!cell) {
            m_idle.notify_all();
            return false;
        }
        work = [this, cell] {
            // An empty item means the cell was cleared, so its record and files are removed rather
            // than written.
            if (cell->second.isEmpty())
                removeCell(cell->first);
            else
                writeCell(cell->first, cell->second);
        };
    }
    m_busy = true;
    // Disk work runs unlocked, so callers of save() and keepsCells() do not wait on the disk.
    lock.unlock();
    QString failure;
    try {
        work();
    } catch (const WriteFailure &failed) {
        failure = failed.reason;
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("メモリが足りません");
    }
    lock.lock();
    m_busy = false;
    // Only a failed cell write is kept for retry, and only when no newer item was queued for that
    // cell meanwhile.
    if (!failure.isEmpty() && cell && !m_pending[size_t(cell->first - 1)])
        m_retry[size_t(cell->first - 1)] = cell->second;
    lock.unlock();
    // Called without the lock; m_failing is read and written only here, on the worker thread.
    reportOutcome(failure);
    lock.lock();
    m_idle.notify_all();
    return true;
}

void DiskCellStore::reportOutcome(const QString &failure)
{
    if (failure.isEmpty()) {
        m_failing = false;
        return;
    }
    // Only the first failure in a run is reported; any success re-arms the report.
    if (m_failing)
        return;
    m_failing = true;
    const QString message = QStringLiteral("保管欄の内容をディスクに保存できませんでした。\n%1\n"
                                           "以前に保存した内容はそのまま残っています。")
                                .arg(failure);
    // Queued to this object's thread, so writeFailed is emitted there and not on the worker.
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT writeFailed(message); }, Qt::QueuedConnection);
}

void DiskCellStore::ensureFolder()
{
    QDir folder(m_folder);
    if (!folder.exists() && !QDir().mkpath(m_folder))
        fail(m_folder, QStringLiteral("フォルダーを作成できません"));
    if (!QFileInfo(m_folder).isDir())
        fail(m_folder, QStringLiteral("フォルダーではありません"));
    // Resets the folder to owner-only on every write, on an existing folder too.
    QFile::setPermissions(m_folder, ownerFolder);
}

void DiskCellStore::writeCell(int n, const SlotItem &item)
{
    const size_t i = size_t(n - 1);
    ensureFolder();
    auto path = [this](const QString &file) { return m_folder + QLatin1Char('/') + file; };
    auto operation = [this] {
        if (beforeFileOperation)
            beforeFileOperation();
    };
    const std::optional<CellRecord> old = m_onDisk[i];
    const SlotItem &written = m_written[i];
    // Every write takes a new generation, even when both parts are reused; unused numbers only
    // leave gaps.
    const quint64 generation = ++m_generation;

    CellRecord record;
    QStringList created;
    try {
        if (!item.text.isEmpty()) {
            // Text unchanged since the last write keeps its old file and size: no new file and no
            // sync.
            if (old && !old->textFile.isEmpty() && written.text == item.text) {
                record.textFile = old->textFile;
                record.textBytes = old->textBytes;
            } else {
                const QByteArray bytes = item.text.toUtf8();
                record.textFile = cellTextFile(n, generation);
                record.textBytes = bytes.size();
                operation();
                created << record.textFile;
                writeSynced(path(record.textFile), bytes);
            }
        }
        if (!item.picture.isNull()) {
            record.pictureSize = item.picture.size();
            record.pictureFormat = item.picture.format();
            // Pictures compare by cacheKey(), which copies of one QImage share and which changes
            // when the image is modified, so an untouched picture is not encoded again.
            if (old && !old->pictureFile.isEmpty()
                && written.picture.cacheKey() == item.picture.cacheKey()) {
                record.pictureFile = old->pictureFile;
                record.pictureBytes = old->pictureBytes;
            } else {
                const QByteArray png = imaging::encodePng(item.picture);
                record.pictureFile = cellPictureFile(n, generation);
                record.pictureBytes = png.size();
                operation();
                created << record.pictureFile;
                writeSynced(path(record.pictureFile), png);
            }
        }
        const QString recordPath = path(cellRecordFile(n));
        operation();
        // Each name is added before its write, so a write that throws part-way through is still
        // removed in the catch block.
        created << cellRecordFile(n) + QStringLiteral(".new");
        writeSynced(recordPath + QStringLiteral(".new"), cellRecordJson(n, record));
        // The rename is the commit point: before it, the old record names the old, complete files;
        // after it, the record names the new ones.
        if (const auto reason = renameOver(recordPath + QStringLiteral(".new"), recordPath))
            fail(cellRecordFile(n), *reason);
        // Once renamed, the .new name no longer exists, so it leaves the list of files to undo.
        created.removeLast();
        syncFolder(m_folder);
    } catch (...) {
        // Rolls back only what this write created; the old record and old files stay, and the
        // exception still reaches runPending().
        for (const QString &file : std::as_const(created))
            QFile::remove(path(file));
        throw;
    }

    // Only after the rename does the store treat the new record and item as what is on disk.
    m_onDisk[i] = record;
    m_written[i] = item;
    // The old files go once the record no longer names them; a failure here
    // leaves a leftover that the next start removes.
    if (old)
        for (const QString &file : {old->textFile, old->pictureFile})
            if (!file.isEmpty() && file != record.textFile && file != record.pictureFile)
                QFile::remove(path(file));
}

void DiskCellStore::removeCell(int n)
{
    const size_t i = size_t(n - 1);
    // No record means nothing of this cell is on disk.
    if (!m_onDisk[i])
        return;
    auto path = [this](const QString &file) { return m_folder + QLatin1Char('/') + file; };
    if (beforeFileOperation)
        beforeFileOperation();
    // The record goes first, so that from then on nothing names the cell's files; failing to
    // remove their files leaves leftovers for the next start.
    removeIfThere(path(cellRecordFile(n)));
    syncFolder(m_folder);
    const CellRecord old = *std::exchange(m_onDisk[i], std::nullopt);
    m_written[i] = {};
    for (const QString &file : {old.textFile, old.pictureFile})
        if (!file.isEmpty())
            QFile::remove(path(file));
}

void DiskCellStore::forgetCells()
{
    auto path = [this](const QString &file) { return m_folder + QLatin1Char('/') + file; };
    if (beforeFileOperation)
        beforeFileOperation();
    // The records first: from then on nothing names the other files.
    for (int n = 1; n <= keptCellCount; ++n)
        removeIfThere(path(cellRecordFile(n)));
    // Listed after the records are gone, so every generation file and .new record of each cell is
    // found and removed.
    const QStringList files = folderFiles(m_folder);
    for (int n = 1; n <= keptCellCount; ++n) {
        for (const QString &file : cellLeftovers(n, std::nullopt, files))
            removeIfThere(path(file));
        m_onDisk[size_t(n - 1)].reset();
        m_written[size_t(n - 1)] = {};
    }
}

void DiskCellStore::writeSettings(bool keep)
{
    ensureFolder();
    const QString file = m_folder + QLatin1Char('/') + settingsFile;
    if (beforeFileOperation)
        beforeFileOperation();
    // Written to a .new file and renamed over, like a record, so a stopped write never leaves half
    // a settings file.
    writeSynced(file + QStringLiteral(".new"), settingsJson(Settings{keep}));
    if (const auto reason = renameOver(file + QStringLiteral(".new"), file))
        fail(settingsFile, *reason);
}

void DiskCellStore::doHousekeeping(const Housekeeping &work)
{
    auto path = [this](const QString &file) { return m_folder + QLatin1Char('/') + file; };
    if (beforeFileOperation)
        beforeFileOperation();
    // The first failed rename throws, and the rest of this job's renames and removals are not
    // done; a failed removal is ignored.
    for (const auto &[from, to] : work.renames)
        if (const auto reason = renameOver(path(from), path(to)))
            fail(from, *reason);
    for (const QString &file : work.removals)
        QFile::remove(path(file));
}

} // namespace korvane
