// A game played by a person: the same set-up as a scripted run, but the player's own data
// folder, the machine's clock and the frame delta of the real clock.
#pragma once

#include <filesystem>
#include <string>

#include "platform/device.h"
#include "platform/script.h"

namespace haul::frontend {

// The machine's current moment with its local offset from UTC; read once when a game starts.
DeviceTime MachineNow();

class PlaySession {
  public:
    // Prepares a fresh world with its stored keys in `data_dir`; false with a reason when the
    // folder cannot be used (the game then plays on keys kept in memory only), or when another
    // game holds it (PrefsStore::InUseBy; then the session must not start).
    bool Open(const std::filesystem::path& data_dir, std::string& problem);
    // Loads the first scene.
    void Start();
    // One frame of `real_dt` seconds; false once the game has asked to quit.
    bool Frame(double real_dt);
    void Close();

    ScriptContext& context() { return ctx_; }
    // Whether the game's lines go to standard output; before Open.
    void SetVerbose(bool verbose) { verbose_ = verbose; }

  private:
    ScriptContext ctx_;
    bool open_ = false;
    bool verbose_ = false;
};

}  // namespace haul::frontend
