/*
 * Sets process-wide QtWebEngine prerequisites; an existing sandbox setting is kept, and the switch
 * is set only for root.
 */
#include "account/ui/EmbeddedBrowser.h"

#include <QCoreApplication>
#include <unistd.h>

namespace account {

void PrepareEmbeddedBrowser() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

} // namespace account
