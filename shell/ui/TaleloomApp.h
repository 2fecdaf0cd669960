#pragma once

namespace shell {

// The editor's entry point: crash handler, single instance, font setup, main
// frame and the event loop. Returns the process exit code: 1 after a normal
// close, -1 when another instance runs. The arguments are not read.
int RunTaleloom(int argc, char** argv);

// Points fontconfig at the program's own configuration (which maps "宋体" and
// "SimSun" to an installed Song-style CJK font) when it sits next to the
// executable and the user has not chosen another one. Call before Qt starts.
void UseBundledFontConfig();

} // namespace shell
