#pragma once

namespace shell {

// The crash handler's place in start-up and shutdown: installed first,
// removed last. What it records on a fatal signal comes with crash reports.
class CrashHandler {
public:
    static void Install();
    static void Remove();
};

} // namespace shell
