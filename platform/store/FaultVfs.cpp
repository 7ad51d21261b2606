/*
 * Passes SQLite's file calls on to the default VFS while counting changes, keeping an undo list
 * for each file and failing calls on request. SQLite calls the free functions through the two
 * tables that the constructor fills; they find the shared State through pAppData for VFS calls and
 * through File::vfs for calls on an open file. Write and Truncate add to the undo list, Sync and
 * Delete drop a file's entries, and RestoreAfterCut plays back what is left. State has no lock of
 * its own, so its connections must not run on several threads at once.
 */
#include "platform/store/FaultVfs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// One write or truncate not yet followed by a sync of its file: what the
// bytes it changed held before, and what it wrote.
struct Change {
    // Where the write began, or the new length for a truncate.
    sqlite3_int64 offset = 0;
    std::string before;      // the old bytes from `offset` that the change overwrote or cut off
    // The length before the change; Undo cuts the file back to it, which removes bytes the change
    // appended.
    sqlite3_int64 oldSize = 0;
    std::string written;     // empty for a truncate
    // Orders changes across all files, so that the newest lost write can be found.
    uint64_t sequence = 0;
};

// SQLite allocates this block and sees only `base`, which must stay the first member for the casts
// in FileOf to hold. The default VFS's own file object lies directly behind it, in the same block.
struct File {
    sqlite3_file base;
    FaultVfs::State* vfs;
    std::string path;
    sqlite3_file* real;
};

} // namespace

struct FaultVfs::State {
    std::string name;
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    sqlite3_io_methods methods{};

    uint64_t operations = 0;
    uint64_t cutAt = 0; // 0: never
    bool off = false;
    uint32_t seed = 0;
    uint64_t sequence = 0;
    // By path, oldest change first. All handles on one path share the list, so a sync through one
    // of them settles the writes of the others.
    std::map<std::string, std::vector<Change>> unsynced;
    std::set<std::string> databases; // main database files opened

    // A fail code of SQLITE_OK means that the fault is switched off.
    std::string failOpenSuffix;
    int failOpenCode = SQLITE_OK;
    int failOpenErrno = 0;
    int failWriteCode = SQLITE_OK;
    int failWriteErrno = 0;
    // The errno of the latest injected fault, held until GetLastError hands it out.
    int lastErrno = 0;

    // Counts a write, sync or truncate; false when the power is (now) off.
    bool Powered()
    {
        // Counted before the power check, so failed operations count too. After 5 operations
        // CutPowerAt(3) sets cutAt to 8: operations 6 and 7 pass, the 8th turns the power off, and
        // it stays off until RestoreAfterCut.
        ++operations;
        if (off) {
            return false;
        }
        if (cutAt != 0 && operations >= cutAt) {
            off = true;
            return false;
        }
        return true;
    }
};

namespace {

FaultVfs::State* StateOf(sqlite3_vfs* vfs)
{
    return static_cast<FaultVfs::State*>(vfs->pAppData);
}

File* FileOf(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

sqlite3_int64 SizeOf(sqlite3_file* real)
{
    sqlite3_int64 size = 0;
    return real->pMethods->xFileSize(real, &size) == SQLITE_OK ? size : 0;
}

// The bytes of [offset, offset + amount) that exist in the file now.
std::string ReadExisting(sqlite3_file* real, sqlite3_int64 offset, sqlite3_int64 amount)
{
    const sqlite3_int64 size = SizeOf(real);
    // Clipped to the end of the file, because SQLite's xRead reports an error for a short read.
    // With 100 bytes in the file, a write of 20 at offset 90 saves the 10 bytes from 90 to 99; a
    // pure append saves none.
    const sqlite3_int64 end = std::min(size, offset + amount);
    if (end <= offset) {
        return {};
    }
    std::string bytes(static_cast<size_t>(end - offset), '\0');
    if (real->pMethods->xRead(real, bytes.data(), static_cast<int>(bytes.size()), offset) != SQLITE_OK) {
        return {};
    }
    return bytes;
}

int Close(sqlite3_file* file)
{
    File* f = FileOf(file);
    const int rc = f->real->pMethods->xClose(f->real);
    // Open built the string by placement new in SQLite's memory, so it has to be destroyed by
    // hand; SQLite frees the block without running destructors.
    f->path.~basic_string();
    return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    File* f = FileOf(file);
    if (f->vfs->off) {
        return SQLITE_IOERR_READ;
    }
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    File* f = FileOf(file);
    FaultVfs::State& s = *f->vfs;
    if (!s.Powered()) {
        return SQLITE_IOERR_WRITE;
    }
    // Checked after Powered, so a write refused by FailWrites still advances the operation count.
    if (s.failWriteCode != SQLITE_OK) {
        s.lastErrno = s.failWriteErrno;
        return s.failWriteCode;
    }
    Change change;
    change.offset = offset;
    change.oldSize = SizeOf(f->real);
    // The old bytes and length must be taken before the real write replaces them.
    change.before = ReadExisting(f->real, offset, amount);
    change.written.assign(static_cast<const char*>(buffer), static_cast<size_t>(amount));
    change.sequence = ++s.sequence;
    const int rc = f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    if (rc == SQLITE_OK) {
        s.unsynced[f->path].push_back(std::move(change));
    }
    return rc;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = FileOf(file);
    FaultVfs::State& s = *f->vfs;
    if (!s.Powered()) {
        return SQLITE_IOERR_TRUNCATE;
    }
    if (s.failWriteCode != SQLITE_OK) {
        s.lastErrno = s.failWriteErrno;
        return s.failWriteCode;
    }
    Change change;
    change.offset = size;
    change.oldSize = SizeOf(f->real);
    // A truncate from 100 bytes to 40 saves the 60 bytes cut off. One that lengthens the file
    // saves nothing, and undoing it only needs oldSize.
    change.before = ReadExisting(f->real, size, std::max<sqlite3_int64>(change.oldSize - size, 0));
    change.sequence = ++s.sequence;
    const int rc = f->real->pMethods->xTruncate(f->real, size);
    if (rc == SQLITE_OK) {
        s.unsynced[f->path].push_back(std::move(change));
    }
    return rc;
}

// FailWrites does not touch syncs. A sync refused for lack of power leaves the undo list whole, so
// the changes since the last good sync are still taken back.
int Sync(sqlite3_file* file, int flags)
{
    File* f = FileOf(file);
    FaultVfs::State& s = *f->vfs;
    if (!s.Powered()) {
        return SQLITE_IOERR_FSYNC;
    }
    // What the file holds now is on the disk; the real sync is left out, the
    // test has no use for it.
    s.unsynced.erase(f->path);
    return SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    File* f = FileOf(file);
    return f->real->pMethods->xFileSize(f->real, size);
}

int Lock(sqlite3_file* file, int level)
{
    File* f = FileOf(file);
    return f->vfs->off ? SQLITE_IOERR_LOCK : f->real->pMethods->xLock(f->real, level);
}

// Still passed on when the power is off, so that a connection can release its real locks while
// closing.
int Unlock(sqlite3_file* file, int level)
{
    File* f = FileOf(file);
    return f->real->pMethods->xUnlock(f->real, level);
}

int CheckReservedLock(sqlite3_file* file, int* out)
{
    File* f = FileOf(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    File* f = FileOf(file);
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int SectorSize(sqlite3_file* file)
{
    File* f = FileOf(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int DeviceCharacteristics(sqlite3_file* file)
{
    File* f = FileOf(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    File* f = FileOf(file);
    FaultVfs::State& s = *f->vfs;
    if (s.off) {
        return SQLITE_IOERR_SHMMAP;
    }
    // Here the configured code only decides that the call fails; SQLite gets the shared-memory
    // error, and the errno by way of lastErrno. Mappings are not counted as operations.
    if (s.failWriteCode != SQLITE_OK) {
        s.lastErrno = s.failWriteErrno;
        return SQLITE_IOERR_SHMSIZE;
    }
    return f->real->pMethods->xShmMap(f->real, region, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    File* f = FileOf(file);
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file)
{
    File* f = FileOf(file);
    f->real->pMethods->xShmBarrier(f->real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    File* f = FileOf(file);
    // With the power off the `-shm` file is not deleted on closing; RestoreAfterCut removes it.
    return f->real->pMethods->xShmUnmap(f->real, f->vfs->off ? 0 : deleteFlag);
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    FaultVfs::State& s = *StateOf(vfs);
    File* f = FileOf(file);
    // SQLite calls xClose only on a file whose pMethods is set. Clearing it first keeps Close away
    // from a half-built File on each early return.
    f->base.pMethods = nullptr;
    const std::string path = name ? name : "";
    if (s.off) {
        return SQLITE_CANTOPEN;
    }
    // Matches the end of the path: the suffix "-wal" hits the log and not the database beside it.
    // An empty suffix matches every file.
    if (s.failOpenCode != SQLITE_OK && path.size() >= s.failOpenSuffix.size() &&
        path.compare(path.size() - s.failOpenSuffix.size(), s.failOpenSuffix.size(), s.failOpenSuffix) == 0) {
        s.lastErrno = s.failOpenErrno;
        return s.failOpenCode;
    }
    new (&f->path) std::string(path);
    f->vfs = &s;
    // The space behind the File comes from the szOsFile value set in the constructor.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = s.real->xOpen(s.real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || f->real->pMethods == nullptr) {
        // Close will not run for this file, so the string is destroyed here.
        f->path.~basic_string();
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        s.databases.insert(path);
    }
    f->base.pMethods = &s.methods;
    return SQLITE_OK;
}

// A delete goes through Powered as well, so it advances the count that CutPowerAt works from. It
// takes effect at once: the file's undo entries are dropped and RestoreAfterCut does not bring the
// file back.
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    FaultVfs::State& s = *StateOf(vfs);
    if (!s.Powered()) {
        return SQLITE_IOERR_DELETE;
    }
    s.unsynced.erase(name);
    return s.real->xDelete(s.real, name, syncDir);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xAccess(s.real, name, flags, out);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xFullPathname(s.real, name, size, out);
}

int Randomness(sqlite3_vfs* vfs, int size, char* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xRandomness(s.real, size, out);
}

int Sleep(sqlite3_vfs* vfs, int microseconds)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xSleep(s.real, microseconds);
}

int CurrentTime(sqlite3_vfs* vfs, double* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xCurrentTime(s.real, out);
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    return s.real->xCurrentTimeInt64(s.real, out);
}

int GetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    FaultVfs::State& s = *StateOf(vfs);
    // An injected errno is handed out once and then cleared, so later errors report the real VFS's
    // number again.
    if (s.lastErrno != 0) {
        const int error = s.lastErrno;
        s.lastErrno = 0;
        return error;
    }
    return s.real->xGetLastError ? s.real->xGetLastError(s.real, size, out) : 0;
}

// Puts `file` back by undoing `changes` newest first.
void Undo(const std::string& path, const std::vector<Change>& changes)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The order matters because each entry describes the file just before its own change. Say 100
    // bytes grew by 50 at offset 100, then by a write of 50 at offset 120. Undoing the second puts
    // 30 old bytes back and cuts 170 to 150; undoing the first cuts 150 to 100.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (!it->before.empty()) {
            [[maybe_unused]] const ssize_t n = pwrite(fd, it->before.data(), it->before.size(), it->offset);
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && info.st_size > it->oldSize) {
            [[maybe_unused]] const int rc = ftruncate(fd, it->oldSize);
        }
    }
    ::close(fd);
}

} // namespace

// SQLite keeps pointers to the VFS, its name and the method table. They all live in the heap-held
// State, so their addresses stay valid until the destructor unregisters the VFS.
FaultVfs::FaultVfs(std::string name) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.name = std::move(name);
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs.iVersion = 2;
    // Room for our File and the real file object that Open places behind it.
    s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
    s.vfs.mxPathname = s.real->mxPathname;
    s.vfs.zName = s.name.c_str();
    s.vfs.pAppData = &s;
    s.vfs.xOpen = Open;
    s.vfs.xDelete = Delete;
    s.vfs.xAccess = Access;
    s.vfs.xFullPathname = FullPathname;
    s.vfs.xRandomness = Randomness;
    s.vfs.xSleep = Sleep;
    s.vfs.xCurrentTime = CurrentTime;
    s.vfs.xGetLastError = GetLastError;
    s.vfs.xCurrentTimeInt64 = CurrentTimeInt64;

    s.methods.iVersion = 2; // the shared memory of the write-ahead log; no memory-mapped reads
    s.methods.xClose = Close;
    s.methods.xRead = Read;
    s.methods.xWrite = Write;
    s.methods.xTruncate = Truncate;
    s.methods.xSync = Sync;
    s.methods.xFileSize = FileSize;
    s.methods.xLock = Lock;
    s.methods.xUnlock = Unlock;
    s.methods.xCheckReservedLock = CheckReservedLock;
    s.methods.xFileControl = FileControl;
    s.methods.xSectorSize = SectorSize;
    s.methods.xDeviceCharacteristics = DeviceCharacteristics;
    s.methods.xShmMap = ShmMap;
    s.methods.xShmLock = ShmLock;
    s.methods.xShmBarrier = ShmBarrier;
    s.methods.xShmUnmap = ShmUnmap;
    sqlite3_vfs_register(&s.vfs, 0);
}

FaultVfs::~FaultVfs()
{
    sqlite3_vfs_unregister(&state_->vfs);
}

const char* FaultVfs::Name() const
{
    return state_->name.c_str();
}

void FaultVfs::CutPowerAt(uint64_t operation, uint32_t seed)
{
    // Relative to the running count, which RestoreAfterCut does not reset; a second cut can
    // therefore be set after a restore.
    state_->cutAt = state_->operations + operation;
    state_->seed = seed;
}

bool FaultVfs::PowerIsOff() const
{
    return state_->off;
}

uint64_t FaultVfs::Operations() const
{
    return state_->operations;
}

// Rolls every file back first and only then writes the torn part, since undoing afterwards would
// wipe it out again. Faults set by FailOpen and FailWrites stay in force.
void FaultVfs::RestoreAfterCut()
{
    State& s = *state_;
    // The newest lost write tears: a random part of its sectors reached the disk.
    const Change* last = nullptr;
    std::string lastPath;
    for (const auto& [path, changes] : s.unsynced) {
        for (const Change& change : changes) {
            // Truncates have no written bytes and are passed over. Sequence numbers are compared
            // because the map is sorted by path, not by time.
            if (!change.written.empty() && (last == nullptr || change.sequence > last->sequence)) {
                last = &change;
                lastPath = path;
            }
        }
    }
    Change torn;
    if (last != nullptr) {
        torn = *last;
    }
    for (const auto& [path, changes] : s.unsynced) {
        Undo(path, changes);
    }
    if (!torn.written.empty()) {
        std::mt19937 random(s.seed);
        constexpr size_t kSector = 512;
        const size_t sectors = (torn.written.size() + kSector - 1) / kSector;
        // Both ends are possible, so the write may vanish or survive whole. A write of 4096 bytes
        // has 8 sectors; keeping 3 puts its first 1536 bytes on the disk. One of 100 bytes counts
        // as 1 sector, and min stops at its real length. The same seed repeats the same tear.
        const size_t kept = std::uniform_int_distribution<size_t>(0, sectors)(random);
        const size_t bytes = std::min(torn.written.size(), kept * kSector);
        const int fd = ::open(lastPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && bytes > 0) {
            [[maybe_unused]] const ssize_t n = pwrite(fd, torn.written.data(), bytes, torn.offset);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    for (const std::string& database : s.databases) {
        ::unlink((database + "-shm").c_str());
    }
    s.unsynced.clear();
    s.off = false;
    s.cutAt = 0;
}

// One rule at a time: a new call replaces the last, and the code SQLITE_OK ends the fault.
void FaultVfs::FailOpen(std::string suffix, int code, int systemError)
{
    state_->failOpenSuffix = std::move(suffix);
    state_->failOpenCode = code;
    state_->failOpenErrno = systemError;
}

void FaultVfs::FailWrites(int code, int systemError)
{
    state_->failWriteCode = code;
    state_->failWriteErrno = systemError;
}

} // namespace engine
