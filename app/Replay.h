#pragma once

#include "app/GameInstance.h"
#include "platform/replay/Replay.h"

#include <iosfwd>
#include <string>
#include <string_view>

/// The game's side of records and replays (the engine's is platform/replay):
/// what a check compares, what a record starts from, the app's keys, and the
/// headless replay.

namespace engine {
class ScriptRunner;
}

namespace app {

/// The state a check compares: "player.position", "player.health", "clock"
/// (the battle clock), "enemy INDEX.GENERATION NAME" for each enemy's position
/// and "store KEY" for each value of the store. Items not there (no battle,
/// no player) are left out.
std::vector<engine::replay::StateItem> ProbeGameState(engine::Scene& scene);

/// The header of a record of `game` from now on: the fingerprints of this
/// build and of the content under `assetsDir`, the seed, the scene, the
/// calendar's fixed time, the player's preferences, the starting store.
engine::replay::RecordHeader StartHeader(GameInstance& game);

/// Puts the header's preferences into the scene's Preferences.
void ApplyHeaderSettings(engine::Scene& scene, const engine::replay::RecordHeader& header);

/// Starts recording `game` (before its first frame).
void StartRecording(GameInstance& game);

/// Writes the record made so far to `file`; prints a line on `out`, or the
/// problem on `err`. Returns 0, or 1 when it could not be written.
int FinishRecording(GameInstance& game, const std::string& file, std::ostream& out, std::ostream& err);

/// The app's own keys, pressed now: "back" (Escape, a phone's back button),
/// "pause" (P), "mute" (M), "stats" (F3). Records note them (see NoteKey) and
/// replays press them again through here.
void PressKey(engine::Scene& scene, std::string_view key);

/// A record read and judged for replay: the record and the game options it
/// starts from, or the exit code and message for a refusal.
struct ReplayStart {
    std::optional<engine::replay::Record> record;
    GameOptions game;
    int exitCode = 0;
};
/// Reads `file` and compares its fingerprints with this build and the
/// content under `base.assetsDir`. A record of another build or content is
/// refused (exit code 2) unless `force`, which only warns on `err`.
ReplayStart OpenReplay(const std::string& file, const GameOptions& base, bool force, std::ostream& err);

/// The options of a game that replays `record`: its seed, scene, store and
/// clock, the rest from `base` (the assets, the data directory for the log).
GameOptions ReplayOptions(const engine::replay::Record& record, const GameOptions& base);

/// A player of `record` into `game` (made with ReplayOptions), with the
/// record's preferences applied, the game's probe, keys and automation lines.
engine::replay::Player MakePlayer(GameInstance& game, const engine::replay::Record& record);

/// Plays every frame of the record, headless, as fast as it runs (until it diverges).
void PlayAll(GameInstance& game, engine::replay::Player& player);

/// When `game` records (else nothing), the commands of `runner` that change the game
/// between frames are noted as they stand in `text` (the script's source,
/// which must outlive the runner), and the input they feed is not: the line
/// feeds it again in a replay.
void NoteScriptCommands(engine::ScriptRunner& runner, GameInstance& game, std::string_view text);

/// Plays one automation line of a record (between frames).
bool PlayScriptLine(GameInstance& game, std::string_view line, std::string& problem);

/// The report of a finished (or diverged) replay on `out`; 0 when every check
/// matched, 1 otherwise.
int ReportReplay(const engine::replay::Player& player, const std::string& file, std::ostream& out);

/// --replay FILE headless: plays the record on a fixed frame loop, as fast as
/// it runs, and reports.
int RunReplayHeadless(const std::string& file, const GameOptions& base, bool force, std::ostream& out,
                      std::ostream& err);

} // namespace app
