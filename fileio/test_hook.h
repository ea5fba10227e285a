#pragma once

// A point where a test runs code of its own between two steps of the file layer, to do
// what another process could do in that instant (rename a folder, plant a link) without
// waiting on the clock. Nothing in the product sets it.

#include <functional>

namespace rr::fileio {

enum class HookPoint {
    BeforeOutput,  // an output is about to be created: its input has been read
    Renamed,       // an output has taken its target's name
    FolderSynced,  // a folder that received names has been synced
};

using TestHook = std::function<void(HookPoint)>;

/// Sets the hook (an empty one removes it). Not for use while files are being written.
void set_test_hook(TestHook hook);

/// Runs the hook, if one is set.
void run_test_hook(HookPoint point);

}  // namespace rr::fileio
