#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

/// An SQLite file-system layer over the default one that makes the machine
/// fail under the store, for tests and the power-cut program. Open a store on
/// it with OpenSqliteStore(file, vfs.Name()).
///
/// Power cuts: after CutPowerAt(n) the n-th write, sync or truncate from then
/// on fails, and so does every file operation after it, as if the machine had
/// stopped. Writes are passed on to the real files, but what was written to a
/// file since its last sync is remembered; RestoreAfterCut() then puts every
/// file back to what its last sync left on the disk, except that the last
/// lost write is torn (only a part of it reached the disk), and removes the
/// `-shm` files (shared memory does not outlive a power cut). Syncs are not
/// passed on: a sync only marks the file's writes as being on the disk.
///
/// Faults: FailOpen and FailWrites make opening the save file, or every write
/// (and the shared memory of the write-ahead log), fail with an SQLite code
/// and a system error number (errno) as the real disk would.
///
/// One object per name; it registers itself (not as the default) and
/// unregisters when destroyed, after every connection on it is closed.
class FaultVfs {
public:
    explicit FaultVfs(std::string name);
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    const char* Name() const;

    /// Cuts the power at the `operation`-th write, sync or truncate from now
    /// (1 is the next one); `seed` chooses how the last lost write tears.
    void CutPowerAt(uint64_t operation, uint32_t seed);
    /// Whether the power has been cut.
    bool PowerIsOff() const;
    /// Writes, syncs and truncates seen so far (failed ones included).
    uint64_t Operations() const;
    /// Puts the files back as the disk holds them after the cut (see above)
    /// and turns the power on again. Call once every connection is closed.
    void RestoreAfterCut();

    /// Opening a file whose name ends with `suffix` fails with `code` and `systemError`.
    void FailOpen(std::string suffix, int code, int systemError);
    /// Every write, truncate and shared-memory mapping fails with `code` and `systemError`.
    void FailWrites(int code, int systemError);

    struct State; ///< Defined in the .cpp.

private:
    std::unique_ptr<State> state_;
};

} // namespace engine
