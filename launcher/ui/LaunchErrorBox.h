#pragma once

#include <QString>

namespace launcher {

// The web site named in the error message (a build setting).
QString ProductSite();

// Tells the user that the editor could not be started and where to get the
// program again. Modal; returns when the user closes it.
void ShowLaunchError();

} // namespace launcher
