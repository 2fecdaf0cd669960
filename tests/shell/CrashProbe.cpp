// The editor with a hidden crash switch, built for the crash report tests
// only (the program itself has no such switch): with TALELOOM_CRASH_AFTER_MS
// set, the running program crashes that many milliseconds after its crash
// handler is in place, on a thread of its own.

#include "shell/CMiniDumper.h"
#include "shell/ui/TaleloomApp.h"
#include "support/core/DebugOutput.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (const char* after = std::getenv("TALELOOM_CRASH_AFTER_MS")) {
        const int ms = std::atoi(after);
        std::thread([ms] {
            while (!shell::CMiniDumper::Installed()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            core::DebugOutput("[PROBE] crashing on purpose");
            *static_cast<volatile int*>(nullptr) = 1;
        }).detach();
    }
    return shell::RunTaleloom(argc, argv);
}
