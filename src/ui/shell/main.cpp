#include "platform/process_guard.h"
#include "ui/shell/app.h"

int main(int argc, char** argv) {
    // The editor holds keys: keep its memory out of core files.
    tzo::disableCoreDumps();
    return tzo::ui::runEditor(argc, argv);
}
