#pragma once

#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Records of play and their replay. The engine runs the same given the same
/// seed, starting store, content, build and the input of every frame; a record
/// holds exactly those, plus checks of the state taken once a second, so that
/// a replay can say where it went another way.
///
/// Input is everything fed to the game from outside between two frames:
///   - the stick vector and the pointer (through InputService: a Recorder
///     hears whoever feeds it, the window, the bot or automation);
///   - clicks of elements, the window size and the interface scale (through
///     UiService);
///   - operations called on components (CallOperation), adverts closed and
///     purchases confirmed or cancelled on the test overlays (CloseAdvert,
///     ConfirmPurchase, CancelPurchase), app keys (NoteKey) and automation
///     lines (NoteScriptLine): their callers go through the functions below.
/// What happens inside a frame follows from the input and is not recorded,
/// whoever causes it.
///
/// The state checks are the game's business: the app hands the Recorder and
/// the Player a function that names and hashes what it wants compared.

namespace engine::replay {

/// The version this build writes. Older versions it can read are listed in
/// the reader; newer ones are refused.
inline constexpr uint32_t kFormatVersion = 2;

// ---- hashing ------------------------------------------------------------------------

/// A 64-bit FNV-1a hash over the values added, in order; floats by their bits
/// (so any change shows, and -0 differs from 0).
class Hasher {
public:
    Hasher& Bytes(const void* data, size_t size);
    Hasher& Add(std::string_view text);
    Hasher& Add(uint64_t value);
    Hasher& Add(int value) { return Add(static_cast<uint64_t>(static_cast<int64_t>(value))); }
    Hasher& Add(float value);
    Hasher& Add(glm::vec3 value) { return Add(value.x).Add(value.y).Add(value.z); }
    uint64_t Value() const { return value_; }
    /// The value folded to 32 bits (for the many small items of a check).
    uint32_t Short() const { return static_cast<uint32_t>(value_ ^ (value_ >> 32)); }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

/// A hash of one file's bytes; 0 when it cannot be read.
uint64_t HashFile(const std::filesystem::path& file);
/// A hash of every regular file under `folder` whose extension is `extension`
/// (".json"): their paths relative to it, in sorted order, and their bytes.
uint64_t HashFolder(const std::filesystem::path& folder, std::string_view extension);
/// A fingerprint of the running executable: its linker build id (a hash of
/// its contents), else its file's bytes. Two builds differ unless they are the
/// same program; 0 where neither can be read.
uint64_t ExecutableFingerprint();

// ---- the record ---------------------------------------------------------------------

/// One input, as recorded and as replayed.
struct InputEvent {
    enum class Kind : uint8_t {
        Joystick,       ///< vector: the stick
        PointerDown,    ///< vector: window pixels
        PointerUp,      ///< vector
        PointerMove,    ///< vector
        Click,          ///< target, name: the element's path (for messages)
        WindowSize,     ///< vector: window pixels
        InterfaceScale, ///< vector.x
        Call,           ///< target, name: "Component.Operation", argument
        Advert,         ///< name: "close"
        Purchase,       ///< name: "confirm" or "cancel"
        Key,            ///< name: what the app calls the key ("back", "pause")
        Script,         ///< name: one automation line
    };
    Kind kind = Kind::Joystick;
    glm::vec2 vector{0.0f};
    ObjectId target;
    std::string name;
    std::string argument;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

/// A frame: its frame time (real seconds) and the input fed before it.
struct FrameInput {
    float frameTime = 0.0f;
    std::vector<InputEvent> events;
};

/// One named value of a state check and its hash ("player.position").
struct StateItem {
    std::string name;
    uint32_t hash = 0;
    /// The value as text, for the report of a replay; not recorded.
    std::string value;
    friend bool operator==(const StateItem& a, const StateItem& b) { return a.name == b.name && a.hash == b.hash; }
};

/// The state after the frame in which game time passed a whole second: its
/// items in name order.
struct StateCheck {
    /// The second passed (1 for the first).
    uint32_t second = 0;
    /// How many frames had run when it was taken.
    uint64_t frame = 0;
    std::vector<StateItem> items;
    /// One hash of all items.
    uint64_t Total() const;
};

/// A value of the starting store.
struct StoreEntry {
    std::string key;
    bool isText = false;
    int number = 0;
    std::string text;
    friend bool operator==(const StoreEntry&, const StoreEntry&) = default;
};

/// A row of one of the starting store's journals.
struct StoreRow {
    std::string journal;
    JournalRow row;
    friend bool operator==(const StoreRow&, const StoreRow&) = default;
};

/// Where a record came from and what the game started from.
struct RecordHeader {
    uint32_t version = kFormatVersion;
    uint64_t build = 0;
    uint64_t content = 0;
    uint64_t seed = 0;
    /// The scene the game loaded.
    std::string scene;
    /// The calendar's time throughout, "MM/dd/yyyy HH:mm:ss".
    std::string clock;
    /// Named starting settings of the app (the player's preferences), in order.
    std::vector<std::pair<std::string, std::string>> settings;
    /// The store before the scene was loaded, in key order.
    std::vector<StoreEntry> store;
    /// Its journals' rows: journal by journal in name order, each oldest
    /// first. Records of version 1 hold none.
    std::vector<StoreRow> rows;
};

struct Record {
    RecordHeader header;
    std::vector<FrameInput> frames;
    /// In the order they were taken.
    std::vector<StateCheck> checks;
};

/// The record as text: a first line with the format and version, the header,
/// one line per input and per frame, the checks (only the items that changed
/// since the one before), and a last line with the frame count and a checksum
/// of everything above it.
std::string WriteRecord(const Record& record);

/// What reading a record gives: the record, or a sentence saying what is wrong
/// with it (the line, for damage; a missing end for truncation; another
/// version). Never throws; any bytes are safe to give it.
struct ReadResult {
    std::optional<Record> record;
    std::string error;
};
ReadResult ReadRecord(std::string_view text);

/// Reads and writes record files; the error names the file.
ReadResult LoadRecord(const std::filesystem::path& file);
/// Returns a problem, or nothing when written.
std::optional<std::string> SaveRecord(const std::filesystem::path& file, const Record& record);

// ---- capture -------------------------------------------------------------------------

/// Names and hashes the state to check, in any order (sorted by the caller).
using StateProbe = std::function<std::vector<StateItem>(Scene&)>;

/// Builds a record while the game runs. Made before the first frame, it
/// listens to the scene's InputService and becomes the scene's Recorder
/// service (the functions below find it); it lets go of both when destroyed.
/// The frame loop calls BeforeFrame and AfterFrame around every frame.
class Recorder final : public InputTap {
public:
    Recorder(Scene& scene, RecordHeader header, StateProbe probe);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Closes the input gathered since the last frame into a frame of `frameTime`.
    void BeforeFrame(float frameTime);
    /// Takes a state check when game time (unscaled) passed a whole second.
    void AfterFrame();

    /// Adds an input (from the functions below, or the app's own).
    void Note(InputEvent event);
    /// While held (counted), nothing is noted: for input that one noted input
    /// causes (a key that clicks a button, an automation line that moves the stick).
    void Hold() { ++held_; }
    void Release() { --held_; }

    const Record& Result() const { return record_; }

    // InputTap
    void StickSet(glm::vec2 direction) override;
    void PointerWentDown(glm::vec2 position) override;
    void PointerWentUp(glm::vec2 position) override;
    void PointerMoved(glm::vec2 position) override;
    void ElementClicked(SceneObject& element) override;
    void WindowSized(glm::vec2 size) override;
    void InterfaceScaled(float scale) override;

private:
    bool Hearing() const { return !inFrame_ && held_ == 0; }

    Scene* scene_;
    StateProbe probe_;
    Record record_;
    FrameInput pending_;
    bool inFrame_ = false;
    int held_ = 0;
    double nextSecond_ = 1.0;
    /// Repeats of these change nothing and are left out.
    std::optional<glm::vec2> lastStick_, lastMove_, lastWindow_;
    std::optional<float> lastScale_;
};

/// Holds the scene's Recorder (if any) for a scope.
class HoldRecording {
public:
    explicit HoldRecording(Scene& scene);
    ~HoldRecording();
    HoldRecording(const HoldRecording&) = delete;
    HoldRecording& operator=(const HoldRecording&) = delete;

private:
    Recorder* recorder_;
};

/// Calls a registered operation ("Operation" or "Component.Operation", as a
/// button binding names it) of the first component of `object` that has it,
/// with `argument` read by its kind, and notes it. False when nothing has it.
bool CallOperation(Scene& scene, SceneObject& object, std::string_view operation, std::string_view argument = {});
/// The test advert's close control; false when it is not shown.
bool CloseAdvert(Scene& scene);
/// The test store's confirmation: buy or cancel; false when none waits.
bool ConfirmPurchase(Scene& scene);
bool CancelPurchase(Scene& scene);
/// Notes a key the app handles itself (replayed through Player::Keys).
void NoteKey(Scene& scene, std::string_view key);
/// Notes one automation line (replayed through Player::Lines).
void NoteScriptLine(Scene& scene, std::string_view line);

// ---- replay ---------------------------------------------------------------------------

/// What a replay found: nothing, or the first check that differs.
struct Divergence {
    uint32_t second = 0;
    uint64_t frame = 0;
    /// One line per differing item: "player.position: recorded 1a2b3c4d, replayed 5e6f7a8b".
    std::vector<std::string> differences;
    /// A problem with the input itself (a click of an object that is not there).
    std::string problem;
};

/// Plays a record's input back into a scene made from its header, one frame
/// at a time, and compares the checks.
class Player {
public:
    using KeyHandler = std::function<void(Scene&, std::string_view key)>;
    using LineHandler = std::function<bool(Scene&, std::string_view line, std::string& problem)>;

    Player(const Record& record, StateProbe probe, KeyHandler keys, LineHandler lines);

    bool Done() const { return frame_ >= record_->frames.size() || divergence_.has_value(); }
    size_t FrameIndex() const { return frame_; }
    size_t FrameCount() const { return record_->frames.size(); }
    /// Feeds frame FrameIndex()'s input to `scene` and gives its frame time.
    float BeforeFrame(Scene& scene);
    /// Compares the check taken after this frame, if the record has one, and moves on.
    void AfterFrame(Scene& scene);
    /// Checks compared so far.
    size_t ChecksCompared() const { return nextCheck_; }
    const std::optional<Divergence>& Diverged() const { return divergence_; }
    /// After the last frame: checks of the record that were never reached.
    size_t ChecksLeft() const { return record_->checks.size() - nextCheck_; }

private:
    bool Apply(Scene& scene, const InputEvent& event, std::string& problem);

    const Record* record_;
    StateProbe probe_;
    KeyHandler keys_;
    LineHandler lines_;
    size_t frame_ = 0;
    size_t nextCheck_ = 0;
    std::optional<Divergence> divergence_;
};

/// The differences between a recorded check and a replayed one, item by item.
std::vector<std::string> CompareChecks(const StateCheck& recorded, const StateCheck& replayed);

} // namespace engine::replay
