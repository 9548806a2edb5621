#pragma once

namespace tzo::ui {

// Sets up the Qt application object and runs the editor; returns the exit
// status of the process.
int runEditor(int argc, char** argv);

}  // namespace tzo::ui
