#pragma once

#include <memory>

namespace korvane::platform {

class Clipboard;
class FileOutput;
class Launcher;
class Notices;
class SaveDialog;

// The system services the windows use. The program installs the real ones
// at start; tests put doubles in their place before creating a window.
struct Services {
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<SaveDialog> saveDialog;
    std::unique_ptr<FileOutput> files;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<Notices> notices;
};

Services &services();

// Installs the real backends. Needs a QApplication.
void useSystemServices();
// Drops every service; call before the QApplication goes.
void releaseServices();

Clipboard &clipboard();
SaveDialog &saveDialog();
FileOutput &files();
Launcher &launcher();
Notices &notices();

} // namespace korvane::platform
