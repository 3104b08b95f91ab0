#pragma once

// The start of the GUI program, in its steps. rigscoutgui takes all of them
// through RunGui; the start-up benchmark, the screenshot program and the window
// tests take the same steps, so what they measure and show starts as the program does.

#include <QString>

#include <functional>
#include <memory>

#include "ui/CommandLineOptions.h"

class CompatWindow;

namespace HVX::Deploy {
struct Policy;
}
class QTranslator;

namespace HVX::Startup {

// Qt's high-DPI scaling; before the application object exists.
void BeforeApplication();

// The name and version that the help, --version and the log show.
void NameApplication();

// From here on log lines also reach the log file in the temporary directory.
void StartLogFile();

// Installs the catalogue of `code` on the application, the English one when there
// is none, and returns the code the run goes on with. The translator must outlive
// every window.
QString InstallLanguage(QTranslator& translator, const QString& code);

// Fonts and link colours, then the screen's scale fitted to the window; after the
// application object and before the window. Returns the scale in effect.
qreal PrepareInterface();

// The machine-wide policy over the command line's options: what it sets wins,
// and the log says so.
void ApplyMachinePolicy(CommandLineOptions& options, const HVX::Deploy::Policy& policy);

// The main window for these options, with its icon, not yet shown.
std::unique_ptr<CompatWindow> MakeWindow(const CommandLineOptions& options);

// The whole start with the process's command line (which may end the process for
// help, version and errors), the window shown and the event loop run; returns the
// loop's exit code. `beforeShow` sees the window just before it is shown.
int RunGui(int argc, char* argv[], const std::function<void(CompatWindow&)>& beforeShow = {});

}  // namespace HVX::Startup
