// A static Qt loads no plugins from disk: every program that shows a window names the
// Windows platform integration and the native style here, and links them in.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
